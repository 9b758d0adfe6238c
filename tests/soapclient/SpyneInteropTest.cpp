// Our invoker against spyne, a SOAP 1.1 server nobody here wrote, serving
// balance, GetAllInfo and REPORT under the service namespace on loopback.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "service/webservice.h"
#include "service/webservice1.h"
#include "soapclient/Invoker.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using namespace soapclient;
namespace ws = service::webservice;

constexpr std::string_view kNs = "http://tempuri.org/";

// The spyne server as a child: started with pipes on its standard input and
// output; it prints its port, and ends when its input closes (or after its
// own bound of 60 s). The destructor closes the input and reaps it, killing
// it if it has not ended within five seconds.
class SpyneServer {
  public:
    SpyneServer() {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const std::string script = SPYNE_SCRIPT;
        const std::string ns(kNs);
        const char* argv[] = {"/usr/bin/python3", script.c_str(), ns.c_str(),
                              "--seconds",        "60",           nullptr};
        const int spawned =
            posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (spawned != 0) {
            pid_ = -1;
            return;
        }
        port_ = ReadPort(20s);
    }
    ~SpyneServer() {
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
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    SpyneServer(const SpyneServer&) = delete;
    SpyneServer& operator=(const SpyneServer&) = delete;

    /// 0 when the server did not say it listens.
    std::uint16_t Port() const { return port_; }

  private:
    std::uint16_t ReadPort(std::chrono::milliseconds limit) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd ready{output_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return 0;
            }
            char buffer[64];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got <= 0) {
                return 0;
            }
            line.append(buffer, static_cast<std::size_t>(got));
        }
        if (line.rfind("port ", 0) != 0) {
            return 0;
        }
        return static_cast<std::uint16_t>(std::stoul(line.substr(5)));
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::uint16_t port_ = 0;
};

class SpyneInterop : public ::testing::Test {
  protected:
    void SetUp() override {
        ws::RegisterWebservice(registry_, kNs);
        service::webservice1::RegisterWebservice1(registry_, kNs);
        ASSERT_NE(server_.Port(), 0) << "the spyne server did not start (python3-spyne missing?)";
    }
    Invoker Soap() const {
        return Invoker(registry_, {"127.0.0.1", server_.Port(), 5000ms, 10000ms}, std::string(kNs),
                       Binding::Soap);
    }

    service::InvokeRegistry registry_;
    SpyneServer server_;
};

TEST_F(SpyneInterop, OurSoapCallsGetTypedResultsFromSpyne) {
    const Invoker invoker = Soap();

    const auto balance = invoker.Call("balance", {Text(u"SDK-1"), Text(u"D")});
    ASSERT_TRUE(balance) << balance.error().message;
    EXPECT_EQ(std::get<Text>(*balance), u"balance of SDK-1: 88.25");

    const auto info = invoker.Call("GetAllInfo", {Text(u"SDK-1"), Text(u"D")});
    ASSERT_TRUE(info) << info.error().message;
    const auto* record = dynamic_cast<const ws::RegistryInfo*>(std::get<Record>(*info).get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->REGISTRYCODE, u"SDK-1");
    EXPECT_EQ(record->BALANCE, u"88.25");
    EXPECT_EQ(record->PRODUCTNAME, u"\u4F20\u771F");
    EXPECT_EQ(record->DISCOUNT, u"0.9");

    const auto report = invoker.Call("REPORT", {Text(u"SDK-1"), Text(u"D"), Text(u"77"), 40});
    ASSERT_TRUE(report) << report.error().message;
    const auto* batch = dynamic_cast<const ws::Report*>(std::get<Record>(*report).get());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->result, 0);
    EXPECT_EQ(batch->total_num, 2);
    ASSERT_EQ(batch->bodys.size(), 2u);
    EXPECT_EQ(batch->bodys[0]->id, u"40");
    EXPECT_EQ(batch->bodys[1]->id, u"41");
    EXPECT_EQ(batch->bodys[1]->recvtel, u"01012345671");
    EXPECT_EQ(batch->bodys[1]->sender, u"77");
}

TEST_F(SpyneInterop, AnOperationSpyneDoesNotServeComesBackAsItsFault) {
    const auto missing = Soap().Call("GetBalance", {Text(u"SDK-1"), Text(u"D")});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::Fault);
    EXPECT_FALSE(missing.error().faultCode.empty());
}

}  // namespace
