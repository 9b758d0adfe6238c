// One document to several numbers against a real loopback gateway: each
// request is the one-number request, outcomes are per number, and a stop
// ends the current send and the rest.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "NumberGateway.h"
#include "SharedValues.h"
#include "TempDir.h"
#include "fax/SendBatch.h"
#include "fax/SendDocument.h"

namespace {

using Kind = fax::SendOutcome::Kind;
using testsupport::AnswerByNumber;
using testsupport::kTempuriNs;
using testsupport::LoopbackServer;
using testsupport::MobileOf;

// The tests spell out fax::SendBatch because this fixture has the same name and an unqualified
// call would find the class instead. GoogleTest builds a fresh fixture for each test, so request
// counts start from a new server, while several batches inside one test add up on the same one.
class SendBatch : public ::testing::Test {
  protected:
    testsupport::TempDir dir_;
    LoopbackServer server_{&AnswerByNumber};

    // FaxDestination is a number that none of the batches below uses. A request that took its
    // number from the settings instead of the list would therefore show up in the MobileOf checks.
    fax::ServiceSettings Settings() const {
        fax::ServiceSettings settings;
        settings.AccountSerial = fax::Secret(std::string_view("ABC-DEF-123-12345"));
        settings.AccountPassword = fax::Secret(std::string_view("secret"));
        settings.ServiceHost = "127.0.0.1";
        settings.ServiceNamespace = kTempuriNs;
        settings.FaxDestination = "01000000000";
        return settings;
    }
    fax::Endpoint Endpoint() const { return {"127.0.0.1", server_.Port()}; }
    // Calls within one test share the name doc.pdf, so a later call replaces the earlier document.
    // The stream is a temporary that closes at the end of its statement, which puts the bytes on
    // disk before the path is returned.
    std::string Document(std::size_t size) const {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 2654435761u >> 13);  // every byte value, '+' '/' too
        }
        const auto path = dir_.Path() / "doc.pdf";
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

TEST_F(SendBatch, EachRequestIsTheOneNumberRequestAndEachOutcomeItsOwn) {
    // 300001 is one more than a multiple of 3, so the Base64 ends in a group with fill: 100001
    // groups, 400004 characters before escaping.
    const std::string document = Document(300001);
    const std::vector<std::string> numbers = {"01011111111", "02022222222", "03033333333"};
    fax::BatchHooks hooks;
    hooks.endpoint = Endpoint();
    std::vector<fax::DocumentFacts> facts;
    // Returning true lets the batch go ahead. Collecting the facts in a vector rather than a
    // single variable lets the test see how often the hook ran.
    hooks.beforeBatch = [&facts](const fax::DocumentFacts& f) {
        facts.push_back(f);
        return true;
    };
    std::vector<std::size_t> progressed;
    hooks.progress = [&](const fax::BatchProgress& p) {
        EXPECT_EQ(p.count, 3u);
        EXPECT_EQ(p.number, numbers.at(p.index));
        EXPECT_LE(p.sent, p.total);
        // An index is noted only when it differs from the last one noted, so many calls for one
        // number collapse into one entry. Sends that overlapped would leave something like 0, 1, 0
        // and fail the comparison with 0, 1, 2.
        if (progressed.empty() || progressed.back() != p.index) {
            progressed.push_back(p.index);
        }
    };
    std::vector<std::size_t> reported;
    hooks.afterEach = [&reported](std::size_t i, const fax::SendOutcome&) {
        reported.push_back(i);
    };

    const std::vector<fax::SendOutcome> outcomes =
        fax::SendBatch(Settings(), document, numbers, hooks);

    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].kind, Kind::Answered);
    // The gateway's answer here is "9" followed by the number, which ties this outcome to its own
    // request. The refusal and the HTTP failure that follow show that one bad outcome neither
    // stops the batch nor changes its neighbours.
    EXPECT_EQ(outcomes[0].answer, "901011111111");
    EXPECT_EQ(outcomes[1].kind, Kind::Refused);
    EXPECT_EQ(outcomes[1].refusalCode, -2);
    EXPECT_EQ(outcomes[2].kind, Kind::Failed);
    EXPECT_EQ(outcomes[2].failure.kind, fax::SendError::HttpStatus);
    ASSERT_EQ(facts.size(), 1u);  // read and hashed once
    EXPECT_EQ(facts[0].size, 300001u);
    EXPECT_EQ(progressed, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1, 2}));

    // The same document sent alone to each number makes the same bytes.
    const std::vector<std::string> batch = server_.Requests();
    // This copy is taken before the single sends add to the server's list. Exactly three requests
    // also means that the failed third number was not tried again.
    ASSERT_EQ(batch.size(), 3u);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        fax::ServiceSettings alone = Settings();
        alone.FaxDestination = numbers[i];
        fax::SendHooks single;
        single.endpoint = Endpoint();
        // The outcome is ignored because only the bytes sent matter here; the second and third
        // numbers get no successful answer anyway.
        fax::SendDocument(alone, document, single);
        const std::vector<std::string> all = server_.Requests();
        // The server keeps the three batch requests and adds one per pass, so the first pass sees
        // 4 and the last sees 6. The newest request is at the back.
        ASSERT_EQ(all.size(), 4 + i);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two requests of over 400000
        // characters each.
        EXPECT_TRUE(all.back() == batch[i]) << "request " << i << " differs from a single send";
        EXPECT_EQ(MobileOf(batch[i]), numbers[i]);
    }
}

