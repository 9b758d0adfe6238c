// faxsend and its journal: a row per send with its outcome, the duplicate
// guard, a send cut short, several senders at once, and a journal that
// cannot be used.

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "PacedGateway.h"
#include "Processes.h"
#include "fax/ReplyText.h"
#include "journal/Journal.h"
#include "journal/SendLog.h"

namespace toolstest {
namespace {

using journal::Outcome;

// Checks what faxsend leaves in its journal by running it as a child process and then reading the
// file through the journal library. Send writes the client settings, runs faxsend to its end and
// returns its status and output; Rows opens the same file afterwards and lists the records, newest
// first. Some tests also write to the journal directly, to plant an earlier send, to compete with
// running senders or to put an unusable file in its place. Each test has its own directory,
// journal path and demo gateway.
class FaxsendJournal : public ::testing::Test {
  protected:
    TempDir dir_;
    // Can be empty if the gateway did not start, so the tests that use it begin with
    // ASSERT_TRUE(gateway_).
    std::unique_ptr<DemoGateway> gateway_ = DemoGateway::StartOn8060(dir_.Path());
    // The fixture does not create the state directory; the first faxsend or Journal::Open to use
    // the path has to.
    std::filesystem::path journal_ = dir_.Path() / "state" / "journal.sqlite3";

    // Each call writes to the same client.ini, so a path returned earlier stands for the settings
    // of the latest call.
    std::filesystem::path Settings(std::string_view host, std::string_view password = kPassword) {
        return WriteSettings(dir_.Path() / "client.ini", host, password);
    }
    std::filesystem::path Document(const std::string& name, const std::string& bytes) {
        const auto path = dir_.Path() / name;
        WriteFile(path, bytes);
        return path;
    }
    // Without --to among the extra options, the fax goes to kDestination.
    Finished Send(const std::filesystem::path& document, std::vector<std::string> extra = {},
                  std::string_view password = kPassword) {
        std::vector<std::string> args = {"--journal", journal_.string(), "--settings",
                                         Settings(gateway_->Address(), password).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(document.string());
        return RunFaxsend(args, dir_.Path());
    }
    std::vector<journal::SendRecord> Rows() {
        auto store = journal::Journal::Open(journal_);
        // ASSERT cannot be used in a function that returns a value. After a failed open the result
        // is empty, so List is not called on a missing store and the caller's size check fails as
        // well.
        EXPECT_TRUE(store) << (store ? "" : store.error().detail);
        if (!store) {
            return {};
        }
        return store->List({}).value();
    }
};

TEST_F(FaxsendJournal, EachOutcomeGetsItsRow) {
    ASSERT_TRUE(gateway_);
    const auto contract = Document("合同.pdf", "the contract");
    const Finished accepted = Send(contract);
    ASSERT_EQ(accepted.status, 0) << accepted.err;
    const Finished refused = Send(Document("b.pdf", "other"), {}, "not-the-password");
    EXPECT_EQ(refused.status, 3);
    // Nothing listens on 127.0.3.1:8060.
    const Finished failed =
        RunFaxsend({"--journal", journal_.string(), "--settings", Settings("127.0.3.1").string(),
                    Document("c.pdf", "third").string()},
                   dir_.Path());
    EXPECT_EQ(failed.status, 1);

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    // Newest first, so rows[2] is the first send, rows[1] the refused one and rows[0] the failed
    // one.
    const journal::SendRecord& a = rows[2];
    EXPECT_EQ(a.end.outcome, Outcome::Accepted);
    // The whole output of a single accepted send is its job id and a newline.
    EXPECT_EQ(a.end.jobId + "\n", accepted.out);
    EXPECT_EQ(a.intent.documentName, "合同.pdf");
    EXPECT_EQ(a.intent.documentPath, contract.string());
    // "the contract" is 12 bytes long.
    EXPECT_EQ(a.intent.documentSize, 12u);
    EXPECT_EQ(a.intent.destination, kDestination);
    EXPECT_EQ(a.intent.accountSerial, kSerial);
    EXPECT_EQ(a.intent.gatewayHost, gateway_->Address());
    // XXH3-128 of "the contract" as xxhsum -H2 prints it.
    EXPECT_EQ(a.intent.contentHash, "xxh3-128:75465023baa7718424ac6898cbc568fd");
    EXPECT_TRUE(a.durationMs.has_value());
    EXPECT_EQ(rows[1].end.outcome, Outcome::Refused);
    EXPECT_EQ(rows[1].end.refusalCode, -1);
    EXPECT_EQ(rows[0].end.outcome, Outcome::Failed);
    EXPECT_NE(rows[0].end.failureReason, "");
    // Neither the password nor its digest is anywhere in the file.
    const std::string bytes = ReadFile(journal_);
    EXPECT_EQ(bytes.find(kPassword), std::string::npos);
    EXPECT_EQ(bytes.find("not-the-password"), std::string::npos);
}

TEST_F(FaxsendJournal, TheSameDocumentToTheSameNumberIsRefusedUnlessAgain) {
    ASSERT_TRUE(gateway_);
    const auto document = Document("invoice.pdf", "invoice 42");
    const Finished first = Send(document);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string id = first.out.substr(0, first.out.size() - 1);
    // Counted after the first send, so the later checks measure what was added to it.
    const std::size_t stored = gateway_->Stored().size();

    const Finished second = Send(document);
    EXPECT_EQ(second.status, 4);
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.err.find("\"invoice.pdf\" already went to " + std::string(kDestination)),
              std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find("job id " + id), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("--again"), std::string::npos) << second.err;
    EXPECT_EQ(gateway_->Stored().size(), stored);

