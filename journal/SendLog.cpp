/*
 * Builds the journal's two records of a send, the intent from the settings and document facts and
 * the end from the outcome, along with the small helpers they and other journal code use. Text
 * from the gateway's answer passes through one cleaning and one length limit before any branch of
 * EndOf stores it.
 */
#include "journal/SendLog.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "fax/Paths.h"
#include "fax/ReplyExcerpt.h"
#include "fax/SendCommand.h"

namespace journal {

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Two draws from the random device fill the high and low halves of one 64-bit number. The random
// part is padded to 16 digits and the time is not, so the longest id is 16 + 1 + 16 characters,
// which fits the buffer with its ending zero.
std::string NewBatchId() {
    std::random_device entropy;
    const std::uint64_t random = (std::uint64_t{entropy()} << 32) ^ entropy();
    char text[48];
    std::snprintf(text, sizeof text, "%llx-%016llx", static_cast<unsigned long long>(NowMs()),
                  static_cast<unsigned long long>(random));
    return text;
}

SendIntent IntentFor(const fax::ServiceSettings& settings, const std::string& documentPath,
                     const fax::DocumentFacts& facts, std::int64_t startedMs) {
    SendIntent intent;
    intent.startedMs = startedMs;
    const std::filesystem::path given = fax::PathFromUtf8(documentPath);
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(given, ignored);
    // With an error code, std::filesystem::absolute reports failure by an empty path; the path as
    // given is then kept instead.
    intent.documentPath = fax::Utf8Of(absolute.empty() ? given : absolute);
    intent.documentName = fax::Utf8Of(given.filename());
    intent.documentSize = facts.size;
    intent.contentHash = facts.contentHash;
    intent.destination = settings.FaxDestination;
    intent.accountSerial = std::string(settings.AccountSerial.Reveal());
    intent.gatewayHost = settings.ServiceHost;
    return intent;
}

SendEnd EndOf(const fax::SendOutcome& outcome, const fax::ServiceSettings& settings,
              std::int64_t durationMs) {
    SendEnd end;
    end.durationMs = durationMs;
    const fax::Secret digest = fax::PasswordDigest(settings);
    std::string answer =
        fax::CleanPeerText(outcome.answer, {digest.Reveal(), settings.AccountPassword.Reveal()},
                           fax::PeerTextForm::OneLine);
    if (answer.size() > kMaxAnswerChars) {
        // Cut on a character's first byte, so the text stays UTF-8.
        std::size_t cut = kMaxAnswerChars;
        // `answer` is longer than the limit here, so index `cut` is valid. If a three-byte
        // character fills bytes 511 to 513, byte 512 is a continuation byte, the cut moves back to
        // 511 and the whole character goes.
        while (cut > 0 && (static_cast<unsigned char>(answer[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        answer.resize(cut);
    }
    switch (outcome.kind) {
        case fax::SendOutcome::Kind::Answered:
            end.outcome = Outcome::Accepted;
            end.jobId = answer;
            end.answerText = answer;
            break;
        case fax::SendOutcome::Kind::Refused:
            end.outcome = Outcome::Refused;
            end.refusalCode = outcome.refusalCode;
            end.answerText = answer;
            break;
        case fax::SendOutcome::Kind::NotSent:
            end.outcome = Outcome::Cancelled;
            break;
        case fax::SendOutcome::Kind::Failed:
        case fax::SendOutcome::Kind::DocumentError: {
            const fax::SendError kind = outcome.failure.kind;
            // These three kinds leave open whether the gateway took the fax, so they must not be
            // recorded as plain failures, which would invite a second send.
            const bool mayHaveIt = kind == fax::SendError::Timeout ||
                                   kind == fax::SendError::NoAnswer ||
                                   kind == fax::SendError::ReplyTooLarge;
            end.outcome = mayHaveIt ? Outcome::Unknown : Outcome::Failed;
            end.failureReason = outcome.kind == fax::SendOutcome::Kind::DocumentError
                                    ? outcome.documentText
                                    : outcome.failure.reason;
            if (!outcome.excerpt.empty()) {
                end.failureReason += ": \"" + outcome.excerpt + "\"";
            }
            break;
        }
    }
    return end;
}

// Quotes only when one of the four special characters occurs: a"b becomes "a""b", while group
// names joined by ';' stay bare. An empty cell stays empty.
std::string CsvField(const std::string& cell) {
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        return cell;
    }
    std::string quoted = "\"";
    for (const char c : cell) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

}  // namespace journal