TEST_F(SendBatch, AStopEndsTheCurrentSendAndLeavesTheRestNotSent) {
    // Large enough that the stop lands while the second request is going out.
    const std::string document = Document(8 * 1024 * 1024);
    const std::vector<std::string> numbers = {"01011111111", "01022222222", "01033333333",
                                              "01044444444"};
    std::atomic<bool> stop{false};
    fax::BatchHooks hooks;
    hooks.endpoint = Endpoint();
    hooks.stop = &stop;
    hooks.progress = [&stop](const fax::BatchProgress& p) {
        // The stop must fall inside the second send: after some bytes have gone, but before half
        // of them. The first number is left to finish, and the flag stays set, so the later
        // numbers find it already raised.
        if (p.index == 1 && p.sent > 0 && p.sent < p.total / 2) {
            stop = true;
        }
    };
    const std::vector<fax::SendOutcome> outcomes =
        fax::SendBatch(Settings(), document, numbers, hooks);

    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0].kind, Kind::Answered);
    for (std::size_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The interrupted second number gets the same outcome as the two that were not started,
        // although part of its request went out.
        EXPECT_EQ(outcomes[i].kind, Kind::NotSent);
        EXPECT_EQ(outcomes[i].failure.kind, fax::SendError::Cancelled);
    }
    // The third and fourth numbers never reached the gateway.
    for (const std::string& request : server_.Requests()) {
        // The second number is left out of this check because its send had already begun when the
        // stop came.
        EXPECT_NE(MobileOf(request), numbers[2]);
        EXPECT_NE(MobileOf(request), numbers[3]);
    }
}

TEST_F(SendBatch, ADocumentThatCannotBeReadOrAHeldBatchSendsNothing) {
    const std::vector<std::string> numbers = {"01011111111", "01022222222"};
    fax::BatchHooks hooks;
    hooks.endpoint = Endpoint();
    const auto missing =
        fax::SendBatch(Settings(), (dir_.Path() / "nothing.pdf").string(), numbers, hooks);
    // The document fails as a whole, yet the result still holds one outcome per number, so callers
    // can match outcomes to numbers by index.
    ASSERT_EQ(missing.size(), 2u);
    for (const fax::SendOutcome& outcome : missing) {
        EXPECT_EQ(outcome.kind, Kind::DocumentError);
        EXPECT_EQ(outcome.document, fax::SendOutcome::Document::CannotOpen);
    }

    // Returning false holds the whole batch even though the document can be read.
    hooks.beforeBatch = [](const fax::DocumentFacts&) { return false; };
    const auto held = fax::SendBatch(Settings(), Document(10), numbers, hooks);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[1].kind, Kind::NotSent);

    // One recipient held back: the others go.
    hooks.beforeBatch = nullptr;
    hooks.beforeEach = [](std::size_t i) { return i != 0; };
    const auto skipped = fax::SendBatch(Settings(), Document(10), numbers, hooks);
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].kind, Kind::NotSent);
    EXPECT_EQ(skipped[1].kind, Kind::Answered);
    // The count covers all three batches of this test, so a single request also proves that the
    // missing document and the held batch sent nothing.
    ASSERT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(MobileOf(server_.Requests()[0]), numbers[1]);
}

TEST(KeepEachOnce, KeepsTheFirstOrderAndNamesEachRepeatOnce) {
    const std::vector<std::string> typed = {"1", "2", "1", "3", "2", "1"};
    const fax::UniqueNumbers kept = fax::KeepEachOnce(typed);
    EXPECT_EQ(kept.numbers, (std::vector<std::string>{"1", "2", "3"}));
    // "1" is typed three times but named once among the repeats, and "3" is absent because it came
    // once.
    EXPECT_EQ(kept.repeated, (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(fax::KeepEachOnce(std::vector<std::string>{}).numbers.empty());
}

}  // namespace
