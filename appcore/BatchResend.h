#pragma once
// 仅重发失败的 in the journal window, for both views: which numbers of a
// batch did not get through, the checks on its document that 再次发送
// makes, and the question before the new batch goes out.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "appcore/BatchSession.h"
#include "appcore/Recipients.h"
#include "journal/Journal.h"

namespace app {

/// What the journal window asks of the window that sends.
struct JournalSends {
    /// 再次发送: the row's file to the row's number again.
    std::function<void(const journal::SendRecord& row)> resend;
    /// 仅重发失败的: starts the batch (asking what any batch asks).
    std::function<void(BatchRequest request)> resendBatch;
    /// Whether a send or a batch runs now; 仅重发失败的 waits meanwhile.
    std::function<bool()> busy;
};

/// Whether 仅重发失败的 applies to `row`: it went out as part of a batch.
bool InBatch(const journal::SendRecord& row) noexcept;

/// Whether 仅重发失败的 is offered for the chosen `row` (null: none): a
/// batch's row, while nothing is sending.
bool OfferResendFailed(const journal::SendRecord* row, const JournalSends& sends);

/// What a batch left undone, read from its rows in the journal.
struct FailedOfBatch {
    /// The batch's latest row: its document, hash and time for the checks.
    journal::SendRecord document;
    /// The numbers whose latest row in the batch was refused or failed, in
    /// the order they were sent.
    std::vector<std::string> numbers;
    /// The numbers whose latest row's outcome is unknown: left out.
    std::vector<std::string> unknown;
};

/// Reads the rows of `row`'s batch; `row` itself when it is in no batch.
journal::Result<FailedOfBatch> FindFailedOfBatch(journal::Journal& store,
                                                 const journal::SendRecord& row);

/// What the window says when none of the batch was refused or failed,
/// naming the numbers whose outcome is unknown, if any.
std::string NothingToResendText(const FailedOfBatch& failed);

/// Whether the numbers may go out again: none is told with `tell` (no); the
/// document is checked as 再次发送 checks it (gone: told, no; changed:
/// asked with `ask`, default No).
bool ConfirmResendFailed(const FailedOfBatch& failed,
                         const std::function<void(const std::string& text)>& tell,
                         const std::function<bool(const std::string& question)>& ask);

/// The question before the new batch: the document, the numbers, those left
/// out as unknown, and the balance as read (or why it could not be).
std::string ResendFailedQuestion(const FailedOfBatch& failed, const BalanceRead& balance);
/// The question's default answer: yes only when the balance was read.
bool ResendFailedDefault(const BalanceRead& balance) noexcept;

/// The new batch: the document's path as recorded (UTF-8) and the numbers.
BatchRequest ResendFailedRequest(const FailedOfBatch& failed);

/// After the question: on a yes, starts the new batch through `sends`
/// unless a send started meanwhile, which keeps its turn. The status line's
/// text for that case, else empty.
std::string StartResendFailed(const FailedOfBatch& failed, bool yes, const JournalSends& sends);

}  // namespace app
