#include "gateway-demo/GatewayServer.h"

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "fax/HttpPost.h"
#include "fax/ReplyText.h"
#include "gateway-demo/ListenAddress.h"

namespace gateway {
namespace {

// Carries the log's reason from the handler to the logger; harmless to clients.
constexpr const char* kReasonHeader = "X-Demo-Gateway-Reason";

std::string UtcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

bool IsFaxSendPath(const httplib::Request& request) {
    return request.path == fax::kFaxSendPath;
}

}  // namespace

GatewayServer::GatewayServer(const DemoAccount& account, std::string serviceNamespace,
                             Outbox& outbox, std::ostream& log)
    : account_(account), namespace_(std::move(serviceNamespace)), outbox_(outbox), log_(log) {
    // httplib checks the declared length before reading and skips an
    // oversized body, so the client still gets its answer.
    server_.set_payload_max_length(kMaxBodyBytes);
    server_.set_keep_alive_max_count(1);

    server_.set_pre_routing_handler([this](const httplib::Request& request,
                                           httplib::Response& response) {
        // Without a declared length the body would be read until the peer
        // closes, past any limit; HTTP/1.0 requires the length on a POST.
        if (request.method == "POST" && IsFaxSendPath(request) &&
            (!request.has_header("Content-Length") || request.has_header("Transfer-Encoding"))) {
            Answer(response, 411, AnswerText(AnswerCode::MalformedRequest),
                   "no Content-Length, or a Transfer-Encoding");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    const std::string pattern = "/webservice\\.asmx/mdFaxSend";
    server_.Post(pattern,
                 [this](const httplib::Request&, httplib::Response& response,
                        const httplib::ContentReader& reader) { HandleFaxSend(response, reader); });
    server_.Get(pattern, [this](const httplib::Request&, httplib::Response& response) {
        response.status = 405;
        response.set_header("Allow", "POST");
        response.set_content("mdFaxSend takes a form by POST.\n", "text/plain; charset=utf-8");
        response.set_header(kReasonHeader, "method not allowed");
    });

    server_.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& request, httplib::Response& response) {
            if (!IsFaxSendPath(request) && (response.status == 404 || response.status == 413)) {
                response.status = 404;
                response.set_content("No such operation; this gateway serves POST " +
                                         std::string(fax::kFaxSendPath) + ".\n",
                                     "text/plain; charset=utf-8");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (IsFaxSendPath(request) && response.status == 413) {
                Answer(response, 200, AnswerText(AnswerCode::BodyTooLarge), "body too large");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        }));

    server_.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        Log(request, response);
    });
}

void GatewayServer::Answer(httplib::Response& response, int status, std::string_view text,
                           std::string_view why) {
    response.status = status;
    response.set_content(AnswerBody(namespace_, text), "text/xml; charset=utf-8");
    response.set_header(kReasonHeader, std::string(why));
}

void GatewayServer::HandleFaxSend(httplib::Response& response,
                                  const httplib::ContentReader& reader) {
    std::string body;
    const bool complete = reader([&body](const char* data, std::size_t length) {
        body.append(data, length);
        return true;
    });
    if (!complete) {
        if (response.status == 413) {
            Answer(response, 200, AnswerText(AnswerCode::BodyTooLarge), "body too large");
        } else {
            Answer(response, 400, AnswerText(AnswerCode::MalformedRequest), "the body ended early");
        }
        return;
    }
    const CheckedRequest checked = CheckFaxForm(body, account_);
    if (!checked) {
        Answer(response, 200, AnswerText(checked.error().code), checked.error().message);
        return;
    }
    try {
        const std::string id = outbox_.Store(checked->document);
        Answer(response, 200, id,
               "stored " + std::to_string(checked->document.size()) + " bytes for " +
                   LogSafe(checked->mobile));
    } catch (const std::exception& error) {
        Answer(response, 200, AnswerText(AnswerCode::NotStored), error.what());
    }
}

void GatewayServer::Log(const httplib::Request& request, const httplib::Response& response) {
    std::string answer = "-";
    if (response.get_header_value("Content-Type").starts_with("text/xml")) {
        answer = fax::ExtractReplyText(response.body, namespace_);
    }
    std::string line = UtcNow() + " " + LogSafe(request.remote_addr) + " " +
                       LogSafe(request.method, 16) + " " + LogSafe(request.path) + " " +
                       std::to_string(response.status) + " answer=" + LogSafe(answer) +
                       " body=" + LogSafe(request.get_header_value("Content-Length"), 24) + " " +
                       LogSafe(response.get_header_value(kReasonHeader)) + "\n";
    const std::lock_guard lock(logMutex_);
    log_ << line << std::flush;
}

int GatewayServer::Bind(const std::string& address, int port) {
    const int bound = port == 0 ? server_.bind_to_any_port(address)
                                : (server_.bind_to_port(address, port) ? port : -1);
    if (bound <= 0) {
        throw std::runtime_error("cannot listen on " + Authority(address, port) +
                                 " (is the port in use, or the address not on this machine?)");
    }
    return bound;
}

bool GatewayServer::Serve() {
    return server_.listen_after_bind();
}

bool GatewayServer::WaitUntilServing(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!server_.is_running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void GatewayServer::Stop() {
    server_.stop();
}

}  // namespace gateway
