// The send session as both windows use it, driving a recording view and the
// real send recipe against a gateway on loopback.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "JobDriver.h"
#include "LoopbackServer.h"
#include "PacedGateway.h"
#include "RecordingView.h"
#include "TempDir.h"
#include "appcore/SendSession.h"
#include "fax/ReplyText.h"

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackServer;
using testsupport::PacedGateway;

using appcoretest::kNamespace;

using appcoretest::RecordingView;

class Session : public ::testing::Test {
  protected:
    testsupport::TempDir dir_;
    RecordingView view_;
    appcoretest::Wakes wakes_;
    std::vector<fax::SendOutcome> outcomes_;

    app::SendSteps Steps(std::function<bool(const app::SendRequest&, app::SendView&)> before = {}) {
        return {std::move(before),
                [this](const app::SendRequest&, const fax::SendOutcome& outcome) {
                    outcomes_.push_back(outcome);
                }};
    }

    app::SendRequest Document(std::size_t size) {
        const std::filesystem::path path = dir_.Path() / "doc.doc";
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return {path.string(), "typed " + path.string()};
    }

    static fax::ServiceSettings To(const std::string& host) {
        return appcoretest::SettingsFor(host);
    }

    // Answers the wakes as a window's loop does until the send has ended;
    // `onWake` may act in between. False when a wake is long overdue.
    bool Drive(app::SendSession& session, const std::function<void()>& onWake = {}) {
        return appcoretest::DriveSession(session, wakes_, onWake);
    }
};

TEST_F(Session, OneSendAtATimeAndTheAnswerInThePlainBox) {
    PacedGateway gateway(LoopbackServer::Response(200, "OK", fax::AnswerBody(kNamespace, "875")),
                         64 * 1024, 0ms);
    const auto server = LoopbackServer::AtGatewayPort(gateway.Handler(), false);
    app::SendSession session(view_, wakes_.Function(), Steps());
    const app::SendRequest request = Document(4096);
    ASSERT_TRUE(session.Start(To(server->Address()), request));
    EXPECT_TRUE(session.Running());
    EXPECT_FALSE(session.Start(To(server->Address()), request));  // a second press
    ASSERT_TRUE(Drive(session));

    const std::vector<std::string> expected{"disable", "delay 500", "stop delay", "enable",
                                            "notice"};
    EXPECT_EQ(view_.calls, expected);
    ASSERT_EQ(view_.notices.size(), 1U);
    EXPECT_EQ(view_.notices[0], (app::Notice{false, "875"}));
    ASSERT_EQ(outcomes_.size(), 1U);
    EXPECT_EQ(outcomes_[0].kind, fax::SendOutcome::Kind::Answered);
    EXPECT_EQ(gateway.connections.load(), 1);
    session.ProgressDue();  // the delay firing late opens nothing
    EXPECT_FALSE(view_.progressOpen);
}

TEST_F(Session, TheBeforeSendStepMayAskAndCancel) {
    struct Case {
        const char* name;
        bool answer;
        bool sent;
    };
    for (const Case& c : {Case{"no", false, false}, Case{"yes", true, true}}) {
        SCOPED_TRACE(c.name);
        PacedGateway gateway(
            LoopbackServer::Response(200, "OK", fax::AnswerBody(kNamespace, "875")), 64 * 1024,
            0ms);
        const auto server = LoopbackServer::AtGatewayPort(gateway.Handler(), false);
        view_ = RecordingView{};
        view_.answer = c.answer;
        outcomes_.clear();
        std::string askedFor;
        app::SendSession session(view_, wakes_.Function(),
                                 Steps([&](const app::SendRequest& request, app::SendView& view) {
                                     askedFor = request.typedPath;
                                     return view.Ask("再发一次？");
                                 }));
        const app::SendRequest request = Document(1024);
        EXPECT_EQ(session.Start(To(server->Address()), request), c.sent);
        ASSERT_TRUE(Drive(session));
        EXPECT_EQ(askedFor, request.typedPath);
        EXPECT_EQ(view_.questions, std::vector<std::string>{"再发一次？"});
        EXPECT_EQ(outcomes_.size(), c.sent ? 1U : 0U);
        EXPECT_EQ(view_.notices.size(), c.sent ? 1U : 0U);
        EXPECT_EQ(view_.calls.empty(), !c.sent);  // a refused send leaves the controls alone
        EXPECT_EQ(gateway.connections.load(), c.sent ? 1 : 0);
    }
}

TEST_F(Session, CloseDuringTheUploadCancelsAndClosesWithoutABox) {
    PacedGateway gateway(LoopbackServer::Response(200, "OK", fax::AnswerBody(kNamespace, "875")),
                         32 * 1024, 5ms);
    const auto server = LoopbackServer::AtGatewayPort(gateway.Handler(), false);
    app::SendSession session(view_, wakes_.Function(), Steps());
    ASSERT_TRUE(session.Start(To(server->Address()), Document(16 * 1024 * 1024)));
    // Closed once the upload is under way.
    for (int i = 0; i < 1000 && gateway.received.load() < 64 * 1024; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(gateway.received.load(), 64U * 1024);
    EXPECT_FALSE(session.CloseRequested());  // the window stays while the send ends
    EXPECT_TRUE(view_.progressOpen);         // and says why
    ASSERT_TRUE(Drive(session));

    ASSERT_EQ(outcomes_.size(), 1U);
    EXPECT_EQ(outcomes_[0].kind, fax::SendOutcome::Kind::NotSent);
    EXPECT_TRUE(view_.notices.empty());
    EXPECT_FALSE(view_.progressOpen);
    ASSERT_FALSE(view_.calls.empty());
    EXPECT_EQ(view_.calls.back(), "close");
    EXPECT_TRUE(session.CloseRequested());  // now it may go
    EXPECT_LT(gateway.received.load(), gateway.contentLength.load());
}

TEST_F(Session, CancelInTheProgressDialogEndsWithTheNotSentBox) {
    PacedGateway gateway(LoopbackServer::Response(200, "OK", fax::AnswerBody(kNamespace, "875")),
                         32 * 1024, 5ms);
    const auto server = LoopbackServer::AtGatewayPort(gateway.Handler(), false);
    app::SendSession session(view_, wakes_.Function(), Steps());
    ASSERT_TRUE(session.Start(To(server->Address()), Document(16 * 1024 * 1024)));
    session.ProgressDue();
    EXPECT_TRUE(view_.progressOpen);
    bool cancelled = false;
    ASSERT_TRUE(Drive(session, [&] {
        if (!cancelled && gateway.received.load() > 1024 * 1024) {
            cancelled = true;
            session.CancelRequested();
        }
    }));
    ASSERT_TRUE(cancelled);
    ASSERT_EQ(outcomes_.size(), 1U);
    EXPECT_EQ(outcomes_[0].kind, fax::SendOutcome::Kind::NotSent);
    ASSERT_EQ(view_.notices.size(), 1U);
    EXPECT_FALSE(view_.notices[0].error);
    EXPECT_FALSE(view_.progressOpen);
    EXPECT_NE(view_.calls.back(), "close");
}

}  // namespace