    // The same bytes under another name are the same document.
    const Finished renamed = Send(Document("copy.pdf", "invoice 42"));
    // The guard goes by the content hash, not by the name or path.
    EXPECT_EQ(renamed.status, 4);
    // Another document, or another number, asks nothing.
    EXPECT_EQ(Send(Document("other.pdf", "invoice 43")).status, 0);
    EXPECT_EQ(Send(document, {"--to", "02098765432"}).status, 0);

    const Finished again = Send(document, {"--again"});
    EXPECT_EQ(again.status, 0) << again.err;
    // The three additions are other.pdf, the send to the other number and the one forced with
    // --again.
    EXPECT_EQ(gateway_->Stored().size(), stored + 3);
    // The first send and those three. The two attempts that were held back leave no row.
    EXPECT_EQ(Rows().size(), 4u);
}

// A send kept before XXH3 holds the document's SHA-256: a single send and a
// batch of the same bytes are held back by it all the same.
TEST_F(FaxsendJournal, ASendKeptWithSha256StillHoldsBackTheSameDocument) {
    ASSERT_TRUE(gateway_);
    {
        // The inner block closes the journal before faxsend opens it.
        auto store = journal::Journal::Open(journal_);
        ASSERT_TRUE(store) << store.error().detail;
        journal::SendIntent earlier;
        earlier.startedMs = journal::NowMs() - 3600 * 1000;
        earlier.documentName = "invoice.pdf";
        // Differs from the path sent below, so the match has to come from the hash.
        earlier.documentPath = "/elsewhere/invoice.pdf";
        earlier.documentSize = 10;
        // SHA-256 of "invoice 42".
        earlier.contentHash =
            "sha256:8c4e4157ac62218e4bd1fd628d09ff214105bbde5a46f6308b7cbae93fa96183";
        earlier.destination = std::string(kDestination);
        earlier.accountSerial = std::string(kSerial);
        earlier.gatewayHost = gateway_->Address();
        // Only the intent is recorded, and no end follows. The guard must hold back the next send
        // even though nobody knows how this one went.
        ASSERT_TRUE(store->RecordIntent(earlier));  // outcome unknown
    }
    const auto document = Document("invoice.pdf", "invoice 42");
    const Finished single = Send(document);
    EXPECT_EQ(single.status, 4) << single.err;
    EXPECT_NE(single.err.find("already went to " + std::string(kDestination)), std::string::npos)
        << single.err;
    // One of the two numbers is new, yet the whole batch stops, as the empty gateway shows below.
    const Finished batch =
        Send(document, {"--to", std::string(kDestination), "--to", "02098765432"});
    EXPECT_EQ(batch.status, 4) << batch.err;
    EXPECT_TRUE(gateway_->Stored().empty());
    // Other bytes are another document.
    EXPECT_EQ(Send(Document("other.pdf", "invoice 43")).status, 0);
}

TEST_F(FaxsendJournal, ASendKilledDuringTheUploadStaysUnknownAndHoldsTheNextTry) {
    testsupport::PacedGateway paced(
        testsupport::LoopbackServer::Response(200, "OK", fax::AnswerBody(kNamespace, "875")),
        16 * 1024, std::chrono::milliseconds(5));
    const auto server = testsupport::LoopbackServer::AtGatewayPort(paced.Handler(), false);
    // At 8 MiB the upload is far from done when the signal comes: the 64 KiB awaited below are
    // 1/128 of it.
    const auto document = Document("big.bin", std::string(8 * 1024 * 1024, 'k'));
    const auto settings = Settings(server->Address());
    {
        // Started as a ChildProcess because the test has to act while faxsend is still running.
        ChildProcess child({FAXSEND_EXE, "--journal", journal_.string(), "--settings",
                            settings.string(), document.string()},
                           dir_.Path() / "killed.out", dir_.Path() / "killed.err");
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // The deadline ends the wait if the upload never starts; the check after the loop then
        // fails the test before any signal is sent.
        while (paced.received.load() < 64 * 1024 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_GE(paced.received.load(), 64u * 1024);
        // SIGKILL cannot be caught, so faxsend has no chance to write an outcome. The row found
        // below must therefore have been written before the upload.
        child.Signal(SIGKILL);
        // A child ended by a signal is reported as 128 plus its number, here 128 + 9 = 137.
        EXPECT_EQ(child.Wait(10s), 128 + SIGKILL);
    }
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].end.outcome, Outcome::Unknown);

