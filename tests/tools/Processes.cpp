/*
 * Runs the programs under test as child processes and talks to a gateway over loopback TCP.
 * ChildProcess spawns a program with its output sent to files, and its status_ stays empty until
 * the child has been reaped; waiting, signalling and the final kill all depend on that. RunToEnd
 * uses it for programs that finish, while DemoGateway keeps one running, learns the port from its
 * first output line and stops it with SIGTERM. FormPost and ValidFaxBody build request bytes,
 * which Exchange sends and answers with a parsed reply.
 */
#include "Processes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "fax/FieldCoding.h"
#include "fax/SendCommand.h"
#include "fax/SendFax.h"
#include "fax/UniqueFd.h"

extern char** environ;

namespace toolstest {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno at the moment of the call, so it has to follow the failing system call directly,
// before anything else can change errno.
std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

// A file that cannot be opened gives an empty string, not an error, so callers that poll for
// output simply see nothing yet.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this one test covers both opening and
    // writing.
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::filesystem::path WriteSettings(const std::filesystem::path& file, std::string_view host,
                                    std::string_view password) {
    std::string text = "[ServiceSettings]\nAccountSerial=";
    text += kSerial;
    text += "\nAccountPassword=";
    text += password;
    text += "\nServiceHost=";
    text += host;
    text += "\nServiceNamespace=";
    text += kNamespace;
    text += "\nFaxDestination=";
    text += kDestination;
    text += "\n";
    WriteFile(file, text);
    // Replaces the whole mode rather than adding bits, so a file that existed with wider access
    // also ends at 0600.
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return file;
}

ChildProcess::ChildProcess(const std::vector<std::string>& args,
                           const std::filesystem::path& stdoutFile,
                           const std::filesystem::path& stderrFile, int stderrFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto destroy = [](posix_spawn_file_actions_t* a) { posix_spawn_file_actions_destroy(a); };
    // Frees the file actions on every way out, including the throw below.
    const std::unique_ptr<posix_spawn_file_actions_t, decltype(destroy)> owner(&actions, destroy);
    // Standard input is at end of file from the start, so a child that reads it cannot hang
    // waiting for a terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (stderrFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    // The pointers refer to the strings in args, which outlive the spawn call. The closing null
    // marks the end of the list, as exec requires.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // posix_spawn takes argv[0] as a path without searching PATH, and returns the error number
    // instead of setting errno. When this throws, the destructor does not run, so an unset pid_ is
    // never signalled.
    const int error = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    if (error != 0) {
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
    }
}

ChildProcess::~ChildProcess() {
    // Once status_ is set the child has been reaped and its pid may belong to another process, so
    // it must not be signalled. Otherwise SIGKILL, which also ends a stopped child, makes the
    // blocking wait return, and no zombie is left.
    if (!status_) {
        ::kill(pid_, SIGKILL);
        int ignored = 0;
        ::waitpid(pid_, &ignored, 0);
    }
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
    // The child is checked before the deadline, so a limit of 0ms still makes one non-blocking
    // check; Running relies on that. A status once found is kept, and later calls return it
    // without touching the pid.
    const Clock::time_point deadline = Clock::now() + limit;
    while (!status_) {
        int raw = 0;
        const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            // An exit code is kept as it is, and a death by signal follows the shell's convention:
            // exit(2) gives 2, SIGTERM (15) gives 143.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        } else if (Clock::now() >= deadline) {
            break;
        } else {
            std::this_thread::sleep_for(10ms);
        }
    }
    return status_;
}

bool ChildProcess::Running() {
    return !Wait(0ms).has_value();
}

void ChildProcess::Signal(int signal) {
    if (!status_) {
        ::kill(pid_, signal);
    }
    // kill() returns before every thread has stopped; the parent is told
    // once they all have.
    int raw = 0;
    // WUNTRACED makes waitpid report a stop as well as an end. A stop leaves the loop with status_
    // still empty; if the child ended instead, that wait reaped it, so the status has to be stored
    // here or it would be lost.
    while (signal == SIGSTOP && !status_ && ::waitpid(pid_, &raw, WUNTRACED) == pid_ &&
           !WIFSTOPPED(raw)) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
}

