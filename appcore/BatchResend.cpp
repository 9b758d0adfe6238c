/*
 * Finds the numbers of a batch whose latest outcome is refused or failed, and sends the document
 * to those again. FindFailedOfBatch reads the journal into a FailedOfBatch, and the later steps
 * work from that snapshot: ConfirmResendFailed checks it, ResendFailedQuestion words the question,
 * and StartResendFailed acts on the answer. Numbers with an unknown outcome are kept apart
 * throughout: they are named to the user but never sent to.
 */
#include "appcore/BatchResend.h"

#include <algorithm>
#include <utility>

#include "appcore/JournalModel.h"

namespace app {
namespace {

std::string Joined(const std::vector<std::string>& numbers) {
    std::string text;
    for (const std::string& number : numbers) {
        text += (text.empty() ? "" : "、") + number;
    }
    return text;
}

// Said wherever numbers were left out for an unknown outcome.
std::string UnknownLeftOutText(const std::vector<std::string>& unknown) {
    // The empty result lets callers leave out the paragraph and the blank line before it.
    if (unknown.empty()) {
        return {};
    }
    return "结果未知的号码不在其中，因为网关可能已经收到：" + Joined(unknown) +
           "。请先按“刷新”查看状态报告，确实没有发出的，再选中那一行按“再次发送”。";
}

}  // namespace

bool InBatch(const journal::SendRecord& row) noexcept {
    return !row.intent.batchId.empty();
}

bool OfferResendFailed(const journal::SendRecord* row, const JournalSends& sends) {
    // Without a `resendBatch` callback there is nothing to offer; a missing `busy` callback counts
    // as idle.
    return row != nullptr && InBatch(*row) && sends.resendBatch && !(sends.busy && sends.busy());
}

journal::Result<FailedOfBatch> FindFailedOfBatch(journal::Journal& store,
                                                 const journal::SendRecord& row) {
    FailedOfBatch failed;
    failed.document = row;
    // A row outside a batch gives empty lists, not an error. Listing with its empty batch id would
    // not select a batch.
    if (!InBatch(row)) {
        return failed;
    }
    journal::ListFilter filter;
    filter.batchId = row.intent.batchId;
    auto rows = store.List(filter);
    if (!rows) {
        return fax::Unexpected(rows.error());
    }
    if (!rows->empty()) {
        failed.document = rows->front();  // newest first
    }
    // Oldest first: each number keeps its place and its latest outcome.
    std::vector<std::pair<std::string, journal::Outcome>> latest;
    // Later rows overwrite earlier ones. If A was refused, B failed and a newer row has A as sent,
    // A keeps first place with its new outcome, and only B is returned.
    for (auto at = rows->rbegin(); at != rows->rend(); ++at) {
        const std::string& number = at->intent.destination;
        const auto known = std::find_if(latest.begin(), latest.end(),
                                        [&](const auto& seen) { return seen.first == number; });
        if (known == latest.end()) {
            latest.emplace_back(number, at->end.outcome);
        } else {
            known->second = at->end.outcome;
        }
    }
    for (const auto& [number, outcome] : latest) {
        if (outcome == journal::Outcome::Refused || outcome == journal::Outcome::Failed) {
            failed.numbers.push_back(number);
        } else if (outcome == journal::Outcome::Unknown) {
            // The program stopped mid-send or could not write the end: the
            // gateway may have the fax, and a second one would be charged.
            failed.unknown.push_back(number);
        }
    }
    return failed;
}

std::string NothingToResendText(const FailedOfBatch& failed) {
    std::string text = "这一批中没有被拒绝或发送失败的号码，不需要重发。";
    if (const std::string unknown = UnknownLeftOutText(failed.unknown); !unknown.empty()) {
        text += "\n\n" + unknown;
    }
    return text;
}

bool ConfirmResendFailed(const FailedOfBatch& failed,
                         const std::function<void(const std::string& text)>& tell,
                         const std::function<bool(const std::string& question)>& ask) {
    // Handled first, so that ConfirmResend is never asked about an empty list of numbers.
    if (failed.numbers.empty()) {
        tell(NothingToResendText(failed));
        return false;
    }
    // 再次发送's own check and words, with the numbers this send goes to.
    journal::SendRecord document = failed.document;
    // Changed on a copy, since the joined text is for display and `failed` still holds the
    // separate numbers for the request.
    document.intent.destination = Joined(failed.numbers);
    return ConfirmResend(document, tell, ask);
}

std::string ResendFailedQuestion(const FailedOfBatch& failed, const BalanceRead& balance) {
    RecipientsModel recipients;
    recipients.AddPicked(failed.numbers);
    recipients.SetBalance(balance);
    std::string text = "“" + failed.document.intent.documentName + "”将重发给这一批中没有发成的 " +
                       std::to_string(failed.numbers.size()) + " 个号码：" +
                       Joined(failed.numbers) + "。";
    if (const std::string unknown = UnknownLeftOutText(failed.unknown); !unknown.empty()) {
        text += "\n\n" + unknown;
    }
    // When the model has a question of its own, that one ends the text; otherwise the balance and
    // the plain question do, so the user is asked just once.
    if (const std::optional<std::string> anyway = recipients.SendAnywayQuestion()) {
        return text + "\n\n" + *anyway;
    }
    return text + "\n\n" + recipients.BalanceText() + "。\n\n现在发送吗？";
}

bool ResendFailedDefault(const BalanceRead& balance) noexcept {
    // Only whether a balance was read counts, not its amount, so a low balance also gives true.
    return balance.has_value();
}

BatchRequest ResendFailedRequest(const FailedOfBatch& failed) {
    // Only `numbers` goes into the request, which keeps the unknown ones out of the send.
    return {failed.document.intent.documentPath, failed.document.intent.documentPath,
            failed.numbers};
}

// A text returned is a message for the user. An empty one means that the send was handed over, or
// that the answer was no or no callback is set.
std::string StartResendFailed(const FailedOfBatch& failed, bool yes, const JournalSends& sends) {
    if (!yes || !sends.resendBatch) {
        return {};
    }
    // Asked again here because another send may have begun since the command was offered.
    if (sends.busy && sends.busy()) {
        return "另一份传真正在发送。请等它结束后再按“仅重发失败的”。";
    }
    sends.resendBatch(ResendFailedRequest(failed));
    return {};
}

}  // namespace app
