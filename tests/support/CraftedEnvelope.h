#pragma once
// A SOAP envelope shaped to make a parser's namespace look-ups slow.

#include <cstddef>
#include <string>

namespace testsupport {

/// An envelope whose root has `attributes` attributes, its namespace last,
/// and `bodies` empty bodies: each body's namespace look-up scans them all.
inline std::string ManyAttributesAndBodies(std::size_t attributes, std::size_t bodies) {
    std::string text = "<s:Envelope";
    for (std::size_t i = 1; i < attributes; ++i) {
        text += " a" + std::to_string(i) + "=\"\"";
    }
    text += " xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">";
    for (std::size_t i = 0; i < bodies; ++i) {
        text += "<s:Body/>";
    }
    return text + "</s:Envelope>";
}

}  // namespace testsupport