Finished RunToEnd(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                  std::chrono::milliseconds limit) {
    // Numbers the runs within this test process, so several runs in one folder keep separate
    // files: run0.out, run1.out and so on.
    static std::atomic<int> runs{0};
    const std::string tag = std::to_string(runs++);
    const auto outFile = workDir / ("run" + tag + ".out");
    const auto errFile = workDir / ("run" + tag + ".err");
    Finished finished;
    {
        // The inner scope destroys the child before its files are read. A child that overran the
        // limit is killed first, so nothing is still writing; its status is then -1, which no
        // ended child can give.
        ChildProcess child(args, outFile, errFile);
        const std::optional<int> status = child.Wait(limit);
        EXPECT_TRUE(status.has_value()) << args[0] << " did not end in time";
        finished.status = status.value_or(-1);
    }
    finished.out = ReadFile(outFile);
    finished.err = ReadFile(errFile);
    return finished;
}

Finished RunFaxsend(const std::vector<std::string>& args, const std::filesystem::path& workDir) {
    std::vector<std::string> all = {FAXSEND_EXE};
    // Tests that are not about the journal keep it out of the user's own.
    if (std::find_if(args.begin(), args.end(), [](const std::string& arg) {
            // The prefix test accepts both a separate value and the --journal=FILE form.
            return arg.starts_with("--journal") || arg == "--no-journal";
        }) == args.end()) {
        all.push_back("--no-journal");
    }
    all.insert(all.end(), args.begin(), args.end());
    return RunToEnd(all, workDir);
}

