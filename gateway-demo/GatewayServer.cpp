/*
 * Serves the gateway over HTTP with one polling thread and a pool of workers. Serve() accepts
 * connections and gathers their headers; once these are complete, the connection passes through
 * the mutex-guarded ready_ queue to a worker, which runs cpp-httplib on it. CheckCommon() then
 * refuses what it can before the body is read, and the handler for the path reads the body and
 * answers. A thread-local note carries the parts of the log line back to the worker. Bind() must
 * come before Serve(), and Stop(), called from another thread, ends both kinds of loop.
 */
#include "gateway-demo/GatewayServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fax/HttpPost.h"
#include "fax/ReplyText.h"
#include "gateway-demo/ListenAddress.h"

namespace gateway {
namespace {

constexpr const char* kTextPlain = "text/plain; charset=utf-8";

// What the worker thread knows about the request it handles: the reason for
// the log line (never sent to the client) and the line once composed.
struct RequestNote {
    ConnectionStream* stream = nullptr;
    std::string reason;
    std::string storedId;
    std::string answer;  // the answer's text when the body is not the fax's answer form
    std::string line;
};
// Points at a local of Handle() while this thread processes a request and is null otherwise, so
// code that may run outside a request tests it first. Being thread-local, it needs no lock.
thread_local RequestNote* tNote = nullptr;

std::string UtcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // gmtime_r() fills this local struct, where gmtime() would share one buffer between the
    // workers and the polling thread.
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// RFC 9110's 1*DIGIT, nothing else: no sign, no spaces, no trailing bytes.
// ?WSDL, in any case, as ASP.NET takes it.
bool AsksForWsdl(const httplib::Request& request) {
    for (const auto& [name, value] : request.params) {
        // The length test comes first because std::equal() reads as many characters from the
        // second range as the first one has. The parameter's value is ignored, so "?wsdl" and
        // "?WSDL=1" both match.
        if (name.size() == 4 && std::equal(name.begin(), name.end(), "wsdl", [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            })) {
            return true;
        }
    }
    return false;
}

bool IsDecimal(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string Seconds(std::chrono::milliseconds time) {
    return std::to_string(time.count() / 1000) + " s";
}

}  // namespace

/// cpp-httplib's request parser and answer writer, driven one connection at a
/// time by our workers: its own accept loop has no deadline for headers.
class GatewayServer::HttpCore : public httplib::Server {
  public:
    // The `true` tells cpp-httplib to close after this answer, so a connection carries a single
    // request. process_request() is protected in the library, which is why this class derives from
    // it.
    void Process(httplib::Stream& stream) {
        bool closed = false;
        process_request(stream, true, closed, [](httplib::Request&) {});
    }
};

GatewayServer::GatewayServer(const DemoAccount& account, std::string serviceNamespace,
                             Outbox& outbox, AccountBook& book, std::ostream& log,
                             ServingLimits limits)
    : account_(account),
      namespace_(std::move(serviceNamespace)),
      outbox_(outbox),
      book_(book),
      service_(account, namespace_, book),
      log_(log),
      limits_(limits),
      http_(std::make_unique<HttpCore>()),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Stop() writes to this eventfd to wake Serve() out of poll(); without it a stop could go
    // unnoticed until the poll timed out.
    if (!wake_) {
        throw std::runtime_error("cannot make an eventfd");
    }
    Route();
    http_->set_payload_max_length(kMaxBodyBytes);
    // cpp-httplib runs this handler before it reads the body, so a request refused in
    // CheckCommon() costs no body transfer to a handler.
    http_->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            return CheckCommon(request, response);
        });
    // CheckCommon let only known paths through.
    http_->Post(".*", [this](const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& reader) {
        (this->*Lookup(request.path))(request, response, reader);
    });
    // Runs on the worker's thread once the library has tried to send the answer. It just composes
    // the line; Handle() writes it later, so that it can still add that the answer was not
    // delivered.
    http_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        if (tNote == nullptr) {
            return;
        }
        std::string answer = "-";
        // Send() has noted the answer text of an account call. For a fax answer the text is taken
        // back out of the XML body, and plain-text explanations are logged as "-".
        if (!tNote->answer.empty()) {
            answer = tNote->answer;
        } else if (response.get_header_value("Content-Type").starts_with("text/xml")) {
            answer = fax::ExtractReplyText(response.body, namespace_);
        }
        tNote->line = UtcNow() + " " + LogSafe(request.remote_addr) + " " +
                      LogSafe(request.method, 16) + " " + LogSafe(request.path) + " " +
                      std::to_string(response.status) + " answer=" + LogSafe(answer) +
                      " body=" + LogSafe(request.get_header_value("Content-Length"), 24) + " " +
                      LogSafe(tNote->reason);
    });
}

