#pragma once
// The demo gateway's HTTP side: its operations (the fax, the account's in
// both bindings, the WSDL), answers in the gateway's form, one log line per
// request, and the serving loop that keeps slow or hostile peers from
// locking out the others.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "fax/UniqueFd.h"
#include "gateway-demo/AccountBook.h"
#include "gateway-demo/AccountService.h"
#include "gateway-demo/Connection.h"
#include "gateway-demo/FaxRequest.h"
#include "gateway-demo/Outbox.h"

namespace gateway {

class GatewayServer {
  public:
    /// Serves the gateway's operations for the account, answering in the
    /// namespace, storing accepted documents in the outbox and charging each
    /// to the book, which the account operations answer from. Log lines go
    /// to `log`. All four must outlive the server.
    GatewayServer(const DemoAccount& account, std::string serviceNamespace, Outbox& outbox,
                  AccountBook& book, std::ostream& log, ServingLimits limits = {});
    ~GatewayServer();
    GatewayServer(const GatewayServer&) = delete;
    GatewayServer& operator=(const GatewayServer&) = delete;

    /// Binds to the address and port (0: any free port) and returns the port.
    /// Throws std::runtime_error saying where it could not listen.
    int Bind(const std::string& address, int port);

    /// Serves until Stop(); returns at once if Stop() came first.
    void Serve();

    /// Waits until Serve() has begun accepting; false if that did not happen in time.
    bool WaitUntilServing(std::chrono::milliseconds limit) const;

    /// Makes Serve() return soon, closing every open connection whatever its
    /// peer does; callable from any thread, before or during Serve().
    void Stop();

  private:
    /// An operation's handler; the request passed the checks common to all.
    using Operation = void (GatewayServer::*)(const httplib::Request&, httplib::Response&,
                                              const httplib::ContentReader&);

    /// A connection whose headers are complete, waiting for a worker.
    struct Ready {
        fax::UniqueFd fd;
        std::string head;
    };
    /// A connection still sending its headers.
    struct Waiting {
        fax::UniqueFd fd;
        std::string head;
        std::string peer;
        Clock::time_point deadline;
    };

    void Route();
    /// The handler of a path: one of operations_, or HandleForm for any other
    /// operation of the form binding; nullptr for paths served by none.
    Operation Lookup(std::string_view path) const;
    httplib::Server::HandlerResponse CheckCommon(const httplib::Request& request,
                                                 httplib::Response& response);
    void HandleFaxSend(const httplib::Request& request, httplib::Response& response,
                       const httplib::ContentReader& reader);
    void HandleSoap(const httplib::Request& request, httplib::Response& response,
                    const httplib::ContentReader& reader);
    void HandleForm(const httplib::Request& request, httplib::Response& response,
                    const httplib::ContentReader& reader);
    /// The whole body, or nullopt once the answer for a body that came too
    /// slowly, ended early or went past `limit` bytes is set.
    std::optional<std::string> ReadBody(httplib::Response& response,
                                        const httplib::ContentReader& reader, std::size_t limit);
    void Send(httplib::Response& response, ServiceAnswer answer);
    void Answer(httplib::Response& response, int status, std::string_view text,
                std::string_view why);
    void Explain(httplib::Response& response, int status, std::string_view text,
                 std::string_view why);

    // The serving loop: one thread reads every connection's headers, workers
    // take connections whose headers are complete.
    /// Accepts what is pending; false when out of descriptors with none to drop.
    bool AcceptAll(std::deque<Waiting>& waiting);
    bool ReadHeaders(Waiting& connection);
    void Refuse(Waiting& connection, int status, std::string_view reason, std::string_view why);
    void WorkerLoop();
    void Handle(Ready connection);
    void WriteLog(const std::string& line);

    const DemoAccount& account_;
    std::string namespace_;
    Outbox& outbox_;
    AccountBook& book_;
    AccountService service_;
    /// The WSDL, its service at the bound address; made by Bind().
    std::string wsdl_;
    std::ostream& log_;
    ServingLimits limits_;

    /// Every path served and its handler: the one place to add an operation.
    std::map<std::string, Operation, std::less<>> operations_;

    /// Parses requests and writes answers; its own accept loop is not used.
    class HttpCore;
    std::unique_ptr<HttpCore> http_;

    fax::UniqueFd listener_;
    fax::UniqueFd wake_;  // an eventfd that interrupts the header loop
    std::atomic<bool> stopping_{false};
    std::atomic<bool> serving_{false};

    std::mutex logMutex_;
    std::mutex mutex_;  // guards the fields below
    std::condition_variable readyChanged_;
    std::deque<Ready> ready_;
    std::atomic<bool> othersWaiting_{false};  // !ready_.empty(), read without the lock
    std::set<int> active_;                    // sockets a worker is handling, shut down by Stop()
};

}  // namespace gateway
