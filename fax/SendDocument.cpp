#include "fax/SendDocument.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "fax/Digest.h"
#include "fax/ReplyExcerpt.h"
#include "fax/SendCommand.h"
#include "fax/SendFax.h"

namespace fax {
namespace {

SendOutcome DocumentProblem(SendOutcome::Document which, const DocumentError& error) {
    SendOutcome outcome;
    outcome.kind = SendOutcome::Kind::DocumentError;
    outcome.document = which;
    outcome.documentText = AddFullStop(error.what());
    return outcome;
}

SendOutcome FailedWith(std::string reason) {
    SendOutcome outcome;
    outcome.kind = SendOutcome::Kind::Failed;
    outcome.failure.kind = SendError::Other;
    outcome.failure.reason = std::move(reason);
    return outcome;
}

// Hashed pieces stay small enough to be in the cache when hashed.
constexpr std::size_t kHashPiece = std::size_t{1} << 20;

SendOutcome Send(const ServiceSettings& settings, const std::string& path, const SendHooks& hooks) {
    DocumentBuffer document;
    std::optional<Sha256> hash;
    if (hooks.beforeSend) {
        hash.emplace();
    }
    try {
        if (hash) {
            document = ReadDocument(path, settings.MaxDocumentBytes,
                                    [&hash](NativeFile file, void* buffer, std::size_t count) {
                                        const std::int64_t got =
                                            ReadFromFile(file, buffer, std::min(count, kHashPiece));
                                        if (got > 0) {
                                            hash->Update({static_cast<const char*>(buffer),
                                                          static_cast<std::size_t>(got)});
                                        }
                                        return got;
                                    });
        } else {
            document = ReadDocument(path, settings.MaxDocumentBytes);
        }
    } catch (const FileOpenError& error) {
        return DocumentProblem(SendOutcome::Document::CannotOpen, error);
    } catch (const StreamReadError& error) {
        return DocumentProblem(SendOutcome::Document::ReadError, error);
    } catch (const DocumentTooLargeError& error) {
        // The same error covers a size over the limit and memory that could
        // not be had; only the first is about the limit.
        const bool memory = std::string_view(error.what()).starts_with("Not enough memory");
        SendOutcome outcome = DocumentProblem(
            memory ? SendOutcome::Document::NoMemory : SendOutcome::Document::TooLarge, error);
        outcome.limitBytes = settings.MaxDocumentBytes;
        return outcome;
    } catch (const DocumentChangedError& error) {
        return DocumentProblem(SendOutcome::Document::Changed, error);
    } catch (const DocumentError& error) {
        return DocumentProblem(SendOutcome::Document::ReadError, error);
    }
    if (hash && !hooks.beforeSend({document.Size(), hash->FinishHex()})) {
        SendOutcome held;
        held.kind = SendOutcome::Kind::NotSent;
        held.failure.kind = SendError::Cancelled;
        held.failure.reason = "held back before sending";
        return held;
    }
    const Secret digest = PasswordDigest(settings);
    Endpoint endpoint = hooks.endpoint ? *hooks.endpoint : GatewayEndpoint(settings);
    endpoint.stop = hooks.stop;
    FaxSender sender(std::move(endpoint), settings.ServiceNamespace);
    if (hooks.progress) {
        sender.WithProgress(hooks.progress);
    }
    SendResult result = sender.Send({settings.AccountSerial.Reveal(),
                                     digest.Reveal(),
                                     settings.FaxDestination,
                                     DocumentContent(document),
                                     kFaxTitle,
                                     {},
                                     {}});
    SendOutcome outcome;
    if (result) {
        outcome.answer = std::move(*result);
        const std::optional<long long> code = RefusalCode(outcome.answer);
        outcome.kind = code ? SendOutcome::Kind::Refused : SendOutcome::Kind::Answered;
        outcome.refusalCode = code.value_or(0);
        return outcome;
    }
    SendFailure& failure = result.error();
    outcome.kind = failure.kind == SendError::Cancelled ? SendOutcome::Kind::NotSent
                                                        : SendOutcome::Kind::Failed;
    outcome.excerpt =
        ReplyExcerpt(failure.reply, {digest.Reveal(), settings.AccountPassword.Reveal()});
    failure.reply.clear();  // it may echo the digest
    outcome.failure = std::move(failure);
    return outcome;
}

}  // namespace

std::optional<long long> RefusalCode(std::string_view answer) noexcept {
    if (answer.size() < 2 || answer.size() > 19 || answer.front() != '-') {
        return std::nullopt;
    }
    long long code = 0;
    for (const char c : answer.substr(1)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        code = code * 10 + (c - '0');
    }
    if (code == 0) {
        return std::nullopt;  // "-0" is no code a gateway gives
    }
    return -code;
}

int ProgressPercent(std::uint64_t sent, std::uint64_t total) noexcept {
    if (total == 0 || sent >= total) {
        return 100;
    }
    // Long double keeps sent * 100 from overflowing on any real size.
    return static_cast<int>(static_cast<long double>(sent) * 100 / static_cast<long double>(total));
}

SendOutcome SendDocument(const ServiceSettings& settings, const std::string& path,
                         const SendHooks& hooks) noexcept {
    try {
        return Send(settings, path, hooks);
    } catch (const std::bad_alloc&) {
        return FailedWith("out of memory (is the document too large?)");
    } catch (const std::exception& error) {
        return FailedWith(error.what());
    } catch (...) {
        return FailedWith("unknown error");
    }
}

}  // namespace fax