Finished RunFaxaccount(const std::vector<std::string>& args, const std::filesystem::path& workDir) {
    std::vector<std::string> all = {FAXACCOUNT_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return RunToEnd(all, workDir);
}

DemoGateway::DemoGateway(std::filesystem::path dir, std::string address)
    : dir_(std::move(dir)), address_(std::move(address)) {}

std::unique_ptr<DemoGateway> DemoGateway::Start(const std::filesystem::path& workDir,
                                                const std::string& address, int port,
                                                const std::vector<std::string>& options) {
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<DemoGateway> gateway(new DemoGateway(workDir, address));
    const auto settings = WriteSettings(workDir / "gateway.ini", "127.0.0.1");
    std::vector<std::string> args = {
        GATEWAY_EXE,          "--settings", settings.string(),
        "--listen",           address,      "--port",
        std::to_string(port), "--outbox",   gateway->Outbox().string()};
    args.insert(args.end(), options.begin(), options.end());
    gateway->process_ =
        std::make_unique<ChildProcess>(args, workDir / "gateway.out", workDir / "gateway.err");

    // Ready once it prints "listening on ADDRESS:PORT".
    const Clock::time_point deadline = Clock::now() + 20s;
    // Each round reads the output before asking whether the child still runs. Spawning truncates
    // both files, so text from an earlier attempt in the same folder is not mistaken for this
    // one's.
    while (Clock::now() < deadline) {
        const std::string out = ReadFile(workDir / "gateway.out");
        // Waits for the newline, because a half-written line could cut the port number short.
        if (const auto end = out.find('\n'); end != std::string::npos) {
            const std::string line = out.substr(0, end);
            EXPECT_TRUE(line.starts_with("listening on ")) << line;
            gateway->port_ = std::stoi(line.substr(line.rfind(':') + 1));
            return gateway;
        }
        if (!gateway->process_->Running()) {
            const std::string err = ReadFile(workDir / "gateway.err");
            gateway->stopped_ = true;
            // An address in use is no test failure: a bare nullptr lets StartOn8060 try the next
            // one.
            if (err.find("cannot listen on") != std::string::npos) {
                return nullptr;
            }
            ADD_FAILURE() << "the gateway ended at start-up: " << err;
            return nullptr;
        }
        std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the gateway did not start listening in time";
    return nullptr;
}

std::unique_ptr<DemoGateway> DemoGateway::StartOn8060(const std::filesystem::path& workDir,
                                                      const std::vector<std::string>& options) {
    const int first = static_cast<int>(::getpid() % 250);
    for (int step = 0; step < 250; ++step) {
        const std::string address = "127.0.2." + std::to_string((first + step) % 250 + 1);
        if (auto gateway = Start(workDir, address, 8060, options)) {
            return gateway;
        }
        // Start returns nullptr both for a taken address and for real trouble; only the latter
        // records a failure, and trying further addresses would not help then.
        if (::testing::Test::HasFailure()) {
            return nullptr;
        }
    }
    ADD_FAILURE() << "no free loopback address for port 8060";
    return nullptr;
}

DemoGateway::~DemoGateway() {
    // process_ is still null if spawning threw. A gateway that ignores SIGTERM for five seconds is
    // killed when process_ is destroyed afterwards.
    if (!stopped_ && process_) {
        process_->Signal(SIGTERM);
        process_->Wait(5s);
    }
}

std::vector<std::filesystem::path> DemoGateway::Stored() const {
    std::vector<std::filesystem::path> files;
    // The order of the files is unspecified, and the iterator throws if the outbox folder does not
    // exist.
    for (const auto& entry : std::filesystem::directory_iterator(Outbox())) {
        files.push_back(entry.path());
    }
    return files;
}

std::string DemoGateway::Log() const {
    return ReadFile(dir_ / "gateway.err");
}

void DemoGateway::Signal(int signal) {
    process_->Signal(signal);
}

std::string DemoGateway::StopAndTakeOutput(std::chrono::milliseconds limit) {
    process_->Signal(SIGTERM);
    const std::optional<int> status = process_->Wait(limit);
    // Set even after a time-out, so the destructor does not ask and wait a second time;
    // ChildProcess still kills what is left.
    stopped_ = true;
    EXPECT_EQ(status, std::optional<int>(0)) << "the gateway did not stop cleanly";
    return ReadFile(dir_ / "gateway.out") + ReadFile(dir_ / "gateway.err");
}

HttpReply Exchange(const std::string& address, int port, std::string_view request) {
    const fax::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    if (!fd || ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1 ||
        ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        throw SystemError("connect to " + address + ":" + std::to_string(port));
    }
    // One 30-second budget covers sending and receiving together, so a peer that trickles bytes
    // cannot extend it.
    const Clock::time_point deadline = Clock::now() + 30s;
    const auto waitFor = [&](short events) {
        pollfd p{fd.Get(), events, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count())) > 0;
    };
    while (!request.empty()) {
        if (!waitFor(POLLOUT)) {
            throw std::runtime_error("time-out sending the request");
        }
        // send may take only part of the request, so the rest goes round again. MSG_NOSIGNAL turns
        // a closed connection into an error instead of a SIGPIPE that would end the test program.
        const ssize_t sent = ::send(fd.Get(), request.data(), request.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            throw SystemError("send");
        }
        request.remove_prefix(static_cast<std::size_t>(sent));
    }
    std::string raw;
    char buffer[16 * 1024];
    for (;;) {
        if (!waitFor(POLLIN)) {
            throw std::runtime_error("time-out reading the reply");
        }
        const ssize_t got = ::recv(fd.Get(), buffer, sizeof buffer, 0);
        if (got < 0) {
            throw SystemError("recv");
        }
        if (got == 0) {
            break;
        }
        raw.append(buffer, static_cast<std::size_t>(got));
    }
    HttpReply reply;
    const std::size_t headEnd = raw.find("\r\n\r\n");
    // In "HTTP/1.0 200 OK" the status code is the three characters from offset 9, hence the length
    // check. Anything else leaves status 0 with head and body empty.
    if (raw.starts_with("HTTP/1.") && raw.size() > 12 && headEnd != std::string::npos) {
        reply.status = std::stoi(raw.substr(9, 3));
        reply.head = raw.substr(0, headEnd);
        reply.body = raw.substr(headEnd + 4);
    }
    return reply;
}

// HTTP/1.0 without keep-alive has the server close after its reply, which is the end Exchange
// waits for. The Host value is fixed, whatever address is used.
std::string FormPost(std::string_view path, std::string_view body) {
    std::string request = "POST " + std::string(path) + " HTTP/1.0\r\nHost: gateway:8060\r\n";
    request += "Content-Type: application/x-www-form-urlencoded\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    request += body;
    return request;
}

std::string ValidFaxBody(std::string_view document, std::string_view password) {
    // The digest covers the serial followed directly by the password, so passing another password
    // gives a well-formed body with the wrong signature.
    const std::string digest = fax::Md5Hex(std::string(kSerial) + std::string(password));
    const std::string content = fax::FaxContent(document);
    return fax::BuildFaxForm({kSerial, digest, kDestination, content, fax::kFaxTitle, {}, {}})
        .ToString();
}

}  // namespace toolstest
