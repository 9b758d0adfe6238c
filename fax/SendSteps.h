#pragma once
// The halves of a send that the send to one number and the batch share: the
// document read (counted and, when asked, hashed in the same pass) and one
// POST of a ready content field to one number.

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "fax/Expected.h"
#include "fax/SendCommand.h"
#include "fax/SendDocument.h"

namespace fax {

/// A document read for sending.
struct DocumentForSend {
    CountedDocument document;
    /// Its size and content hash, when a hash was asked for.
    std::optional<DocumentFacts> facts;
};

/// Reads the document at `path` (up to settings.MaxDocumentBytes) in one
/// pass, hashing it too when `hash`; a problem is a DocumentError outcome.
Expected<DocumentForSend, SendOutcome> ReadForSend(const ServiceSettings& settings,
                                                   const std::string& path, bool hash);

/// The outcome of a send stopped before its first byte: NotSent, Cancelled,
/// with `reason`.
SendOutcome NotSentBecause(std::string reason);

/// A Failed outcome of kind Other with `reason`.
SendOutcome FailedWith(std::string reason);

/// Posts `content` under the title and credentials of `settings` to the fax
/// number `destination` at `endpoint` and says how it ended. Never throws.
SendOutcome PostContent(const ServiceSettings& settings, std::string_view destination,
                        const ContentField& content, const Endpoint& endpoint,
                        const ProgressFn& progress) noexcept;

/// What `work()` returns, or a Failed outcome should it throw.
template <class Work>
SendOutcome OutcomeOnThrow(const Work& work) noexcept {
    try {
        try {
            return work();
        } catch (const std::bad_alloc&) {
            return FailedWith("out of memory (is the document too large?)");
        } catch (const std::exception& error) {
            return FailedWith(error.what());
        }
    } catch (...) {
    }
    SendOutcome unknown;  // even the reason could not be had
    return unknown;
}

}  // namespace fax
