#pragma once
// The demo gateway's HTTP side: one operation, answers in the gateway's form,
// one log line per request.

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>

#include "gateway-demo/FaxRequest.h"
#include "gateway-demo/Outbox.h"

namespace gateway {

class GatewayServer {
  public:
    /// Serves POST /webservice.asmx/mdFaxSend for the account, answering in
    /// the namespace and storing accepted documents in the outbox. Log lines
    /// go to `log`. All three must outlive the server.
    GatewayServer(const DemoAccount& account, std::string serviceNamespace, Outbox& outbox,
                  std::ostream& log);

    /// Binds to the address and port (0: any free port) and returns the port.
    /// Throws std::runtime_error saying where it could not listen.
    int Bind(const std::string& address, int port);

    /// Serves until Stop(); false if the server ended for another reason.
    bool Serve();

    /// Waits until Serve() has begun accepting; false if that did not happen in time.
    bool WaitUntilServing(std::chrono::milliseconds limit) const;

    /// Makes a running Serve() return; callable from any thread. A call made
    /// before Serve() has begun has no effect.
    void Stop();

  private:
    void HandleFaxSend(httplib::Response& response, const httplib::ContentReader& reader);
    void Answer(httplib::Response& response, int status, std::string_view text,
                std::string_view why);
    void Log(const httplib::Request& request, const httplib::Response& response);

    const DemoAccount& account_;
    std::string namespace_;
    Outbox& outbox_;
    std::ostream& log_;
    std::mutex logMutex_;
    httplib::Server server_;
};

}  // namespace gateway
