/*
 * Turns one reading of a running send into the lines and button state of its progress dialog.
 * ProgressTextFor takes the status and note from the phase, and the byte line from
 * ProgressBytesUtf8, which groups its digits through Grouped. Nothing is kept between calls, so
 * equal figures give equal texts.
 */
#include "appcore/ProgressText.h"

#include "fax/SendDocument.h"

namespace app {
namespace {

// Thousands grouped with commas whatever the user's locale, as the Chinese
// texts around the numbers expect.
std::string Grouped(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
        // at i = 1 and i = 4, giving 1,234,567. Without i > 0, 123456 would start with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace

std::string SendingUtf8() {
    return "正在发送传真…";
}

std::string WaitingForAnswerUtf8() {
    return "传真已全部发出，正在等待网关的应答…";
}

std::string NoCancelAfterUploadUtf8() {
    return "网关可能已经收到了这份传真，因此不能再取消；发送将在收到应答或超时后结束。";
}

std::string CancellingUtf8() {
    return "正在取消发送…";
}

std::string ClosingAfterSendUtf8() {
    return "窗口将在发送结束后关闭。";
}

std::string CancelButtonUtf8() {
    return "取消";
}

std::string ProgressBytesUtf8(std::uint64_t sent, std::uint64_t total) {
    return "已发送 " + Grouped(sent) + " / " + Grouped(total) + " 字节（" +
           std::to_string(fax::ProgressPercent(sent, total)) + "%）";
}

ProgressText ProgressTextFor(const SendProgress& progress) {
    ProgressText text;
    if (progress.known) {
        text.bytes = ProgressBytesUtf8(progress.sent, progress.total);
        text.percent = fax::ProgressPercent(progress.sent, progress.total);
    }
    switch (progress.phase) {
        case SendPhase::Uploading:
            text.status = SendingUtf8();
            break;
        case SendPhase::WaitingForAnswer:
            text.status = WaitingForAnswerUtf8();
            text.note = NoCancelAfterUploadUtf8();
            break;
        case SendPhase::Cancelling:
            text.status = CancellingUtf8();
            break;
    }
    if (progress.closing) {
        // Appended, because the waiting phase has already put its reason here; the line break is
        // only needed then.
        text.note += text.note.empty() ? ClosingAfterSendUtf8() : "\n" + ClosingAfterSendUtf8();
    }
    text.cancelShown = progress.phase == SendPhase::Uploading && !progress.closing;
    return text;
}

}  // namespace app
