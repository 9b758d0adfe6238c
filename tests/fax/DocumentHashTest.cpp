/*
 * Sends documents from a temporary directory to a loopback server and checks what the beforeSend
 * hook is told and what its answer decides. The fixture supplies the settings, the hooks that
 * direct the send to the server, and a document on disk; each test calls SendDocument once, then
 * compares the outcome with what the hook saw and, where it matters, with the server's requests.
 * The order under test is read and hash, then hook, then request. A hook that returns false ends
 * the send there, and a document that cannot be read ends it before the hook.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "TempDir.h"
#include "fax/ContentHash.h"
#include "fax/ReplyText.h"
#include "fax/SendDocument.h"
#include "fax/SendFax.h"

namespace {

using testsupport::LoopbackServer;

class DocumentHash : public ::testing::Test {
  protected:
    testsupport::TempDir dir_;
    LoopbackServer server_{LoopbackServer::Answer(
        LoopbackServer::Response(200, "OK", fax::AnswerBody("http://tempuri.org/", "875")))};

    // The namespace is the same one that server_ puts in its answer. No port is set here; Hooks
    // supplies it through the endpoint.
    fax::ServiceSettings Settings() const {
        fax::ServiceSettings settings;
        settings.AccountSerial = fax::Secret(std::string_view("ABC-DEF-123-12345"));
        settings.AccountPassword = fax::Secret(std::string_view("secret"));
        settings.ServiceHost = "127.0.0.1";
        settings.ServiceNamespace = "http://tempuri.org/";
        settings.FaxDestination = "01012345678";
        return settings;
    }
    fax::SendHooks Hooks(std::function<bool(const fax::DocumentFacts&)> beforeSend) const {
        fax::SendHooks hooks;
        hooks.endpoint = fax::Endpoint{"127.0.0.1", server_.Port()};
        hooks.beforeSend = std::move(beforeSend);
        return hooks;
    }
    std::string Document(const std::string& bytes) const {
        const auto path = dir_.Path() / "doc.pdf";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed on for reading. The file name is fixed: a second call in one
        // test would overwrite the first document.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

TEST_F(DocumentHash, ComesFromTheReadBeforeTheRequestAcrossManyPieces) {
    // Over the hashed piece size, not a multiple of it.
    std::string bytes(3 * 1024 * 1024 + 12345, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 2654435761u >> 13);
    }
    // Hashed in a single call, as an independent value for the hash that the send builds up from
    // pieces.
    const std::string expected = fax::HashContent(fax::kContentHashKind, bytes);
    std::vector<fax::DocumentFacts> seen;
    bool bytesGiven = false;
    // Starts at a value that cannot pass the check for 0 below, so the test also fails if the hook
    // never runs.
    std::size_t requestsBefore = 99;
    const fax::SendOutcome outcome =
        fax::SendDocument(Settings(), Document(bytes), Hooks([&](const fax::DocumentFacts& facts) {
                              seen.push_back(facts);
                              // Compared inside the hook, so the test does not rely on facts.bytes
                              // staying valid after the call.
                              bytesGiven = facts.bytes == bytes;
                              requestsBefore = server_.Requests().size();
                              return true;
                          }));
    EXPECT_EQ(outcome.kind, fax::SendOutcome::Kind::Answered);
    EXPECT_EQ(outcome.answer, "875");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].size, bytes.size());
    EXPECT_EQ(seen[0].contentHash, expected);
    EXPECT_TRUE(bytesGiven);
    EXPECT_EQ(requestsBefore, 0u);
    EXPECT_EQ(server_.Requests().size(), 1u);
}

// Returning false must show up as NotSent with Cancelled, and the server must not have seen a
// single request.
TEST_F(DocumentHash, DecliningSendsNothing) {
    const fax::SendOutcome outcome = fax::SendDocument(
        Settings(), Document("abc"), Hooks([](const fax::DocumentFacts& facts) {
            EXPECT_EQ(facts.contentHash, "xxh3-128:06b05ab6733a618578af5f94892f3950");
            return false;
        }));
    EXPECT_EQ(outcome.kind, fax::SendOutcome::Kind::NotSent);
    EXPECT_EQ(outcome.failure.kind, fax::SendError::Cancelled);
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(DocumentHash, AnUnreadableDocumentNeverReachesTheHook) {
    // The hook sets this and returns true in one expression, so if it were reached by mistake the
    // send would not be declined and the outcome would differ as well.
    bool called = false;
    const fax::SendOutcome outcome =
        fax::SendDocument(Settings(), (dir_.Path() / "missing.pdf").string(),
                          Hooks([&called](const fax::DocumentFacts&) { return called = true; }));
    EXPECT_EQ(outcome.kind, fax::SendOutcome::Kind::DocumentError);
    EXPECT_FALSE(called);
}

}  // namespace
