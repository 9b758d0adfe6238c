/*
 * Takes one document from file to SendOutcome. ReadForSend yields either the bytes with their
 * encoded length or a finished DocumentError outcome, and PostContent makes one request and sorts
 * its result; a single send runs both in turn, while a batch reads once and posts repeatedly.
 * Expected problems travel as values, and OutcomeOnThrow turns exceptions into outcomes at the
 * noexcept sending functions. The remaining helpers interpret a gateway's answer and scale
 * progress.
 */
#include "fax/SendDocument.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "fax/ContentHash.h"
#include "fax/FormBody.h"
#include "fax/ReplyExcerpt.h"
#include "fax/SendCommand.h"
#include "fax/SendFax.h"
#include "fax/SendSteps.h"

namespace fax {

SendOutcome FailedWith(std::string reason) {
    SendOutcome outcome;
    outcome.kind = SendOutcome::Kind::Failed;
    outcome.failure.kind = SendError::Other;
    outcome.failure.reason = std::move(reason);
    return outcome;
}

// Pairs NotSent with Cancelled, as PostContent does for a cancelled request, so callers can treat
// a held send and a stopped one alike and tell them apart by the reason.
SendOutcome NotSentBecause(std::string reason) {
    SendOutcome held;
    held.kind = SendOutcome::Kind::NotSent;
    held.failure.kind = SendError::Cancelled;
    held.failure.reason = std::move(reason);
    return held;
}

// The facts stay empty unless hash is true, so a caller may dereference them only after asking for
// the hash.
Expected<DocumentForSend, SendOutcome> ReadForSend(const ServiceSettings& settings,
                                                   const std::string& path, bool hash) {
    // One pass over the file: the escapes of its Base64 counted and, when a
    // step wants it before the send, its hash, each piece while in the cache.
    EncodedBase64Counter counter;
    std::optional<ContentHash> content;
    if (hash) {
        content.emplace();
    }
    // From 4 MiB up the callback may run on a worker thread. It needs no lock: pieces arrive one
    // at a time, and counter and content are used here only after ReadDocument has returned, with
    // the worker joined.
    DocumentRead read = ReadDocument(path, settings.MaxDocumentBytes, &ReadFromFile,
                                     [&counter, &content](std::string_view chunk) {
                                         counter.Add(chunk);
                                         if (content) {
                                             content->Update(chunk);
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
        return Unexpected(std::move(outcome));
    }
    DocumentForSend ready{CountedDocument{std::move(*read), counter.Length()}, std::nullopt};
    if (content) {
        // Size and view come from ready.document.bytes because the buffer has already been moved
        // out of read.
        ready.facts = DocumentFacts{ready.document.bytes.Size(), content->Finish(),
                                    ready.document.bytes.View()};
    }
    return ready;
}

SendOutcome PostContent(const ServiceSettings& settings, std::string_view destination,
                        const ContentField& content, const Endpoint& endpoint,
                        const ProgressFn& progress) noexcept {
    return OutcomeOnThrow([&] {
        // Kept for the whole call: the request uses it, and both result paths need it again to
        // mask the reply.
        const Secret digest = PasswordDigest(settings);
        FaxSender sender(endpoint, settings.ServiceNamespace);
        if (progress) {
            sender.WithProgress(progress);
        }
        SendResult result = sender.Send({settings.AccountSerial.Reveal(),
                                         digest.Reveal(),
                                         destination,
                                         content,
                                         kFaxTitle,
                                         {},
                                         {}});
        SendOutcome outcome;
        if (result) {
            // A peer may echo the request: the digest never reaches a window.
            outcome.answer =
                MaskSecrets(*result, {digest.Reveal(), settings.AccountPassword.Reveal()});
            // Only a reply that is entirely a negative number counts as Refused; other text is
            // Answered with refusalCode 0.
            const std::optional<long long> code = RefusalCode(outcome.answer);
            outcome.kind = code ? SendOutcome::Kind::Refused : SendOutcome::Kind::Answered;
            outcome.refusalCode = code.value_or(0);
            return outcome;
        }
        SendFailure& failure = result.error();
        outcome.kind = failure.kind == SendError::Cancelled ? SendOutcome::Kind::NotSent
                                                            : SendOutcome::Kind::Failed;
        // The order matters: the excerpt needs the reply before it is cleared, and the clearing
        // must precede the move, or the raw reply would leave with the failure.
        outcome.excerpt =
            ReplyExcerpt(failure.reply, {digest.Reveal(), settings.AccountPassword.Reveal()});
        failure.reply.clear();  // it may echo the digest
        outcome.failure = std::move(failure);
        return outcome;
    });
}

namespace {

SendOutcome Send(const ServiceSettings& settings, const std::string& path, const SendHooks& hooks) {
    Expected<DocumentForSend, SendOutcome> read =
        ReadForSend(settings, path, static_cast<bool>(hooks.beforeSend));
    if (!read) {
        return std::move(read.error());
    }
    if (hooks.beforeSend && !hooks.beforeSend(*read->facts)) {
        return NotSentBecause("held back before sending");
    }
    Endpoint endpoint = hooks.endpoint ? *hooks.endpoint : GatewayEndpoint(settings);
    // Overwrites any stop flag the chosen endpoint carried, even when hooks.stop is null.
    endpoint.stop = hooks.stop;
    // The Base64 is made as the body goes out, never held whole.
    return PostContent(settings, settings.FaxDestination, DocumentContent(read->document), endpoint,
                       hooks.progress);
}

}  // namespace

// Accepts a minus sign and 1 to 18 digits, nothing else, so the value stays below 10^18 and cannot
// overflow a long long. "-12" builds 1, then 12, and returns -12; "-3x" gives nothing, while
// "-007" gives -7.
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

// Codes outside -1 to -6 map to Unknown, including the 0 that PostContent stores when there was no
// refusal.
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

// The cast drops the fraction, so 999 of 1000 bytes shows 99, not 100. A total of 0 counts as
// complete, which also avoids dividing by zero, and sent beyond total is capped at 100.
int ProgressPercent(std::uint64_t sent, std::uint64_t total) noexcept {
    if (total == 0 || sent >= total) {
        return 100;
    }
    // Long double keeps sent * 100 from overflowing on any real size.
    return static_cast<int>(static_cast<long double>(sent) * 100 / static_cast<long double>(total));
}

SendOutcome SendDocument(const ServiceSettings& settings, const std::string& path,
                         const SendHooks& hooks) noexcept {
    return OutcomeOnThrow([&] { return Send(settings, path, hooks); });
}

}  // namespace fax