GatewayServer::~GatewayServer() = default;

// Fills the path table that Lookup() searches. The form operations come from AccountService's own
// list, so a name added there gets its path here, and appears in the 404 text, without a change in
// this class.
void GatewayServer::Route() {
    operations_.emplace(std::string(fax::kFaxSendPath), &GatewayServer::HandleFaxSend);
    operations_.emplace(std::string(kSoapPath), &GatewayServer::HandleSoap);
    for (const std::string_view name : AccountService::Operations()) {
        operations_.emplace(std::string(kFormPathPrefix) + std::string(name),
                            &GatewayServer::HandleForm);
    }
}

GatewayServer::Operation GatewayServer::Lookup(std::string_view path) const {
    if (const auto found = operations_.find(path); found != operations_.end()) {
        return found->second;
    }
    // Any other name under the form prefix is answered as ASP.NET answers
    // a method it does not have.
    if (path.starts_with(kFormPathPrefix) &&
        path.find('/', kFormPathPrefix.size()) == std::string_view::npos) {
        // HandleForm() passes the unknown name on to service_.Form(), which supplies the answer. A
        // name with a further "/" does not get here and ends as a 404.
        return &GatewayServer::HandleForm;
    }
    return nullptr;
}

httplib::Server::HandlerResponse GatewayServer::CheckCommon(const httplib::Request& request,
                                                            httplib::Response& response) {
    using Handled = httplib::Server::HandlerResponse;
    // Must precede the method check below, which refuses a GET on this path. A GET without the
    // wsdl parameter falls through to that 405.
    if (request.path == kSoapPath && request.method == "GET" && AsksForWsdl(request)) {
        Send(response, {200, "text/xml; charset=utf-8", wsdl_, "WSDL", "-"});
        return Handled::Handled;
    }
    // Everything after this test may rely on a known path. The POST handler calls the result of
    // Lookup() without testing it for null.
    if (Lookup(request.path) == nullptr) {
        std::string paths;
        for (const auto& [path, handler] : operations_) {
            paths += (paths.empty() ? "" : ", ") + path;
        }
        Explain(response, 404, "No such operation; this gateway serves POST " + paths + ".\n",
                "no such operation");
        return Handled::Handled;
    }
    if (request.method != "POST") {
        response.set_header("Allow", "POST");
        const std::string name = request.path.substr(request.path.rfind('/') + 1);
        Explain(response, 405,
                request.path == kSoapPath
                    ? name + " takes SOAP requests by POST; GET " + name + "?WSDL describes them.\n"
                    : name + " takes a form by POST.\n",
                "method not allowed");
        return Handled::Handled;
    }
    // Without a declared length the body would be read until the peer
    // closes, past any limit; HTTP/1.0 requires the length on a POST.
    const std::size_t lengths = request.get_header_value_count("Content-Length");
    // Transfer-Encoding is refused even beside a Content-Length, because the size checks below
    // trust the declared length alone.
    if (lengths == 0 || request.has_header("Transfer-Encoding")) {
        Answer(response, 411, AnswerText(AnswerCode::MalformedRequest),
               "no Content-Length, or a Transfer-Encoding");
        return Handled::Handled;
    }
    // cpp-httplib reads "143abc" and "+143" as 143 and takes the first of
    // two lengths; a request that frames its body ambiguously is refused.
    const std::string length = request.get_header_value("Content-Length");
    if (lengths > 1 || !IsDecimal(length)) {
        Answer(response, 400, AnswerText(AnswerCode::MalformedRequest),
               "Content-Length given more than once or not a decimal number");
        return Handled::Handled;
    }
    // cpp-httplib would unpack the body after checking the packed length
    // against the limit; the client never packs, so nothing packed is taken.
    if (request.has_header("Content-Encoding")) {
        Answer(response, 415, AnswerText(AnswerCode::MalformedRequest),
               "Content-Encoding " + request.get_header_value("Content-Encoding") +
                   " (bodies are taken unpacked only)");
        return Handled::Handled;
    }
    // Ten or more digits count as too large without being converted. Nine digits are at most
    // 999,999,999, which fits an unsigned long, so std::stoul() cannot throw here or in the
    // account check below. IsDecimal() has already ruled out an empty or non-numeric value.
    if (length.size() > 9 || std::stoul(length) > kMaxBodyBytes) {
        Answer(response, 200, AnswerText(AnswerCode::BodyTooLarge), "body too large");
        return Handled::Handled;
    }
    // An account call is refused before a byte of its body is read.
    if (request.path != fax::kFaxSendPath && std::stoul(length) > kMaxAccountBodyBytes) {
        Send(response, AccountService::TooLarge(request.path == kSoapPath));
        return Handled::Handled;
    }
    return Handled::Unhandled;
}

