#include <string>
#include <string_view>

#include "Harnesses.h"
#include "Property.h"
#include "fax/ServiceSettings.h"

namespace fuzzharness {
namespace {

constexpr std::string_view kOrigin = "fuzz.ini";
// Holds no quote, space or line break, so in a message it could only come
// from the password's own value, never from other values or the fixed text.
// Two passwords of the same length and kinds of character: a message that
// never shows the password reads the same whichever of them the file holds.
constexpr std::string_view kPassword = "Pw!7qZ-secret-Xk3";
constexpr std::string_view kOtherPassword = "Qx!8rA-pubkey-Ym4";

void RequireValid(const fax::ServiceSettings& s) {
    Require(fax::CheckAccountSerial(s.AccountSerial.Reveal()).has_value(),
            "an invalid serial was accepted");
    Require(fax::CheckServiceHost(s.ServiceHost).has_value(), "an invalid host was accepted");
    Require(fax::CheckServiceNamespace(s.ServiceNamespace).has_value(),
            "an invalid namespace was accepted");
    Require(fax::CheckFaxDestination(s.FaxDestination).has_value(),
            "an invalid destination was accepted");
    Require(!s.AccountPassword.empty(), "an empty password was accepted");
}

// Settings that pass every check, or a SettingsError naming the origin.
std::string ParseMessage(std::string_view text) {
    try {
        RequireValid(fax::ParseServiceSettings(text, kOrigin));
        return {};
    } catch (const fax::SettingsError& error) {
        const std::string message = error.what();
        Require(message.find(std::string("\"") + std::string(kOrigin) + "\"") != std::string::npos,
                "the message does not name the file");
        return message;
    }
}

}  // namespace

void CheckSettings(Bytes input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    ParseMessage(text);

    // The same text after a password line: however the rest is broken, the
    // message must not depend on the password. Looking for the password in
    // the message alone is not enough: the rest may spell it out in a value
    // the message quotes, with invisible characters that the message drops.
    const auto withPassword = [&](std::string_view password) {
        return "[ServiceSettings]\nAccountPassword=" + std::string(password) + "\n" +
               std::string(text);
    };
    Require(ParseMessage(withPassword(kPassword)) == ParseMessage(withPassword(kOtherPassword)),
            "the message shows the password");
}

}  // namespace fuzzharness