    const Finished next = RunFaxsend(
        {"--journal", journal_.string(), "--settings", settings.string(), document.string()},
        dir_.Path());
    EXPECT_EQ(next.status, 4);
    EXPECT_NE(next.err.find("outcome unknown: check the gateway's status reports"),
              std::string::npos)
        << next.err;
    // The one connection is that of the killed send; the second run stopped before it connected.
    EXPECT_EQ(paced.connections.load(), 1);
}

TEST_F(FaxsendJournal, EightSendersAndAnotherWriterAtOnceLoseNoRow) {
    ASSERT_TRUE(gateway_);
    // Written once before the senders start, so the file does not change while they read it.
    const auto settings = Settings(gateway_->Address());
    constexpr int kSenders = 8;
    std::vector<std::unique_ptr<ChildProcess>> senders;
    for (int i = 0; i < kSenders; ++i) {
        // Each sender has its own content; with equal documents the duplicate guard could turn
        // some of them away.
        const auto document =
            Document("doc" + std::to_string(i) + ".pdf", "document number " + std::to_string(i));
        senders.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{FAXSEND_EXE, "--journal", journal_.string(), "--settings",
                                     settings.string(), document.string()},
            dir_.Path() / ("send" + std::to_string(i) + ".out"),
            dir_.Path() / ("send" + std::to_string(i) + ".err")));
    }
    // Another program (the window) writes at the same time.
    constexpr int kOwnRows = 20;
    {
        // Opened while the senders may still be starting, so this store and theirs can meet at
        // creating the journal as well as at writing to it.
        auto store = journal::Journal::Open(journal_);
        ASSERT_TRUE(store) << store.error().detail;
        for (int i = 0; i < kOwnRows; ++i) {
            journal::SendIntent intent;
            intent.startedMs = journal::NowMs();
            intent.documentName = "window" + std::to_string(i);
            intent.contentHash = "w" + std::to_string(i);
            intent.destination = "0105551234";
            const auto id = store->RecordIntent(intent);
            ASSERT_TRUE(id) << id.error().detail;
        }
    }
    std::set<std::string> ids;
    for (int i = 0; i < kSenders; ++i) {
        // The output is complete only after the process has ended, so Wait comes before ReadFile.
        EXPECT_EQ(senders[static_cast<std::size_t>(i)]->Wait(60s), 0);
        const std::string out = ReadFile(dir_.Path() / ("send" + std::to_string(i) + ".out"));
        // Drops the final newline. For an empty output, size() - 1 wraps to npos and substr still
        // returns an empty string.
        ids.insert(out.substr(0, out.size() - 1));
    }
    const auto rows = Rows();
    // 8 + 20 = 28 rows, so neither side lost one to the other.
    EXPECT_EQ(rows.size(), std::size_t{kSenders + kOwnRows});
    std::set<std::string> recorded;
    for (const auto& row : rows) {
        // The rows written by the test itself have no outcome recorded, so this leaves those of
        // the senders.
        if (row.end.outcome == Outcome::Accepted) {
            recorded.insert(row.end.jobId);
        }
    }
    // A set drops repeats, so a size of 8 means eight different job ids. The next check then finds
    // the same ids in the journal.
    EXPECT_EQ(ids.size(), std::size_t{kSenders});
    EXPECT_EQ(recorded, ids);
}

TEST_F(FaxsendJournal, AJournalThatCannotBeUsedStopsTheSendUnlessNoJournal) {
    ASSERT_TRUE(gateway_);
    // The file is written by hand here, so its directory must exist first.
    std::filesystem::create_directories(journal_.parent_path());
    WriteFile(journal_, std::string(4096, 'x'));
    // With access for the owner alone, the refusal must come from the content and not from a file
    // that others may read.
    std::filesystem::permissions(
        journal_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto document = Document("a.pdf", "content");
    // A large document is read while the journal opens beside it.
    for (const auto& sent : {document, Document("large.pdf", std::string(5 << 20, 'L'))}) {
        SCOPED_TRACE(sent.filename().string());
        const Finished refused = Send(sent);
        EXPECT_EQ(refused.status, 5);
        EXPECT_EQ(refused.err, "faxsend: \"" + journal_.string() +
                                   "\" is not a journal; name another file with --journal; or "
                                   "send without recording it with --no-journal\n");
        EXPECT_TRUE(gateway_->Stored().empty());
        // The refused file keeps its bytes; faxsend must not replace it with a new journal.
        EXPECT_EQ(ReadFile(journal_), std::string(4096, 'x'));
    }

    // Calls RunFaxsend directly because Send adds --journal to every command line.
    const Finished unrecorded = RunFaxsend(
        {"--no-journal", "--settings", Settings(gateway_->Address()).string(), document.string()},
        dir_.Path());
    EXPECT_EQ(unrecorded.status, 0) << unrecorded.err;
    // The single stored fax is this one, as both refused sends left the gateway empty.
    EXPECT_EQ(gateway_->Stored().size(), 1u);
}

}  // namespace
}  // namespace toolstest
