/*
 * Turns the seven form fields into one request body, posts it and hands back the gateway's answer.
 * SendFax builds a FaxSender from the settings; its Send has BuildFaxForm make the body, in which
 * the ContentField writes its own value, and passes that body to PostFaxForm. Text travels down
 * this path as views, so the caller's strings must live until the send returns. A failure keeps
 * its reason in the result of Send and becomes an empty string in SendFax.
 */
#include "fax/SendFax.h"

#include "fax/FieldCoding.h"

namespace fax {

ContentField ContentField::Base64Of(std::string_view prefix, std::string_view bytes) noexcept {
    ContentField field(prefix);
    field.bytes_ = bytes;
    field.base64_ = true;
    return field;
}

ContentField ContentField::Base64Of(std::string_view prefix, std::string_view bytes,
                                    std::size_t encodedLength) noexcept {
    ContentField field = Base64Of(prefix, bytes);
    field.encodedLength_ = encodedLength;
    return field;
}

ContentField ContentField::AlreadyEncoded(std::string_view encoded) noexcept {
    ContentField field(encoded);
    field.encoded_ = true;
    return field;
}

void ContentField::AppendEncoded(FormBody& body) const {
    if (encoded_) {
        // Already encoded text must skip Encoded: a second pass would turn the % of each escape
        // into %25.
        body.Raw(text_);
        return;
    }
    body.Encoded(text_);
    if (base64_ && encodedLength_) {
        body.EncodedBase64(bytes_, *encodedLength_);
    } else if (base64_) {
        body.EncodedBase64(bytes_);
    }
}

std::string ContentField::Whole() const {
    return base64_ ? std::string(text_) + Base64Encode(bytes_) : std::string(text_);
}

FormBody BuildFaxForm(const FaxFields& fields) {
    FormBody body;
    body.Raw("sn=").Raw(fields.sn);
    body.Raw("&pwd=").Raw(fields.pwd);
    body.Raw("&mobile=").Encoded(fields.mobile);
    body.Raw("&content=");
    fields.content.AppendEncoded(body);
    body.Raw("&title=").Encoded(fields.title);
    body.Raw("&stime=").Raw(fields.stime);
    body.Raw("&srcnumber=").Raw(fields.srcnumber);
    return body;
}

Endpoint GatewayEndpoint(const ServiceSettings& settings) {
    Endpoint endpoint;
    endpoint.host = settings.ServiceHost;
    return endpoint;
}

FaxSender::FaxSender(const ServiceSettings& settings)
    : FaxSender(GatewayEndpoint(settings), settings.ServiceNamespace) {}

FaxSender::FaxSender(Endpoint endpoint, std::string serviceNamespace)
    : endpoint_(std::move(endpoint)), serviceNamespace_(std::move(serviceNamespace)) {}

FaxSender& FaxSender::WithProgress(ProgressFn progress) {
    progress_ = std::move(progress);
    return *this;
}

SendResult FaxSender::Send(const FaxFields& fields) const noexcept {
    // Building the body may run out of memory.
    return FailureOnThrow<std::string>(
        [&] { return PostFaxForm(endpoint_, serviceNamespace_, BuildFaxForm(fields), progress_); });
}

std::string SendFax(const ServiceSettings& settings, std::string_view sn, std::string_view pwd,
                    std::string_view mobile, const ContentField& content, std::string_view title,
                    std::string_view stime, std::string_view srcnumber) noexcept {
    try {
        // The braces fill FaxFields by position, and six of its seven members are string views, so
        // two swapped arguments would still compile and go out under each other's names.
        return FaxSender(settings)
            .Send({sn, pwd, mobile, content, title, stime, srcnumber})
            .value_or(std::string());
    } catch (...) {
        // Send does not throw, but making the FaxSender copies strings from the settings and may
        // run out of memory, which ends here as an empty answer.
        return {};
    }
}

}  // namespace fax
