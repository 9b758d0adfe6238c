#pragma once
// Submitting one fax through the gateway's mdFaxSend form binding.

#include <functional>
#include <string>
#include <string_view>

#include "fax/HttpPost.h"
#include "fax/ServiceSettings.h"

namespace fax {

/// The seven form fields in the order the gateway takes them.
struct FaxFields {
    std::string_view sn;
    std::string_view pwd;
    std::string_view mobile;
    std::string_view content;  ///< the ready fax content ("1.doc," + Base64)
    std::string_view title;
    std::string_view stime;
    std::string_view srcnumber;
};

/// The request body: sn, pwd, stime and srcnumber as given; mobile, content and
/// title through EncodeFormField. Every field is present even when empty.
/// The body refers to the fields' bytes, which must outlive it.
FormBody BuildFaxForm(const FaxFields& fields);

/// As BuildFaxForm, but the content field's value (already form-encoded) is
/// whatever `appendContent` adds to the body; fields.content is not used.
FormBody BuildFaxForm(const FaxFields& fields, const std::function<void(FormBody&)>& appendContent);

/// Sends the fax to settings.ServiceHost on port 8060 with 60 s time-outs and
/// returns ReplyText: the answer, or an empty string when the send failed in
/// any way. Never throws.
std::string SendFax(const ServiceSettings& settings, std::string_view sn, std::string_view pwd,
                    std::string_view mobile, std::string_view content, std::string_view title,
                    std::string_view stime, std::string_view srcnumber);

/// As SendFax, to any endpoint, with the reason for a failure. Never throws.
SendOutcome SendFaxTo(const Endpoint& endpoint, std::string_view serviceNamespace,
                      const FaxFields& fields, const ProgressFn& progress = {});

}  // namespace fax
