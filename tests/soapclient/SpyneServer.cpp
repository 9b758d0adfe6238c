/*
 * Runs a Python SOAP server as a child process and controls it through two pipes. The constructor
 * spawns it and waits for one line on its output, which gives either the port or "busy"; a start
 * that fails leaves the port at 0, so callers check that first. Closing the child's input is the
 * request to end, which the destructor makes before it waits and, at last, kills. StartOn8060
 * repeats the construction over loopback addresses until one has the port free.
 */
#include "SpyneServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

using namespace std::chrono_literals;

// The first line the child prints, within the limit; empty if none came.
std::string FirstLine(int fd, std::chrono::milliseconds limit) {
    std::string line;
    // The deadline is fixed once, so a child that prints a few bytes at a time cannot extend the
    // wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        // The remaining time is tested first because poll takes a negative timeout as "wait
        // without limit".
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return {};
        }
        char buffer[64];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // Zero means the child closed its output before ending a line; the partial text is
        // dropped.
        if (got <= 0) {
            return {};
        }
        line.append(buffer, static_cast<std::size_t>(got));
    }
    return line.substr(0, line.find('\n'));
}

}  // namespace

SpyneServer::SpyneServer(std::string_view ns, const std::string& address, int port) {
    int in[2];
    int out[2];
    // Close-on-exec leaves the child only the copies that dup2 puts on descriptors 0 and 1. If it
    // also inherited the write end of its own input, closing input_ would never show it an end of
    // file.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        return;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // argv points into these strings, so they must outlive the posix_spawn call. The copy of ns
    // also supplies the terminating zero that a string_view need not have.
    const std::string script = SPYNE_SCRIPT;
    const std::string nsText(ns);
    const std::string portText = std::to_string(port);
    // The Debian interpreter, which has python3-spyne.
    const char* argv[] = {
        "/usr/bin/python3", script.c_str(),  nsText.c_str(), "--seconds",      "60",
        "--address",        address.c_str(), "--port",       portText.c_str(), nullptr};
    const int spawned =
        posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // Stored before the spawn result is checked, so the destructor closes them after a failed
    // start too.
    input_ = in[1];
    output_ = out[0];
    if (spawned != 0) {
        // A failed spawn leaves pid_ unspecified; -1 tells the destructor that there is no child
        // to wait for.
        pid_ = -1;
        return;
    }
    const std::string line = FirstLine(output_, 20s);
    busy_ = line == "busy";
    // For "port 40123", substr(5) leaves "40123".
    if (line.rfind("port ", 0) == 0) {
        port_ = static_cast<std::uint16_t>(std::stoul(line.substr(5)));
    }
}

SpyneServer::~SpyneServer() {
    if (input_ >= 0) {
        ::close(input_);
    }
    if (output_ >= 0) {
        ::close(output_);
    }
    if (pid_ <= 0) {
        return;
    }
    int status = 0;
    // 50 tries with 100 ms between them give the five seconds. With WNOHANG, waitpid returns 0
    // while the child still runs and its pid once it has been reaped.
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
}

std::unique_ptr<SpyneServer> SpyneServer::StartOn8060(std::string_view ns, std::string& address) {
    for (int host = 1; host < 64; ++host) {
        address = "127.0.3." + std::to_string(host);
        auto server = std::make_unique<SpyneServer>(ns, address, 8060);
        if (server->Port() == 8060) {
            return server;
        }
        // Only a taken port is worth another address. Another failure, such as a missing
        // interpreter, would just repeat, at up to 20 s a try.
        if (!server->Busy()) {
            return nullptr;
        }
    }
    return nullptr;
}

}  // namespace testsupport