// Answers in the fax service's XML form, with a fax id or a negative code as its text. `why` goes
// to the log line and not to the client.
void GatewayServer::Answer(httplib::Response& response, int status, std::string_view text,
                           std::string_view why) {
    response.status = status;
    response.set_content(AnswerBody(namespace_, text), "text/xml; charset=utf-8");
    if (tNote != nullptr) {
        tNote->reason = why;
    }
}

void GatewayServer::Explain(httplib::Response& response, int status, std::string_view text,
                            std::string_view why) {
    response.status = status;
    response.set_content(std::string(text), kTextPlain);
    if (tNote != nullptr) {
        tNote->reason = why;
    }
}

// An empty result means that the response has been filled in already, so a caller just returns and
// must not answer again.
std::optional<std::string> GatewayServer::ReadBody(httplib::Response& response,
                                                   const httplib::ContentReader& reader,
                                                   std::size_t limit) {
    std::string body;
    bool tooLarge = false;
    const bool complete = reader([&](const char* data, std::size_t length) {
        // Whatever was declared, reading stops at the limit.
        tooLarge = length > limit - body.size();
        // The subtraction cannot wrap, as body never grows past limit. With a limit of 100 and 90
        // bytes held, a chunk of 10 is taken, while one of 11 is dropped whole and the false
        // returned below stops the reader.
        if (!tooLarge) {
            body.append(data, length);
        }
        return !tooLarge;
    });
    // Tested before `complete`, because stopping the reader makes that false as well and the
    // request would be answered as a body that ended early.
    if (tooLarge) {
        Answer(response, 200, AnswerText(AnswerCode::BodyTooLarge), "body too large");
        return std::nullopt;
    }
    if (!complete) {
        if (tNote != nullptr && tNote->stream->ReadTimedOut()) {
            Answer(response, 408, AnswerText(AnswerCode::MalformedRequest),
                   "the body came too slowly");
        } else {
            Answer(response, 400, AnswerText(AnswerCode::MalformedRequest), "the body ended early");
        }
        return std::nullopt;
    }
    return body;
}

void GatewayServer::Send(httplib::Response& response, ServiceAnswer answer) {
    response.status = answer.status;
    response.set_content(std::move(answer.body), answer.contentType);
    if (tNote != nullptr) {
        tNote->reason = std::move(answer.why);
        tNote->answer = std::move(answer.answer);
    }
}

void GatewayServer::HandleSoap(const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& reader) {
    if (const std::optional<std::string> body = ReadBody(response, reader, kMaxAccountBodyBytes)) {
        Send(response, service_.Soap(request.get_header_value("SOAPAction"), *body));
    }
}

void GatewayServer::HandleForm(const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& reader) {
    if (const std::optional<std::string> body = ReadBody(response, reader, kMaxAccountBodyBytes)) {
        Send(response,
             service_.Form(std::string_view(request.path).substr(kFormPathPrefix.size()), *body));
    }
}

