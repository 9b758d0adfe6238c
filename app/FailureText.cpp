#include "app/FailureText.h"

namespace app {

QString FailureSentence(fax::SendError kind) {
    switch (kind) {
        case fax::SendError::Connect:
            return QStringLiteral(
                "无法连接到传真网关，传真没有发出；请检查网络连接和网关地址后再试。");
        case fax::SendError::Timeout:
            return QStringLiteral(
                "等待传真网关超时，无法确定传真是否已经发出；请检查网络后再试，重发前最好先向网关确"
                "认。");
        case fax::SendError::HttpStatus:
            return QStringLiteral(
                "传真网关报告了错误，没有接受这份传真；请按下面的原因处理后再试，或联系网关管理员"
                "。");
        case fax::SendError::NoAnswer:
            return QStringLiteral(
                "传真网关的回复中没有应答，无法确定传真是否已经发出；请联系网关管理员确认。");
        case fax::SendError::ReplyTooLarge:
            return QStringLiteral(
                "传真网关的回复过大，无法读出应答，也无法确定传真是否已经发出；请联系网关管理员确认"
                "。");
        case fax::SendError::Cancelled:
            return NotSentText();
        case fax::SendError::None:
        case fax::SendError::Other:
            break;
    }
    return QStringLiteral("发送传真时出错，传真可能没有发出；请稍后再试。");
}

QString SendFailureText(fax::SendError kind, const std::string& reason) {
    return FailureSentence(kind) + QStringLiteral("\n\n原因：") +
           QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
}

QString NotSentText() {
    return QStringLiteral("已取消发送，传真没有发出。");
}

}  // namespace app
