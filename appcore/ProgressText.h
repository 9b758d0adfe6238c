#pragma once
// What a send's progress dialog shows, in the window's language (Chinese),
// from the job's figures: every view draws exactly these.

#include <cstdint>
#include <string>

#include "appcore/SendJob.h"

namespace app {

/// The dialog's lines and state for one SendProgress.
struct ProgressText {
    /// The first line: sending, waiting for the answer, or cancelling.
    std::string status;
    /// "已发送 SENT / TOTAL 字节（P%）"; empty until figures are known.
    std::string bytes;
    /// Why Cancel is gone once wholly sent, and that the window closes after
    /// the send; empty when neither applies.
    std::string note;
    /// The bar's whole percentage, 0-100.
    int percent = 0;
    /// Whether the Cancel button is offered.
    bool cancelShown = true;
};

/// The dialog's texts for `progress`.
ProgressText ProgressTextFor(const SendProgress& progress);

/// "已发送 SENT / TOTAL 字节（P%）": the numbers grouped in threes with
/// commas, P as fax::ProgressPercent gives it.
std::string ProgressBytesUtf8(std::uint64_t sent, std::uint64_t total);

/// The dialog's fixed texts.
std::string SendingUtf8();
std::string WaitingForAnswerUtf8();
std::string NoCancelAfterUploadUtf8();
std::string CancellingUtf8();
std::string ClosingAfterSendUtf8();
/// The Cancel button's text.
std::string CancelButtonUtf8();

}  // namespace app