void GatewayServer::HandleFaxSend(const httplib::Request&, httplib::Response& response,
                                  const httplib::ContentReader& reader) {
    const std::optional<std::string> body = ReadBody(response, reader, kMaxBodyBytes);
    if (!body) {
        return;
    }
    const CheckedRequest checked = CheckFaxForm(*body, account_);
    if (!checked) {
        // A refused fax still gets HTTP status 200; the negative code in the body tells the client
        // what was wrong.
        Answer(response, 200, AnswerText(checked.error().code), checked.error().message);
        return;
    }
    try {
        const std::string id = outbox_.Store(checked->document);
        book_.Charge(id, checked->mobile);
        Answer(response, 200, id,
               "stored " + std::to_string(checked->document.size()) + " bytes for " +
                   LogSafe(checked->mobile));
        // Lets Handle() say in the log that the document was stored if sending the answer then
        // fails. It is set after both Store() and Charge() have succeeded.
        if (tNote != nullptr) {
            tNote->storedId = id;
        }
    } catch (const std::exception& error) {
        // The reason names the outbox's path: it goes to the log only.
        Answer(response, 200, AnswerText(AnswerCode::NotStored), error.what());
    }
}

int GatewayServer::Bind(const std::string& address, int port) {
    Listener listener = OpenListener(address, port);
    listener_ = std::move(listener.fd);
    // Built after the socket is bound, because with port 0 the port in the service address is not
    // known before. Serve() starts the workers later, so they read wsdl_ without a lock.
    wsdl_ = service_.Wsdl("http://" + Authority(address, listener.port) + std::string(kSoapPath));
    return listener.port;
}

void GatewayServer::Serve() {
    if (!listener_) {
        throw std::logic_error("Serve() before Bind()");
    }
    // A jthread joins in its destructor, so leaving Serve() waits for the workers. They end once
    // stopping_ is set and readyChanged_ is signalled, which is why both happen at the end of this
    // function.
    std::vector<std::jthread> workers;
    workers.reserve(limits_.workers);
    for (std::size_t i = 0; i < limits_.workers; ++i) {
        workers.emplace_back([this] { WorkerLoop(); });
    }
    serving_ = true;

    // Connections still sending headers, oldest first: all share one header
    // time, so the front always has the nearest deadline.
    std::deque<Waiting> waiting;
    std::vector<pollfd> polled;
    Clock::time_point acceptPausedUntil{};
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        const bool accepting = now >= acceptPausedUntil;
        // Slot 0 is the wake-up eventfd, slot 1 the listener, and slot i + 2 belongs to
        // waiting[i]. poll() skips a negative descriptor, so -1 pauses accepting without shifting
        // the other slots.
        polled.assign({{wake_.Get(), POLLIN, 0}, {accepting ? listener_.Get() : -1, POLLIN, 0}});
        for (const Waiting& connection : waiting) {
            polled.push_back({connection.fd.Get(), POLLIN, 0});
        }
        Clock::time_point next =
            waiting.empty() ? now + std::chrono::seconds(60) : waiting.front().deadline;
        if (!accepting) {
            next = std::min(next, acceptPausedUntil);
        }
        // Rounded up so that poll() does not return just short of the deadline and loop with a
        // zero timeout. The wait ends at the front connection's deadline, at the end of an accept
        // pause or, with nothing waiting, after 60 s.
        const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
        if (::poll(polled.data(), polled.size(),
                   static_cast<int>(std::max<long long>(timeout, 0))) < 0 &&
            errno != EINTR) {
            break;
        }
        if (stopping_) {
            break;
        }
        // Reading resets the eventfd's counter. Left unread, it would stay ready and make each
        // later poll() return at once.
        if (polled[0].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t ignored = ::read(wake_.Get(), &count, sizeof count);
        }
        // The slots still match because nothing is added to or removed from `waiting` between
        // building `polled` and this loop. ReadHeaders() takes a finished connection's descriptor
        // away but leaves its entry in place.
        for (std::size_t i = 0; i < waiting.size() && i + 2 < polled.size(); ++i) {
            if (polled[i + 2].revents != 0) {
                ReadHeaders(waiting[i]);
            }
        }
        const Clock::time_point after = Clock::now();
        for (Waiting& connection : waiting) {
            // Connections that ReadHeaders() has just handed over or closed have no descriptor
            // left and are passed over. The clock is read again after the reads, so headers
            // completed in this round are not timed out.
            if (connection.fd && after >= connection.deadline) {
                Refuse(connection, 408, "Request Timeout",
                       "headers not complete within " + Seconds(limits_.headerTime));
            }
        }
        std::erase_if(waiting, [](const Waiting& connection) { return !connection.fd; });
        // Accepting comes last because it pushes to and pops from `waiting`, which would break the
        // match with `polled` above. New connections get their first read in the next round.
        if (accepting && polled[1].revents != 0 && !AcceptAll(waiting)) {
            // Out of descriptors with none to drop: try again shortly
            // instead of spinning.
            acceptPausedUntil = Clock::now() + std::chrono::milliseconds(100);
        }
    }

    waiting.clear();
    {
        const std::lock_guard lock(mutex_);
        // The loop can also end on a poll() failure, with stopping_ still false, so it is set here
        // for the workers' sake. Doing so under the mutex means no worker can miss the
        // notification between testing its condition and going to sleep. Clearing ready_ closes
        // connections that no worker has picked up.
        stopping_ = true;
        ready_.clear();
    }
    readyChanged_.notify_all();
    // The workers are joined here; Stop() has shut their sockets down.
}

