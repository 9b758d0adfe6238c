#pragma once
// What faxsend tells its user: exit statuses, the failure line and the
// progress line. Pure functions, so each wording is tested once.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "fax/HttpPost.h"
#include "journal/Journal.h"

namespace faxsend {

/// Exit statuses: an answer came back, the send failed, the command line,
/// settings or document were unusable, or the answer is a refusal (a
/// negative code, fax::RefusalCode), so scripts can tell it from a fax id.
inline constexpr int kExitAnswered = 0;
inline constexpr int kExitSendFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitRefused = 3;
/// Not sent: the same document went to the same number within the
/// duplicate window (--again sends anyway).
inline constexpr int kExitDuplicate = 4;
/// Not sent: the journal cannot be used (--no-journal sends anyway).
inline constexpr int kExitJournal = 5;

/// Bodies smaller than this upload too fast for a progress line to help.
inline constexpr std::uint64_t kProgressMinBytes = 1024 * 1024;

/// "sent SENT of TOTAL bytes (P%)": P rounds down and stays within 0-100; a
/// total of 0 counts as complete.
std::string ProgressLine(std::uint64_t sent, std::uint64_t total);

/// The reason a send failed, for people: the failure's own reason, or a
/// description of its kind when the reason is empty; then, when the gateway
/// said something, ': "EXCERPT"' with fax::ReplyExcerpt of its reply, which
/// never shows `secrets` (the password and the digest).
std::string SendFailureReason(const fax::SendFailure& failure,
                              std::initializer_list<std::string_view> secrets = {});
/// The same with the excerpt already made (fax::SendOutcome::excerpt).
std::string SendFailureReason(const fax::SendFailure& failure, const std::string& excerpt);

/// The line for a refusal: the gateway refused the fax with `code`, what
/// the demo gateway means by it where it documents the code, and where to
/// look it up otherwise.
std::string RefusalReason(long long code);

/// Why the journal cannot be used and what to do, naming its file.
std::string JournalProblem(const journal::Error& error);

/// The refusal of a duplicate: when `earlier` went, to which number, its
/// outcome and id, and how to send anyway. `localTime` formats a UTC time.
std::string DuplicateReason(const journal::SendRecord& earlier, int hours,
                            const std::string& localTime);

/// UTC milliseconds as local "YYYY-MM-DD HH:MM:SS".
std::string LocalTime(std::int64_t utcMs);

}  // namespace faxsend
