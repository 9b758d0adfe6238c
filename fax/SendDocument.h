#pragma once
// The send recipe every front end runs: read the document, derive the
// digest, send through the fax core, and say how it ended in a structured
// outcome. Each front end words the outcome in its own user's language.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fax/HttpPost.h"
#include "fax/SendCommand.h"
#include "fax/ServiceSettings.h"

namespace fax {

/// How one send of a document ended.
struct SendOutcome {
    enum class Kind {
        Answered,       ///< an answer came back that is not a refusal (may be empty)
        Refused,        ///< the gateway answered with a negative code
        Failed,         ///< no answer: `failure` and `excerpt` say why
        NotSent,        ///< stopped before the whole document was sent
        DocumentError,  ///< the document could not be read: `document` says why
    };
    /// Why a document could not be read.
    using Document = DocumentProblem::Kind;

    Kind kind = Kind::Failed;
    /// Answered and Refused: the answer as it came back, the password and
    /// digest masked as MaskSecrets does (an id or a code is untouched).
    std::string answer;
    /// Refused: the negative code.
    long long refusalCode = 0;
    /// Failed and NotSent: the kind, reason and HTTP status; never the reply
    /// itself, which may echo the digest.
    SendFailure failure;
    /// Failed: ReplyExcerpt of the gateway's reply with the password and
    /// digest masked; empty when it said nothing meaningful.
    std::string excerpt;
    /// DocumentError: which problem, and the core's own text with its full
    /// stop (the "Cannot open file ..." text among them).
    Document document = Document::ReadError;
    std::string documentText;
    /// DocumentError TooLarge and NoMemory: the limit of the settings.
    std::uint64_t limitBytes = 0;
};

/// The negative code when `answer` is a refusal ("-" and 1 to 18 digits,
/// nothing else), else nothing. "0" and ids are not refusals.
std::optional<long long> RefusalCode(std::string_view answer) noexcept;

/// What the demo gateway documents a refusal code to mean (-1 to -6); a real
/// gateway's codes may differ, and any other code is Unknown.
enum class RefusalMeaning {
    Unknown,
    Credentials,     ///< -1: wrong serial or password
    Destination,     ///< -2: the fax number is not accepted
    InvalidContent,  ///< -3: the content is not a valid document
    TooLarge,        ///< -4: the request is over the gateway's limit
    Malformed,       ///< -5: the request is malformed
    NotStored,       ///< -6: the gateway could not store the document
};

/// The documented meaning of the refusal `code`.
RefusalMeaning MeaningOfRefusal(long long code) noexcept;

/// The whole percentage of an upload: rounds down, stays within 0-100; a
/// total of 0 counts as complete.
int ProgressPercent(std::uint64_t sent, std::uint64_t total) noexcept;

/// What is known of a document once it is read whole.
struct DocumentFacts {
    std::uint64_t size = 0;
    /// The content hash as the journal keeps it (ContentHash::Finish).
    std::string contentHash;
    /// The bytes read: valid only while the hook that is given them runs,
    /// for a hash of another kind (an older journal row's).
    std::string_view bytes;
};

/// What a front end may add to a send.
struct SendHooks {
    /// Turns true to stop the send while the document is not wholly sent.
    const std::atomic<bool>* stop = nullptr;
    /// Upload progress.
    ProgressFn progress;
    /// Where to send; GatewayEndpoint(settings) when not given.
    std::optional<Endpoint> endpoint;
    /// Called once the document is read, before a byte goes out, with its
    /// size and content hash (hashed as it is read, not in a second pass).
    /// Returning false sends nothing: the outcome is NotSent, Cancelled.
    std::function<bool(const DocumentFacts&)> beforeSend = nullptr;
};

/// Reads the document at `path` (bytes, as given; up to
/// settings.MaxDocumentBytes), sends it under the name 1.doc with the
/// credentials, FaxDestination and ServiceNamespace of `settings`, and says
/// how it ended. Never throws: running out of memory is a Failed outcome.
SendOutcome SendDocument(const ServiceSettings& settings, const std::string& path,
                         const SendHooks& hooks = {}) noexcept;

}  // namespace fax
