#include "app/SendJob.h"

#include <exception>
#include <new>

#include "fax/ReplyExcerpt.h"
#include "fax/SendCommand.h"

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

SendReport Send(const fax::ServiceSettings& settings, fax::Endpoint endpoint,
                const std::string& path, const std::atomic<bool>& stop,
                const fax::ProgressFn& progress) {
    std::string document;
    try {
        document = fax::ReadDocument(path);
    } catch (const fax::DocumentError& error) {
        return Report(SendReport::Kind::DocumentError, fax::AddFullStop(error.what()));
    }
    endpoint.stop = &stop;
    const fax::SendOutcome outcome = fax::SendDocument(settings, document, endpoint, progress);
    if (outcome) {
        return Report(SendReport::Kind::Answered, outcome.text);
    }
    if (outcome.error == fax::SendError::Cancelled) {
        return Report(SendReport::Kind::NotSent, outcome.reason, outcome.error);
    }
    std::string text = outcome.reason;
    const fax::Secret digest = fax::PasswordDigest(settings);
    const std::string excerpt =
        fax::ReplyExcerpt(outcome.reply, {digest.Reveal(), settings.AccountPassword.Reveal()});
    if (!excerpt.empty()) {
        text += ": \"" + excerpt + "\"";
    }
    return Report(SendReport::Kind::Failed, std::move(text), outcome.error);
}

}  // namespace

SendReport SendDocumentFile(const fax::ServiceSettings& settings, fax::Endpoint endpoint,
                            const std::string& path, const std::atomic<bool>& stop,
                            const fax::ProgressFn& progress) noexcept {
    try {
        return Send(settings, std::move(endpoint), path, stop, progress);
    } catch (const std::bad_alloc&) {
        return Report(SendReport::Kind::Failed, "out of memory (is the document too large?)");
    } catch (const std::exception& error) {
        return Report(SendReport::Kind::Failed, error.what());
    }
}

}  // namespace app
