// fax-gateway-demo: a local stand-in for the fax gateway, on loopback only.

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "fax/Expected.h"
#include "fax/ServiceSettings.h"
#include "gateway-demo/AccountBook.h"
#include "gateway-demo/FaxRequest.h"
#include "gateway-demo/GatewayServer.h"
#include "gateway-demo/ListenAddress.h"
#include "gateway-demo/Outbox.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kName = "fax-gateway-demo";

// Returns the status it was given, so callers can report and return in one statement. Status 2
// marks a bad command line or settings file, 1 a failure while starting or serving.
int Fail(int status, const std::string& why) {
    std::cerr << kName << ": " << why << '\n';
    return status;
}

// The initial address, port and outbox path are also the command-line defaults:
// capture_default_str takes them from here for the help text.
struct Options {
    std::string settingsPath;
    std::string address = "127.0.0.1";
    int port = 8060;
    std::string outboxPath = "outbox";
    gateway::Cents startingBalance = gateway::kDefaultStartingBalance;
    gateway::DeliveryModel delivery;
};

/// The options, or the exit status when the program ends here (help,
/// version, or a command-line error already reported).
fax::Expected<Options, int> ParseCommandLine(int argc, char** argv) {
    CLI::App app{
        "A local stand-in for the fax gateway: serves mdFaxSend on loopback for one "
        "demo account and stores the documents it receives, and the account's balance, "
        "GetBalance, GetAllInfo, report and REPORT in the form and SOAP bindings, with "
        "the WSDL at /webservice.asmx?WSDL.",
        kName};
    Options options;
    app.add_option("--settings", options.settingsPath,
                   "settings file naming the demo account (AccountSerial, AccountPassword, "
                   "ServiceNamespace); the client may share it")
        ->option_text("FILE")
        ->required();
    app.add_option("--listen", options.address,
                   "loopback address to listen on (127.0.0.0/8 or ::1)")
        ->option_text("ADDRESS")
        ->capture_default_str();
    app.add_option("--port", options.port, "TCP port; 0 picks a free one")
        ->option_text("N")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--outbox", options.outboxPath, "folder for received documents")
        ->option_text("DIR")
        ->capture_default_str();
    // Read as a double so that fractions of a second are accepted; it becomes milliseconds only
    // after parsing.
    double reportDelay = 3;
    app.add_option("--report-delay", reportDelay,
                   "seconds until a stored fax's report item (delivered or failed) shows in "
                   "report and REPORT (default 3)")
        ->option_text("SECONDS")
        ->check(CLI::Range(0.0, 86400.0));
    app.add_option("--busy", options.delivery.busy,
                   "a fax number whose faxes fail as busy in the reports (repeatable)")
        ->option_text("NUMBER");
    // Kept as text during parsing and formatted from the default, so the value converted below is
    // valid even when the option is absent.
    std::string balance = gateway::FormatAmount(options.startingBalance);
    app.add_option("--balance", balance,
                   "the account's starting balance, such as 100 or 12.50 (default " +
                       gateway::FormatAmount(gateway::kDefaultStartingBalance) +
                       "); each stored fax lowers it by " +
                       gateway::FormatAmount(gateway::kFaxPrice))
        ->option_text("AMOUNT")
        ->check(
            [](const std::string& text) {
                // CLI11 takes an empty string as acceptance and any other text as the error
                // message.
                return gateway::ParseAmount(text)
                           ? std::string()
                           : "\"" + text +
                                 "\" is not an amount (digits, and at most two after a \".\")";
            },
            "AMOUNT")
        ->capture_default_str();
    app.set_version_flag("--version", std::string(kName) + " " + FAXCLIENT_VERSION);
    app.footer(
        "Prints \"listening on ADDRESS:PORT\" on standard output once it serves, and one "
        "line per request on standard error. Ctrl-C stops it.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help and --version as exceptions with exit code 0. app.exit prints their
        // text and returns 0, so the error side of the result can also carry a successful status.
        if (error.get_exit_code() == 0) {
            return fax::Unexpected(app.exit(error));
        }
        return fax::Unexpected(Fail(2, std::string(error.what()) + " (see " + kName + " --help)"));
    }
    // Dereferenced without a test because the option's check has already run ParseAmount on any
    // text the user gave.
    options.startingBalance = *gateway::ParseAmount(balance);
    // The cast drops fractions of a millisecond: 2.5 gives 2500 ms, 0.0015 gives 1 ms. The range
    // check keeps the product at or below 86400000.
    options.delivery.delay = std::chrono::milliseconds(static_cast<long long>(reportDelay * 1000));
    // Checked after parsing, so --help still works alongside a refused address, and before the
    // settings file is read or a socket opened.
    if (const std::string why = gateway::CheckListenAddress(options.address); !why.empty()) {
        return fax::Unexpected(Fail(2, why));
    }
    return options;
}

/// The account and namespace the settings file names.
struct Account {
    std::string serviceNamespace;
    // The server refers to this object instead of owning it, so the Account must outlive the
    // server; Run holds it until Serve has returned.
    std::unique_ptr<gateway::DemoAccount> account;
};

