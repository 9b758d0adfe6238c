#pragma once
// What a front end writes to the journal around a send: the intent from the
// settings and the read document, the end from the send's outcome.

#include <cstdint>
#include <string>

#include "fax/SendDocument.h"
#include "fax/ServiceSettings.h"
#include "journal/Journal.h"

namespace journal {

/// Now, in UTC milliseconds since 1970.
std::int64_t NowMs();

/// A new batch id: the time and 64 random bits as hex, unique for any
/// practical purpose across processes and machines.
std::string NewBatchId();

/// One CSV cell: as it is, or quoted with its quotes doubled when it holds
/// a comma, a quote or a line break.
std::string CsvField(const std::string& cell);

/// The intent of sending the document at `documentPath` (as given; kept
/// absolute) with `settings` to its FaxDestination. Holds the account
/// serial, never the password or the digest.
SendIntent IntentFor(const fax::ServiceSettings& settings, const std::string& documentPath,
                     const fax::DocumentFacts& facts, std::int64_t startedMs);

/// How `outcome` is kept. An answer becomes accepted with the answer as the
/// job id, a refusal refused with its code, a stop cancelled. A failure
/// where the gateway may still have taken the fax (no answer in time, or a
/// reply without one) stays unknown, with the reason kept, so the
/// duplicate guard still sees it; the others are failed. The answer is
/// cleaned to one line of at most kMaxAnswerChars, without `settings`'
/// password or digest.
SendEnd EndOf(const fax::SendOutcome& outcome, const fax::ServiceSettings& settings,
              std::int64_t durationMs);

/// The longest answer text kept.
inline constexpr std::size_t kMaxAnswerChars = 512;

}  // namespace journal
