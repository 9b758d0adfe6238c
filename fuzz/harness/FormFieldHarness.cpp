#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "ExactBuffer.h"
#include "Harnesses.h"
#include "Property.h"
#include "fax/FieldCoding.h"
#include "fax/FormBody.h"

namespace fuzzharness {
namespace {

std::optional<int> HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;  // lower case is valid form coding but never ours
}

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// application/x-www-form-urlencoded decoding as any form reader does it;
// nothing if the text holds a byte the encoder must not produce.
std::optional<std::string> DecodeForm(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const auto high = HexValue(text[i + 1]);
            const auto low = HexValue(text[i + 2]);
            if (!high || !low) {
                return std::nullopt;
            }
            out += static_cast<char>(*high * 16 + *low);
            i += 2;
        } else if (IsAlnum(c)) {
            out += c;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        unsigned group = 0;
        int fill = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            const std::size_t at = kAlphabet.find(c);
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                ++fill;
            } else if (at == std::string_view::npos || fill > 0) {
                return std::nullopt;
            }
            group = group << 6 | (at == std::string_view::npos ? 0 : static_cast<unsigned>(at));
        }
        out += static_cast<char>(group >> 16);
        if (fill < 2) {
            out += static_cast<char>(group >> 8 & 0xFF);
        }
        if (fill < 1) {
            out += static_cast<char>(group & 0xFF);
        }
    }
    return out;
}

// Reads the body through its Reader in chunks of `chunk` bytes, each into a
// buffer of exactly that size.
std::string ReadInChunks(const fax::FormBody& body, std::size_t chunk) {
    fax::FormBody::Reader reader(body);
    std::string out;
    for (;;) {
        ExactBuffer buffer(chunk);
        const std::size_t got = reader.Read(buffer.Data(), chunk);
        Require(got <= chunk, "the reader reported more bytes than the buffer holds");
        if (got == 0) {
            return out;
        }
        out.append(buffer.Data(), got);
        Require(out.size() <= body.Size(), "the reader handed out more than the body's size");
    }
}

}  // namespace

void CheckFormField(Bytes input) {
    const std::string_view value(reinterpret_cast<const char*>(input.data()), input.size());

    const std::string encoded = fax::EncodeFormField(value);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        Require(IsAlnum(c) || c == '+' || c == '%',
                "the output holds a byte outside A-Z a-z 0-9 + %");
    }
    const std::optional<std::string> decoded = DecodeForm(encoded);
    Require(decoded.has_value(), "the output is not valid form coding with upper-case escapes");
    Require(*decoded == value, "the output does not decode back to the input");
    Require(fax::EncodedFormFieldLength(value) == encoded.size(),
            "EncodedFormFieldLength disagrees with the output");

    ExactBuffer exact(encoded.size());
    Require(fax::EncodeFormFieldInto(value, exact.Data()) == encoded.size(),
            "EncodeFormFieldInto wrote another length");
    Require(exact.View() == encoded, "EncodeFormFieldInto wrote other bytes");

    const std::string base64 = fax::Base64Encode(value);
    Require(DecodeBase64(base64) == std::optional<std::string>(std::string(value)),
            "the Base64 does not decode back to the input");

    // The streamed body: Base64 then form coding, made a chunk at a time.
    fax::FormBody body;
    body.Raw("a=").EncodedBase64(value).Raw("&b=").Encoded(value);
    const std::string whole = "a=" + fax::EncodeFormField(base64) + "&b=" + encoded;
    Require(body.Size() == whole.size(), "the body's size is wrong");
    Require(fax::EncodedBase64Length(value) == fax::EncodeFormField(base64).size(),
            "EncodedBase64Length disagrees with the encoded Base64");
    Require(body.ToString() == whole, "the streamed body differs from the one built whole");
    const std::size_t chunk = value.empty() ? 1 : 1 + static_cast<unsigned char>(value[0]) % 64;
    Require(ReadInChunks(body, chunk) == whole, "reading in small chunks changed the body");
}

}  // namespace fuzzharness