// Returns false just when descriptors have run out and no waiting connection can be dropped to
// free one; the caller then pauses accepting. Otherwise it returns true, also when the batch is
// full: the listener stays readable and the next round goes on.
bool GatewayServer::AcceptAll(std::deque<Waiting>& waiting) {
    // A bounded batch, so a flood of connects cannot starve the reads.
    for (int batch = 0; batch < 256; ++batch) {
        const int fd = ::accept4(listener_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            // The pending connection stays in the backlog when accept4() fails this way. Refuse()
            // closes the oldest waiting socket, which frees a descriptor for the next try.
            if (errno == EMFILE || errno == ENFILE) {
                if (waiting.empty()) {
                    return false;
                }
                // Out of descriptors: the longest-waiting connection goes,
                // so a flood of idle connections cannot lock new ones out.
                Refuse(waiting.front(), 503, "Service Unavailable",
                       "dropped while sending headers: out of file descriptors");
                waiting.pop_front();
                continue;
            }
            return true;  // EAGAIN: none left
        }
        if (waiting.size() >= limits_.waitingConnections) {
            Refuse(waiting.front(), 503, "Service Unavailable",
                   "dropped while sending headers: too many connections waiting");
            waiting.pop_front();
        }
        // A braced list is evaluated from left to right, so the UniqueFd owns the descriptor
        // before PeerAddress() builds its string and could throw.
        Waiting connection{
            fax::UniqueFd(fd), {}, PeerAddress(fd), Clock::now() + limits_.headerTime};
        waiting.push_back(std::move(connection));
    }
    return true;
}

// Reads until the socket has no more to give. It returns true when the connection is finished with
// here, whether queued, refused or closed, and its fd is then empty; false means that more header
// bytes are awaited. Serve() goes by the empty fd and not by the result.
bool GatewayServer::ReadHeaders(Waiting& connection) {
    char buffer[4096];
    for (;;) {
        // Allows one byte above the limit so that an overlong header can be noticed. With the
        // default 65,536 and a head of just that size, room is 1, and the next byte brings the 431
        // below. Room never reaches 0, for which recv() would return 0 and look like a closed
        // peer.
        const std::size_t room = limits_.headerBytes + 1 - connection.head.size();
        const ssize_t got = ::recv(connection.fd.Get(), buffer, std::min(sizeof buffer, room), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && errno == EAGAIN) {
            return false;
        }
        if (got <= 0) {
            connection.fd.Reset();  // gone before its headers were complete
            return true;
        }
        const std::size_t from = connection.head.size();
        connection.head.append(buffer, static_cast<std::size_t>(got));
        if (HeadersEnd(connection.head, from) != 0) {
            {
                const std::lock_guard lock(mutex_);
                // The head may already hold the start of the body. Those bytes travel with it, and
                // ConnectionStream hands them to the parser before it reads from the socket.
                ready_.push_back({std::move(connection.fd), std::move(connection.head)});
                othersWaiting_ = true;
            }
            readyChanged_.notify_one();
            return true;
        }
        if (connection.head.size() > limits_.headerBytes) {
            Refuse(connection, 431, "Request Header Fields Too Large",
                   "headers longer than " + std::to_string(limits_.headerBytes) + " bytes");
            return true;
        }
    }
}

