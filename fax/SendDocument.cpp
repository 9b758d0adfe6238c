#include "fax/SendDocument.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "fax/Digest.h"
#include "fax/FormBody.h"
#include "fax/ReplyExcerpt.h"
#include "fax/SendCommand.h"
#include "fax/SendFax.h"

namespace fax {
namespace {

SendOutcome FailedWith(std::string reason) {
    SendOutcome outcome;
    outcome.kind = SendOutcome::Kind::Failed;
    outcome.failure.kind = SendError::Other;
    outcome.failure.reason = std::move(reason);
    return outcome;
}

SendOutcome Send(const ServiceSettings& settings, const std::string& path, const SendHooks& hooks) {
    // One pass over the file: the escapes of its Base64 counted and, when a
    // step wants it before the send, its hash, each piece while in the cache.
    EncodedBase64Counter counter;
    std::optional<Sha256> hash;
    if (hooks.beforeSend) {
        hash.emplace();
    }
    DocumentRead read = ReadDocument(path, settings.MaxDocumentBytes, &ReadFromFile,
                                     [&counter, &hash](std::string_view chunk) {
                                         counter.Add(chunk);
                                         if (hash) {
                                             hash->Update(chunk);
                                         }
                                     });
    if (!read) {
        SendOutcome outcome;
        outcome.kind = SendOutcome::Kind::DocumentError;
        outcome.document = read.error().kind;
        outcome.documentText = AddFullStop(read.error().text);
        if (outcome.document == SendOutcome::Document::TooLarge ||
            outcome.document == SendOutcome::Document::NoMemory) {
            outcome.limitBytes = settings.MaxDocumentBytes;
        }
        return outcome;
    }
    const CountedDocument document{std::move(*read), counter.Length()};
    if (hash && !hooks.beforeSend({document.bytes.Size(), hash->FinishHex()})) {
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
        // A peer may echo the request: the digest never reaches a window.
        outcome.answer = MaskSecrets(*result, {digest.Reveal(), settings.AccountPassword.Reveal()});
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

RefusalMeaning MeaningOfRefusal(long long code) noexcept {
    switch (code) {
        case -1:
            return RefusalMeaning::Credentials;
        case -2:
            return RefusalMeaning::Destination;
        case -3:
            return RefusalMeaning::InvalidContent;
        case -4:
            return RefusalMeaning::TooLarge;
        case -5:
            return RefusalMeaning::Malformed;
        case -6:
            return RefusalMeaning::NotStored;
        default:
            return RefusalMeaning::Unknown;
    }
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
