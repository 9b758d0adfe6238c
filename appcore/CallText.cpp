/*
 * Turns a failed call's error into a clause, choosing by the error's kind and, for transport
 * trouble, by the finer transport code.
 */
#include "appcore/CallText.h"

#include "fax/ReplyExcerpt.h"

namespace app {

std::string CallProblemUtf8(const soapclient::CallError& error) {
    using soapclient::ErrorKind;
    switch (error.kind) {
        case ErrorKind::Transport:
            switch (error.transport) {
                case fax::SendError::Connect:
                    return "无法连接到网关";
                case fax::SendError::Timeout:
                    return "等待网关超时";
                case fax::SendError::ReplyTooLarge:
                    return "网关的回复过大";
                case fax::SendError::NoAnswer:
                    return "网关的回复中没有应答";
                case fax::SendError::Cancelled:
                    return "已取消";
                // These share the general wording after the inner switch. A status number is
                // reported only when HttpStatus is the outer kind.
                case fax::SendError::HttpStatus:
                case fax::SendError::None:
                case fax::SendError::Other:
                    break;
            }
            return "与网关通信时出错";
        case ErrorKind::HttpStatus:
            return "网关返回了 HTTP 状态 " + std::to_string(error.httpStatus);
        case ErrorKind::Fault:
            return "网关报告了错误：“" +
                   fax::CleanPeerText(error.faultString, {}, fax::PeerTextForm::Excerpt) + "”";
        case ErrorKind::BadAnswer:
            return "网关的回答无法读懂";
        // Both concern the request itself, not the gateway's reply, so they leave the switch for
        // the wording about the program.
        case ErrorKind::UnknownOperation:
        case ErrorKind::BadArguments:
            break;
    }
    return "程序无法发出这个请求";
}

}  // namespace app
