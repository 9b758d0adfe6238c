/*
 * Builds the sentences faxsend shows people, about progress, failed sends, refusals, the journal
 * and repeated documents. The functions return text and print nothing; the program's name, the
 * line end and the exit status are the caller's part. Where a kind or code is explained, a case
 * with wording of its own returns at once and the others break out to a general sentence at the
 * end.
 */
#include "faxsend/Messages.h"

#include <ctime>

#include "fax/RegularFile.h"
#include "fax/ReplyExcerpt.h"
#include "fax/SendDocument.h"

namespace faxsend {

std::string ProgressLine(std::uint64_t sent, std::uint64_t total) {
    // The same function ProgressDisplay compares by, so the line is redrawn just when the
    // percentage it shows differs.
    const int percent = fax::ProgressPercent(sent, total);
    return "sent " + std::to_string(sent) + " of " + std::to_string(total) + " bytes (" +
           std::to_string(percent) + "%)";
}

namespace {

// A reason that came with the failure wins over the kind, whose fixed wording is used only when
// that text is empty.
std::string ReasonOnly(const fax::SendFailure& failure) {
    if (!failure.reason.empty()) {
        return failure.reason;
    }
    // There is no default label, so a compiler can warn when a new kind is added without wording.
    switch (failure.kind) {
        case fax::SendError::None:
            return "no failure";
        case fax::SendError::Connect:
            return "cannot connect to the gateway";
        case fax::SendError::Timeout:
            return "timed out waiting for the gateway";
        case fax::SendError::HttpStatus:
            return "the gateway answered with HTTP status " + std::to_string(failure.httpStatus);
        case fax::SendError::NoAnswer:
            return "the gateway's reply holds no answer line";
        case fax::SendError::ReplyTooLarge:
            return "the gateway's reply is too large";
        case fax::SendError::Cancelled:
            return "stopped before the whole document was sent";
        case fax::SendError::Other:
            break;
    }
    return "the exchange with the gateway failed";
}

}  // namespace

std::string SendFailureReason(const fax::SendFailure& failure,
                              std::initializer_list<std::string_view> secrets) {
    // The secrets are used up here, while cutting the excerpt; the overload below gets finished
    // text.
    return SendFailureReason(failure, fax::ReplyExcerpt(failure.reply, secrets));
}

// Quotes the excerpt as it stands, so a caller must pass one that is already fit to show. With no
// answer line and the excerpt "busy" the text ends in: holds no answer line: "busy". An empty
// excerpt adds nothing, not even quotes.
std::string SendFailureReason(const fax::SendFailure& failure, const std::string& excerpt) {
    std::string text = ReasonOnly(failure);
    if (!excerpt.empty()) {
        text += ": \"" + excerpt + "\"";
    }
    return text;
}

std::string RefusalReason(long long code) {
    // The number is part of every variant, so the user can look it up when the hint does not fit
    // their gateway.
    std::string text = "the gateway refused the fax with answer " + std::to_string(code);
    switch (fax::MeaningOfRefusal(code)) {
        case fax::RefusalMeaning::Credentials:
            return text +
                   " (on the demo gateway: wrong serial or password; check "
                   "AccountSerial and AccountPassword)";
        case fax::RefusalMeaning::Destination:
            return text +
                   " (on the demo gateway: the fax number is not accepted; check "
                   "FaxDestination or --to)";
        case fax::RefusalMeaning::InvalidContent:
            return text + " (on the demo gateway: the content is not a valid document)";
        case fax::RefusalMeaning::TooLarge:
            return text +
                   " (on the demo gateway: the request is over 32 MiB; send a "
                   "smaller document)";
        case fax::RefusalMeaning::Malformed:
            return text + " (on the demo gateway: the request is malformed)";
        case fax::RefusalMeaning::NotStored:
            return text +
                   " (on the demo gateway: it could not store the document; try "
                   "again later)";
        case fax::RefusalMeaning::Unknown:
            break;
    }
    return text + "; see the gateway's description of its answers or ask its operator";
}

std::string JournalProblem(const journal::Error& error) {
    const std::string file = "\"" + error.path + "\"";
    // Starts with a semicolon because it is appended to each sentence below, which therefore must
    // not end in a full stop.
    const std::string anyway = "; or send without recording it with --no-journal";
    switch (error.kind) {
        case journal::ErrorKind::Corrupt:
            return "the journal " + file + " is damaged (" + error.detail +
                   "); move it aside to start a new one (nothing in it is changed)" + anyway;
        case journal::ErrorKind::NotADatabase:
            return file + " is not a journal; name another file with --journal" + anyway;
        case journal::ErrorKind::Locked:
            return "the journal " + file +
                   " stays locked by another program; try again when it is done" + anyway;
        case journal::ErrorKind::Full:
            return "the disk holding the journal " + file + " is full; free some space" + anyway;
        case journal::ErrorKind::ReadOnly:
            return "the journal " + file +
                   " cannot be written (read-only file or disk); name a writable file with "
                   "--journal" +
                   anyway;
        case journal::ErrorKind::ForeignOwner:
            return "the journal " + file +
                   " belongs to another user; name a file of your own with --journal" + anyway;
        case journal::ErrorKind::OpenToOthers: {
            // The braces around this case limit the scope of words; C++ does not let the later
            // labels jump past its initialization.
            const fax::OwnerOnlyWords words = fax::OwnerOnlyAdvice(file);
            return "others may read the journal " + file + "; " + words.fix + anyway;
        }
        case journal::ErrorKind::TooNew:
            return "the journal " + file +
                   " was written by a newer version of this program; use that version" + anyway;
        case journal::ErrorKind::CannotOpen:
        case journal::ErrorKind::Other:
            break;
    }
    // Without specific advice to give, the error's own detail is shown instead.
    return "cannot use the journal " + file + " (" + error.detail + ")" + anyway;
}

std::string LocalTime(std::int64_t utcMs) {
    // Whole seconds only: 1999 ms becomes 1.
    const std::time_t seconds = static_cast<std::time_t>(utcMs / 1000);
    // One thread formats: the shared buffer of std::localtime is safe here.
    const std::tm* local = std::localtime(&seconds);
    // A time that cannot be broken down is shown as its plain count of seconds, not as an error.
    if (local == nullptr) {
        return std::to_string(utcMs / 1000);
    }
    char text[32];
    // The usual result has 19 characters, well inside the buffer. strftime returns the length
    // without the terminator, or 0 if the text does not fit, which would give an empty string.
    const std::size_t size = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    return std::string(text, size);
}

// hours is the length of the window searched, not the time since the earlier send; that moment is
// in localTime, already formatted by the caller.
std::string DuplicateReason(const journal::SendRecord& earlier, int hours,
                            const std::string& localTime) {
    std::string what = "not sent: \"" + earlier.intent.documentName + "\" already went to " +
                       earlier.intent.destination + " at " + localTime + " (journal entry " +
                       std::to_string(earlier.id) + ", ";
    // Only an accepted send is described by its job id; any other outcome is worded as unknown.
    // Both branches close the parenthesis opened above.
    if (earlier.end.outcome == journal::Outcome::Accepted) {
        what += "job id " + earlier.end.jobId + ")";
    } else {
        what += "outcome unknown: check the gateway's status reports)";
    }
    return what + ", less than " + std::to_string(hours) +
           " hours ago; to send it again, add --again";
}

}  // namespace faxsend
