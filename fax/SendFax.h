#pragma once
// SendFax: one fax through the gateway's mdFaxSend form binding. The layers,
// from the top: SendFax (the answer as ReplyText), FaxSender (its engine, which
// also says why a send failed), BuildFaxForm (the request body) and
// PostFaxForm (the HTTP exchange, fax/HttpPost.h).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "fax/FormBody.h"
#include "fax/HttpPost.h"
#include "fax/ServiceSettings.h"

namespace fax {

/// The value of the content field: ready text, or a prefix followed by the
/// Base64 of some bytes, which is made as the body is sent and never held
/// whole. Refers to the bytes, which must outlive it and every body made
/// from it.
class ContentField {
  public:
    /// Ready text: a string passes wherever a ContentField is taken.
    // NOLINTBEGIN(google-explicit-constructor): converting, as SendFax's content
    ContentField(std::string_view text) noexcept : text_(text) {}
    ContentField(const std::string& text) noexcept : text_(text) {}
    ContentField(const char* text) noexcept : text_(text) {}
    // NOLINTEND(google-explicit-constructor)
    /// `prefix` followed by Base64Encode(bytes).
    static ContentField Base64Of(std::string_view prefix, std::string_view bytes) noexcept;
    /// The same with EncodedBase64Length(bytes) known already.
    static ContentField Base64Of(std::string_view prefix, std::string_view bytes,
                                 std::size_t encodedLength) noexcept;
    /// A value already through EncodeFormField (a document encoded once for
    /// several sends): it goes into the body as it is.
    static ContentField AlreadyEncoded(std::string_view encoded) noexcept;

    /// Appends EncodeFormField(the value) to the body.
    void AppendEncoded(FormBody& body) const;
    /// The value built whole (for small contents and tests); an
    /// AlreadyEncoded value as it was given, encoded.
    std::string Whole() const;

  private:
    std::string_view text_;  // the ready text, or the prefix
    std::string_view bytes_;
    bool base64_ = false;
    bool encoded_ = false;
    std::optional<std::size_t> encodedLength_;
};

/// The seven form fields in the order the gateway takes them.
struct FaxFields {
    std::string_view sn;
    std::string_view pwd;
    std::string_view mobile;
    ContentField content;
    std::string_view title;
    std::string_view stime;
    std::string_view srcnumber;
};

/// The request body: sn, pwd, stime and srcnumber as given; mobile, content and
/// title through EncodeFormField. Every field is present even when empty.
/// The body refers to the fields' bytes, which must outlive it.
FormBody BuildFaxForm(const FaxFields& fields);

/// The gateway's endpoint for these settings: ServiceHost, port 8060, 60 s.
Endpoint GatewayEndpoint(const ServiceSettings& settings);

/// The engine of SendFax: sends one fax and says why when no answer came.
class FaxSender {
  public:
    /// Sends to GatewayEndpoint(settings) and reads answers in ServiceNamespace.
    explicit FaxSender(const ServiceSettings& settings);
    /// Sends to any endpoint (tests shorten the time-outs or move the port).
    FaxSender(Endpoint endpoint, std::string serviceNamespace);

    /// Reports the upload's progress to `progress` during Send().
    FaxSender& WithProgress(ProgressFn progress);

    /// Builds the form and posts it: the answer, or why there is none.
    /// Never throws.
    SendResult Send(const FaxFields& fields) const noexcept;

  private:
    Endpoint endpoint_;
    std::string serviceNamespace_;
    ProgressFn progress_;
};

/// Sends the fax to settings.ServiceHost on port 8060 with 60 s time-outs and
/// returns ReplyText: the answer, or an empty string when the send failed in
/// any way. Never throws. The same as FaxSender(settings).Send(...), less
/// the reason for a failure.
std::string SendFax(const ServiceSettings& settings, std::string_view sn, std::string_view pwd,
                    std::string_view mobile, const ContentField& content, std::string_view title,
                    std::string_view stime, std::string_view srcnumber) noexcept;

}  // namespace fax
