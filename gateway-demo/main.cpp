// fax-gateway-demo: a local stand-in for the fax gateway, on loopback only.

#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "fax/ServiceSettings.h"
#include "gateway-demo/FaxRequest.h"
#include "gateway-demo/GatewayServer.h"
#include "gateway-demo/ListenAddress.h"
#include "gateway-demo/Outbox.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kName = "fax-gateway-demo";

int Fail(int status, const std::string& why) {
    std::cerr << kName << ": " << why << '\n';
    return status;
}

// Blocks the stop signals in every thread made from here on, so that only
// the main thread's sigwait sees them.
sigset_t BlockStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);  // the server thread's "I ended"
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return set;
}

int Run(int argc, char** argv) {
    CLI::App app{
        "A local stand-in for the fax gateway: serves mdFaxSend on loopback for one "
        "demo account and stores the documents it receives.",
        kName};
    std::string settingsPath;
    std::string address = "127.0.0.1";
    int port = 8060;
    std::string outboxPath = "outbox";
    app.add_option("--settings", settingsPath,
                   "settings file naming the demo account (AccountSerial, AccountPassword, "
                   "ServiceNamespace); the client may share it")
        ->option_text("FILE")
        ->required();
    app.add_option("--listen", address, "loopback address to listen on (127.0.0.0/8 or ::1)")
        ->option_text("ADDRESS")
        ->capture_default_str();
    app.add_option("--port", port, "TCP port; 0 picks a free one")
        ->option_text("N")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--outbox", outboxPath, "folder for received documents")
        ->option_text("DIR")
        ->capture_default_str();
    app.set_version_flag("--version", std::string(kName) + " " + FAXCLIENT_VERSION);
    app.footer(
        "Prints \"listening on ADDRESS:PORT\" on standard output once it serves, and one "
        "line per request on standard error. Ctrl-C stops it.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error);
        }
        return Fail(2, std::string(error.what()) + " (see " + kName + " --help)");
    }
    if (const std::string why = gateway::CheckListenAddress(address); !why.empty()) {
        return Fail(2, why);
    }

    std::string serviceNamespace;
    std::unique_ptr<gateway::DemoAccount> account;
    try {
        fax::ServiceSettings settings = fax::LoadServiceSettings(settingsPath);
        serviceNamespace = settings.ServiceNamespace;
        account = std::make_unique<gateway::DemoAccount>(
            std::string(settings.AccountSerial.Reveal()), settings.AccountPassword.Reveal());
    } catch (const std::exception& error) {
        return Fail(2, error.what());
    }

    const sigset_t stopSignals = BlockStopSignals();
    try {
        gateway::Outbox outbox(std::filesystem::absolute(outboxPath));
        gateway::GatewayServer server(*account, serviceNamespace, outbox, std::cerr);
        const int boundPort = server.Bind(address, port);

        const pthread_t mainThread = pthread_self();
        std::atomic<bool> ended{false};
        std::thread serving([&] {
            server.Serve();
            ended = true;
            pthread_kill(mainThread, SIGUSR1);
        });
        // A stop that comes before the server loop has begun is lost, so repeat it.
        const auto stopServing = [&] {
            while (!ended) {
                server.Stop();
                std::this_thread::sleep_for(20ms);
            }
            serving.join();
        };
        // "listening" is the promise that requests are served from now on.
        if (!server.WaitUntilServing(10s)) {
            stopServing();
            return Fail(1, "the server did not start serving");
        }
        std::cout << "listening on " << gateway::Authority(address, boundPort) << std::endl;
        std::cerr << kName << ": storing received faxes in " << outbox.Folder().string()
                  << "; Ctrl-C stops it" << std::endl;

        int signal = 0;
        sigwait(&stopSignals, &signal);
        stopServing();
        if (signal == SIGUSR1) {
            return Fail(1, "the server stopped unexpectedly");
        }
        std::cerr << kName << ": stopped" << std::endl;
        return EXIT_SUCCESS;
    } catch (const std::exception& error) {
        return Fail(1, error.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    return Run(argc, argv);
}
