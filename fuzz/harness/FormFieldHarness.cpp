/*
 * Checks the form field encoder in its three shapes against each other: the returned string, the
 * length worked out beforehand and the bytes written into a caller's buffer. The string is also
 * decoded by DecodeFormComponent, which shares no code with the encoder. The same value then goes
 * through FormBody, whose size, ToString and chunked reads must agree with a body joined from
 * whole strings.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "ExactBuffer.h"
#include "FormOracle.h"
#include "Harnesses.h"
#include "Property.h"
#include "fax/FieldCoding.h"
#include "fax/FormBody.h"

namespace fuzzharness {
namespace {

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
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
        // Zero bytes mean the end, so chunk must be at least 1.
        if (got == 0) {
            return out;
        }
        out.append(buffer.Data(), got);
        // Also stops a reader that never reports its end.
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
    const std::optional<std::string> decoded =
        DecodeFormComponent(encoded, FormCoding::OursStrictly);
    Require(decoded.has_value(), "the output is not valid form coding with upper-case escapes");
    Require(*decoded == value, "the output does not decode back to the input");
    Require(fax::EncodedFormFieldLength(value) == encoded.size(),
            "EncodedFormFieldLength disagrees with the output");

    ExactBuffer exact(encoded.size());
    Require(fax::EncodeFormFieldInto(value, exact.Data()) == encoded.size(),
            "EncodeFormFieldInto wrote another length");
    Require(exact.View() == encoded, "EncodeFormFieldInto wrote other bytes");

    // That the Base64 decodes back is checked with the gateway's decoder.
    const std::string base64 = fax::Base64Encode(value);

    // The streamed body: Base64 then form coding, made a chunk at a time.
    fax::FormBody body;
    body.Raw("a=").EncodedBase64(value).Raw("&b=").Encoded(value);
    // For the value "a" the Base64 is "YQ==", whose "=" must be escaped in turn: the whole is
    // "a=YQ%3D%3D&b=a", 14 bytes.
    const std::string whole = "a=" + fax::EncodeFormField(base64) + "&b=" + encoded;
    Require(body.Size() == whole.size(), "the body's size is wrong");
    Require(fax::EncodedBase64Length(value) == fax::EncodeFormField(base64).size(),
            "EncodedBase64Length disagrees with the encoded Base64");
    Require(body.ToString() == whole, "the streamed body differs from the one built whole");
    // The first byte picks a size from 1 to 64: "A" is 65, 65 % 64 is 1, so chunks of 2. The
    // unsigned cast keeps bytes from 0x80 up from giving a negative remainder.
    const std::size_t chunk = value.empty() ? 1 : 1 + static_cast<unsigned char>(value[0]) % 64;
    Require(ReadInChunks(body, chunk) == whole, "reading in small chunks changed the body");
}

}  // namespace fuzzharness
