#include "fax/SendFax.h"

namespace fax {

FormBody BuildFaxForm(const FaxFields& fields,
                      const std::function<void(FormBody&)>& appendContent) {
    FormBody body;
    body.Raw("sn=").Raw(fields.sn);
    body.Raw("&pwd=").Raw(fields.pwd);
    body.Raw("&mobile=").Encoded(fields.mobile);
    body.Raw("&content=");
    appendContent(body);
    body.Raw("&title=").Encoded(fields.title);
    body.Raw("&stime=").Raw(fields.stime);
    body.Raw("&srcnumber=").Raw(fields.srcnumber);
    return body;
}

FormBody BuildFaxForm(const FaxFields& fields) {
    return BuildFaxForm(fields, [&](FormBody& body) { body.Encoded(fields.content); });
}

SendOutcome SendFaxTo(const Endpoint& endpoint, std::string_view serviceNamespace,
                      const FaxFields& fields, const ProgressFn& progress) {
    try {
        return PostFaxForm(endpoint, serviceNamespace, BuildFaxForm(fields), progress);
    } catch (const std::exception& error) {
        SendOutcome outcome;
        outcome.error = SendError::Other;
        outcome.reason = error.what();
        return outcome;
    }
}

std::string SendFax(const ServiceSettings& settings, std::string_view sn, std::string_view pwd,
                    std::string_view mobile, std::string_view content, std::string_view title,
                    std::string_view stime, std::string_view srcnumber) {
    try {
        Endpoint endpoint;
        endpoint.host = settings.ServiceHost;
        return SendFaxTo(endpoint, settings.ServiceNamespace,
                         {sn, pwd, mobile, content, title, stime, srcnumber})
            .text;
    } catch (...) {
        return {};
    }
}

}  // namespace fax
