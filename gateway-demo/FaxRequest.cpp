/*
 * Checks a fax form and builds the answers to it. CheckFaxForm() decodes the body, then tests the
 * fields, the credentials, the destination and the document in turn, and stops at the first
 * failure with a code for the client and a message for the log. The document is decoded last, so a
 * request with a wrong password never costs that work.
 */
#include "gateway-demo/FaxRequest.h"

#include <array>

#include "fax/FieldCoding.h"
#include "fax/ReplyText.h"
#include "fax/ServiceSettings.h"
#include "gateway-demo/Base64Decode.h"
#include "gateway-demo/FormDecode.h"

namespace gateway {
namespace {

fax::Unexpected<Refusal> Refuse(AnswerCode code, std::string message) {
    return fax::Unexpected(Refusal{code, std::move(message)});
}

}  // namespace

std::string AnswerText(AnswerCode code) {
    return std::to_string(static_cast<int>(code));
}

// The digest is built from serial_, not from the parameter, which the move has left unspecified.
// This relies on serial_ being declared before digest_, since members are initialized in
// declaration order.
DemoAccount::DemoAccount(std::string serial, const fax::Secret& password)
    : serial_(std::move(serial)),
      digest_(fax::Md5Hex(fax::Secret::Joined(serial_, password.Reveal()).Reveal())) {}

bool DemoAccount::Accepts(std::string_view sn, std::string_view pwd) const {
    // Both compared in full, so timing tells nothing about which was wrong.
    const bool serialMatches = fax::ConstantTimeEqual(sn, serial_);
    const bool digestMatches = digest_ == pwd;
    return serialMatches && digestMatches;
}

CheckedRequest CheckFaxForm(std::string_view body, const DemoAccount& account) {
    DecodedForm form = DecodeForm(body);
    if (!form) {
        return Refuse(AnswerCode::MalformedRequest, "not a form: " + form.error().message);
    }
    static constexpr std::array<std::string_view, 4> kRequired = {"sn", "pwd", "mobile", "content"};
    for (const std::string_view name : kRequired) {
        const auto count = form->count(std::string(name));
        if (count != 1) {
            return Refuse(AnswerCode::MalformedRequest,
                          "field " + std::string(name) +
                              (count == 0 ? " is missing" : " is given more than once"));
        }
    }
    // Dereferences find() without a check: the loop above has shown that the four required names
    // occur once each. It hands out a mutable reference so that values can be moved out of the
    // form.
    const auto field = [&form](const char* name) -> std::string& {
        return form->find(name)->second;
    };
    const fax::Secret pwd(std::move(field("pwd")));
    if (!account.Accepts(field("sn"), pwd.Reveal())) {
        return Refuse(AnswerCode::WrongCredentials, "wrong sn or pwd");
    }
    if (!fax::CheckFaxDestination(field("mobile"))) {
        return Refuse(AnswerCode::BadDestination, "mobile is not a fax number");
    }
    const std::string& content = field("content");
    const std::size_t comma = content.find(',');
    // Splits at the first comma: "a.pdf,QQ==" gives the one-byte document "A", and the name is
    // then dropped. A comma inside the name would land in the Base64 part and be refused there.
    if (comma == std::string::npos || comma == 0) {
        return Refuse(AnswerCode::BadContent, "content is not a name, a comma and Base64");
    }
    std::optional<std::string> document = DecodeBase64(std::string_view(content).substr(comma + 1));
    if (!document) {
        return Refuse(AnswerCode::BadContent, "content after the comma is not Base64");
    }
    return FaxRequest{std::move(field("mobile")), std::move(*document)};
}

std::string AnswerBody(std::string_view serviceNamespace, std::string_view text) {
    // The wire form is the client's own, so the two can never drift apart.
    return fax::AnswerBody(serviceNamespace, text);
}

}  // namespace gateway
