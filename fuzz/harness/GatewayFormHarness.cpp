/*
 * Checks the demo gateway's form and Base64 decoders with the same input. DecodeForm must accept
 * the same bodies as ReferenceDecode and give equal fields, and those fields must survive the
 * client's encoder and a second decoding. DecodeBase64 may accept the input only if encoding the
 * result gives the same text, and must undo the encoding of any input.
 */
#include <optional>
#include <string>
#include <string_view>

#include "ExactBuffer.h"
#include "FormOracle.h"
#include "Harnesses.h"
#include "Property.h"
#include "fax/FieldCoding.h"
#include "gateway-demo/Base64Decode.h"
#include "gateway-demo/FormDecode.h"

namespace fuzzharness {
namespace {

// The form grammar written plainly: "&" between pairs, the first "=" splits
// a pair, empty pairs are skipped, a "%" without two hex digits is an error.
std::optional<gateway::FormFields> ReferenceDecode(std::string_view body) {
    gateway::FormFields fields;
    while (true) {
        const std::size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        if (!pair.empty()) {
            // "a=b=c" gives "a" the value "b=c"; a pair without "=" is a name with an empty value.
            const std::size_t eq = pair.find('=');
            const auto name = DecodeFormComponent(pair.substr(0, eq), FormCoding::Any);
            const auto value = DecodeFormComponent(
                eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1),
                FormCoding::Any);
            if (!name || !value) {
                return std::nullopt;
            }
            fields.emplace(*name, *value);
        }
        // Tested after the pair is stored, so the piece behind the last "&" is decoded too, and an
        // empty body gives no fields rather than an error.
        if (amp == std::string_view::npos) {
            return fields;
        }
        body.remove_prefix(amp + 1);
    }
}

}  // namespace

void CheckGatewayForm(Bytes input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    const ExactBuffer body(text);

    const gateway::DecodedForm decoded = gateway::DecodeForm(body.View());
    const std::optional<gateway::FormFields> expected = ReferenceDecode(text);
    Require(static_cast<bool>(decoded) == expected.has_value(),
            decoded ? "a body with a broken escape was accepted"
                    : "a valid body was refused: " + decoded.error().message);
    if (decoded) {
        Require(*decoded == *expected, "the fields differ from a plain decoding");
    }

    // What the client encodes, the gateway decodes to the same fields.
    if (expected) {
        std::string encoded;
        for (const auto& [name, value] : *expected) {
            // The "=" is written even for an empty name and value, so the pair is not taken for an
            // empty one and skipped on the way back.
            encoded += (encoded.empty() ? "" : "&") + fax::EncodeFormField(name) + "=" +
                       fax::EncodeFormField(value);
        }
        const gateway::DecodedForm again = gateway::DecodeForm(encoded);
        Require(static_cast<bool>(again),
                again ? std::string() : "an encoded form was refused: " + again.error().message);
        Require(*again == *expected, "encoding and decoding changed the fields");
    }

    const ExactBuffer base64(text);
    if (const std::optional<std::string> bytes = gateway::DecodeBase64(base64.View())) {
        // The decoder may refuse the input; this checks only what it accepted.
        Require(fax::Base64Encode(*bytes) == text, "a text that is not canonical Base64 decoded");
    }
    Require(gateway::DecodeBase64(fax::Base64Encode(text)) == std::optional<std::string>(text),
            "Base64 of the input does not decode back");
}

}  // namespace fuzzharness