// Writes the answer by hand, since cpp-httplib has not seen this connection yet. It closes the
// socket but leaves the entry in `waiting`, so the caller has to remove it.
void GatewayServer::Refuse(Waiting& connection, int status, std::string_view reason,
                           std::string_view why) {
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                               "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    // Best effort: a peer that does not read is not waited for.
    [[maybe_unused]] const ssize_t ignored =
        ::send(connection.fd.Get(), answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    connection.fd.Reset();
    WriteLog(UtcNow() + " " + LogSafe(connection.peer) + " - - " + std::to_string(status) +
             " answer=- body=- " + std::string(why) + "\n");
}

void GatewayServer::WorkerLoop() {
    for (;;) {
        Ready connection;
        {
            std::unique_lock lock(mutex_);
            readyChanged_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
            // Stopping wins over queued work: connections still in ready_ are left for Serve() to
            // close.
            if (stopping_) {
                return;
            }
            connection = std::move(ready_.front());
            ready_.pop_front();
            othersWaiting_ = !ready_.empty();
            // Entered under the same lock as the stopping_ test. Stop() sets stopping_ before it
            // takes the mutex, so either this worker saw the flag and returned, or Stop() finds
            // the descriptor in active_ and shuts it down. Inserting after the unlock would open a
            // gap in which a connection escapes both.
            active_.insert(connection.fd.Get());
        }
        Handle(std::move(connection));
    }
}

void GatewayServer::Handle(Ready connection) {
    const int fd = connection.fd.Get();
    ConnectionStream stream(fd, std::move(connection.head), limits_, othersWaiting_);
    // The handlers and the logger reach this local through tNote while Process() runs. The pointer
    // is reset afterwards so that it cannot outlive the note.
    RequestNote note{&stream, {}, {}, {}, {}};
    tNote = &note;
    try {
        http_->Process(stream);
    } catch (const std::exception& error) {
        note.line += " (failed: " + std::string(error.what()) + ")";
    }
    tNote = nullptr;
    // The line stays empty if the logger never ran and nothing was thrown; there is then nothing
    // to write.
    if (!note.line.empty()) {
        if (stream.WriteFailed()) {
            note.line += note.storedId.empty()
                             ? "; the answer could not be sent"
                             : "; stored as " + note.storedId +
                                   " but the answer could not be sent (the client is gone; "
                                   "a retry would store it again)";
        }
        WriteLog(note.line + "\n");
    }
    // Draining can take drainTime or longer, and Serve() waits for the workers, so it is skipped
    // during a stop.
    if (!stopping_) {
        stream.Finish();
    }
    const std::lock_guard lock(mutex_);
    active_.erase(fd);
    // `connection.fd` closes as this returns, after leaving `active_`, so
    // Stop() never shuts down a descriptor number that was reused.
}

void GatewayServer::WriteLog(const std::string& line) {
    // Workers and the polling thread share the stream; the lock keeps their lines from mixing. The
    // flush puts a line out before the next one starts.
    const std::lock_guard lock(logMutex_);
    log_ << line << std::flush;
}

// Meant for a thread other than the one in Serve(), which sets serving_ after starting the
// workers. Clients may connect even before that, as Bind() has the socket listening and the
// backlog holds them.
bool GatewayServer::WaitUntilServing(std::chrono::milliseconds limit) const {
    const auto deadline = Clock::now() + limit;
    while (!serving_) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void GatewayServer::Stop() {
    // Set before the mutex is taken, which the workers' check relies on. By the time the lock is
    // released, a worker has either seen the flag or is waiting for the notification below.
    stopping_ = true;
    {
        const std::lock_guard lock(mutex_);
        // Shuts the sockets down without closing them, because their workers still own the
        // descriptors. A worker blocked in poll() wakes up, its reads and writes fail or end, and
        // Handle() closes the socket as usual.
        for (const int fd : active_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    readyChanged_.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_.Get(), &one, sizeof one);
}

}  // namespace gateway
