#pragma once
// The tools under test as child processes, and the loopback plumbing around
// them: temporary folders, settings files, a raw HTTP exchange and a running
// demo gateway. Every child has a time limit and is killed at the end.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"

namespace toolstest {

using namespace std::chrono_literals;

/// A fresh folder under the system's temporary folder, removed with its contents.
using testsupport::TempDir;

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, std::string_view bytes);

/// The account every test uses.
inline constexpr std::string_view kSerial = "DEM-ACC-123-45678";
inline constexpr std::string_view kPassword = "Pw-7f3a9c1e-not-for-logs";
inline constexpr std::string_view kNamespace = "http://tempuri.org/";
inline constexpr std::string_view kDestination = "01012345678";

/// Writes a settings file (mode 0600) and returns its path.
std::filesystem::path WriteSettings(const std::filesystem::path& file, std::string_view host,
                                    std::string_view password = kPassword);

/// A started program; killed and reaped when destroyed if still running.
class ChildProcess {
  public:
    /// Starts args[0] with the arguments; stdout and stderr go to the files,
    /// or stderr to `stderrFd` when it is not -1.
    ChildProcess(const std::vector<std::string>& args, const std::filesystem::path& stdoutFile,
                 const std::filesystem::path& stderrFile, int stderrFd = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// The exit status once it ends within the limit (128 + signal if killed).
    std::optional<int> Wait(std::chrono::milliseconds limit);
    bool Running();
    /// Sends the signal; for SIGSTOP, returns once the program has stopped.
    void Signal(int signal);

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

/// What a finished run of a program left.
struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs the program to its end within the limit (the test fails otherwise).
Finished RunToEnd(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                  std::chrono::milliseconds limit = 90s);

/// faxsend with these arguments.
Finished RunFaxsend(const std::vector<std::string>& args, const std::filesystem::path& workDir);

/// faxaccount with these arguments.
Finished RunFaxaccount(const std::vector<std::string>& args, const std::filesystem::path& workDir);

/// A running fax-gateway-demo with its own settings and outbox.
class DemoGateway {
  public:
    /// Starts on address:port (port 0: any free one) with the extra
    /// options; nothing if it could not listen there. Fails the test for any
    /// other start-up trouble.
    static std::unique_ptr<DemoGateway> Start(const std::filesystem::path& workDir,
                                              const std::string& address, int port,
                                              const std::vector<std::string>& options = {});
    /// Starts on port 8060 of the first free address from 127.0.2.1 up, so
    /// parallel tests never share one.
    static std::unique_ptr<DemoGateway> StartOn8060(const std::filesystem::path& workDir,
                                                    const std::vector<std::string>& options = {});

    ~DemoGateway();

    const std::string& Address() const { return address_; }
    int Port() const { return port_; }
    std::filesystem::path Outbox() const { return dir_ / "outbox"; }
    /// Files in the outbox.
    std::vector<std::filesystem::path> Stored() const;
    /// What it has written to standard error so far: its log.
    std::string Log() const;
    /// Sends it a signal (SIGSTOP and SIGCONT pause and resume it).
    void Signal(int signal);
    /// Stops it (SIGTERM) and returns everything it wrote; the test fails if
    /// it does not stop cleanly within the limit.
    std::string StopAndTakeOutput(std::chrono::milliseconds limit = 10s);

  private:
    DemoGateway(std::filesystem::path dir, std::string address);
    std::filesystem::path dir_;
    std::string address_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
    bool stopped_ = false;
};

/// A raw HTTP reply split into status and body.
struct HttpReply {
    int status = 0;
    std::string head;
    std::string body;
};

/// Sends the bytes to address:port over TCP, reads until the peer closes.
HttpReply Exchange(const std::string& address, int port, std::string_view request);

/// A full HTTP/1.0 form POST to the path.
std::string FormPost(std::string_view path, std::string_view body);

/// A correct mdFaxSend body for the document, signed with the password.
std::string ValidFaxBody(std::string_view document, std::string_view password = kPassword);

}  // namespace toolstest