/// The account from the settings file, or why it could not be read.
fax::Expected<Account, std::string> LoadAccount(const std::string& settingsPath) {
    // Exceptions end here and become text, which lets Run report a bad settings file with status 2
    // instead of the 1 used for serving failures.
    try {
        fax::ServiceSettings settings = fax::LoadServiceSettings(settingsPath);
        return Account{settings.ServiceNamespace,
                       std::make_unique<gateway::DemoAccount>(
                           std::string(settings.AccountSerial.Reveal()), settings.AccountPassword)};
    } catch (const fax::SettingsError& error) {
        return fax::Unexpected(fax::FormatSettingsError(error, fax::MessageLayout::OneLine));
    } catch (const std::exception& error) {
        return fax::Unexpected(std::string(error.what()));
    }
}

/// SIGINT and SIGTERM, blocked in every thread made after construction so
/// that only Wait() sees them; SIGUSR1 is the serving thread's "I ended".
class StopSignals {
  public:
    // Threads inherit the signal mask of their creator, so this object must exist before
    // ServingThread starts one. SIGPIPE is ignored so that writing to a connection whose peer has
    // gone fails with an error instead of ending the process.
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        ::signal(SIGPIPE, SIG_IGN);
    }

    /// Blocks until one of them arrives and returns it.
    int Wait() const {
        int signal = 0;
        // sigwait needs the signals blocked, as the constructor left them. One that arrived
        // earlier, such as Ctrl-C during startup, is still pending and is returned at once.
        sigwait(&set_, &signal);
        return signal;
    }

  private:
    sigset_t set_{};
};

/// Runs the server's loop on its own thread; stops and joins it when destroyed.
class ServingThread {
  public:
    // The capture runs pthread_self() on the constructing thread, so the new thread knows whom to
    // signal. That must be the thread that later calls Wait().
    explicit ServingThread(gateway::GatewayServer& server)
        : server_(server), thread_([this, mainThread = pthread_self()] {
              server_.Serve();
              // Sent after an ordinary Stop() too. By then the main thread has left Wait(), and
              // the blocked signal merely stays pending.
              pthread_kill(mainThread, SIGUSR1);
          }) {}
    ServingThread(const ServingThread&) = delete;
    ServingThread& operator=(const ServingThread&) = delete;
    // Stop() has to come before the join, which would otherwise wait for a Serve() that has no
    // reason to return.
    ~ServingThread() { server_.Stop(); }  // then thread_ joins

  private:
    gateway::GatewayServer& server_;
    // Declared last so that server_ is set before the thread starts and uses it.
    std::jthread thread_;
};

/// Lets the process hold as many connections as the system allows it, so
/// that idle connections run into the server's own limit first.
void RaiseDescriptorLimit() {
    rlimit limit{};
    // A process may raise its soft limit up to the hard one without privileges. A soft limit of
    // 1024 with a hard limit of 4096 becomes 4096; with a hard limit of 1048576 it becomes 65536.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The order of the locals matters: they are destroyed in reverse, so the serving thread is stopped
// and joined before the server goes, and the server before the book and outbox it refers to.
int Serve(const Options& options, const Account& account, const StopSignals& signals) {
    // Made absolute so that the startup line and error messages show the full path, whatever
    // directory the program was started in.
    gateway::Outbox outbox(std::filesystem::absolute(options.outboxPath));
    gateway::AccountBook book(options.startingBalance, std::chrono::system_clock::now(),
                              options.delivery);
    gateway::GatewayServer server(*account.account, account.serviceNamespace, outbox, book,
                                  std::cerr);
    // Binding comes before the thread starts, so a port in use is thrown on this thread and
    // reported by Run. The returned port differs from the option when that is 0.
    const int boundPort = server.Bind(options.address, options.port);
    const ServingThread serving(server);
    // "listening" is the promise that requests are served from now on.
    if (!server.WaitUntilServing(10s)) {
        return Fail(1, "the server did not start serving");
    }
    // endl flushes, so a program reading this output through a pipe sees the line right away and
    // can start sending requests.
    std::cout << "listening on " << gateway::Authority(options.address, boundPort) << std::endl;
    std::cerr << kName << ": storing received faxes in " << outbox.Folder().string()
              << "; Ctrl-C stops it" << std::endl;
    // SIGUSR1 here means the loop returned though nobody had called Stop(); SIGINT and SIGTERM are
    // the normal way out.
    if (signals.Wait() == SIGUSR1) {
        return Fail(1, "the server stopped unexpectedly");
    }
    return EXIT_SUCCESS;
}

int Run(int argc, char** argv) {
    const fax::Expected<Options, int> options = ParseCommandLine(argc, argv);
    if (!options) {
        return options.error();
    }
    const fax::Expected<Account, std::string> account = LoadAccount(options->settingsPath);
    if (!account) {
        return Fail(2, account.error());
    }
    // Built before Serve creates any thread, and kept here so that it outlives them.
    const StopSignals signals;
    RaiseDescriptorLimit();
    try {
        // "stopped" is printed only once Serve has returned, when the serving thread has been
        // joined.
        const int status = Serve(*options, *account, signals);
        if (status == EXIT_SUCCESS) {
            std::cerr << kName << ": stopped" << std::endl;
        }
        return status;
    } catch (const std::exception& error) {
        return Fail(1, error.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    return Run(argc, argv);
}
