/*
 * Carries out one whole send on the calling thread and turns whatever happens into a SendReport.
 * Send reads the file, derives the digest, posts both through the fax core and sorts the result
 * into answered, cancelled or failed; an unreadable document ends it before any request is set up.
 * SendDocumentFile wraps it and turns exceptions into Failed reports, so the worker gets a report
 * in those cases too.
 */
#include "app/SendJob.h"

#include <exception>
#include <new>

#include "fax/ReplyExcerpt.h"
#include "fax/SendCommand.h"
#include "fax/SendFax.h"

namespace app {
namespace {

SendReport Report(SendReport::Kind kind, std::string text,
                  fax::SendError failure = fax::SendError::Other) {
    SendReport report;
    report.kind = kind;
    report.text = std::move(text);
    report.failure = failure;
    return report;
}

SendReport Send(const fax::ServiceSettings& settings, const std::string& path,
                const std::atomic<bool>& stop, const fax::ProgressFn& progress) {
    fax::DocumentBuffer document;
    try {
        // The size limit goes into the read itself, so a file over it ends here as a
        // DocumentError.
        document = fax::ReadDocument(path, settings.MaxDocumentBytes);
    } catch (const fax::DocumentError& error) {
        return Report(SendReport::Kind::DocumentError, fax::AddFullStop(error.what()));
    }
    const fax::Secret digest = fax::PasswordDigest(settings);
    fax::Endpoint endpoint = fax::GatewayEndpoint(settings);
    // Only the flag's address is kept, so the caller's atomic must outlive the send.
    endpoint.stop = &stop;
    const fax::SendResult result = fax::FaxSender(std::move(endpoint), settings.ServiceNamespace)
                                       .WithProgress(progress)
                                       .Send({settings.AccountSerial.Reveal(),
                                              digest.Reveal(),
                                              settings.FaxDestination,
                                              fax::DocumentContent(document),
                                              fax::kFaxTitle,
                                              {},
                                              {}});
    if (result) {
        return Report(SendReport::Kind::Answered, *result);
    }
    const fax::SendFailure& failure = result.error();
    // Checked before the excerpt is made: a cancelled send reports its reason alone and counts as
    // NotSent, not Failed.
    if (failure.kind == fax::SendError::Cancelled) {
        return Report(SendReport::Kind::NotSent, failure.reason, failure.kind);
    }
    std::string text = failure.reason;
    // Digest and password go in as the strings to keep out of the quoted reply. Reason "refused"
    // with excerpt "busy" gives: refused: "busy".
    const std::string excerpt =
        fax::ReplyExcerpt(failure.reply, {digest.Reveal(), settings.AccountPassword.Reveal()});
    if (!excerpt.empty()) {
        text += ": \"" + excerpt + "\"";
    }
    return Report(SendReport::Kind::Failed, std::move(text), failure.kind);
}

}  // namespace

SendReport SendDocumentFile(const fax::ServiceSettings& settings, const std::string& path,
                            const std::atomic<bool>& stop,
                            const fax::ProgressFn& progress) noexcept {
    try {
        return Send(settings, path, stop, progress);
    } catch (const std::bad_alloc&) {
        return Report(SendReport::Kind::Failed, "out of memory (is the document too large?)");
    } catch (const std::exception& error) {
        return Report(SendReport::Kind::Failed, error.what());
    }
}

}  // namespace app
