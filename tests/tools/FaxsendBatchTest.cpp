// faxsend to several numbers: repeated --to and --to-file against a loopback
// gateway that answers by number, a line and a journal row per number, the
// batch's exit status, and lists that are refused before anything is sent.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "NumberGateway.h"
#include "Processes.h"
#include "journal/Journal.h"
#include "journal/PhoneBook.h"

namespace toolstest {
namespace {

using journal::Outcome;
using testsupport::LoopbackServer;

// Sends one document to several numbers by running faxsend against a loopback server inside the
// test process. AnswerByNumber picks the reply from the number, so a test chooses its outcomes by
// choosing numbers: those used here that begin with 010 are accepted with the job id 9 plus the
// number, 020 is refused with -2 and 030 gets HTTP status 500. Send builds the command line and
// waits for the end, and Sent then tells from the server's requests what really went out. The
// directory, server and journal are new for each test.
class FaxsendBatch : public ::testing::Test {
  protected:
    // Declared first because the initializers of journal_ and document_ call dir_.Path().
    TempDir dir_;
    std::unique_ptr<LoopbackServer> gateway_ =
        LoopbackServer::AtGatewayPort(&testsupport::AnswerByNumber);
    std::filesystem::path journal_ = dir_.Path() / "journal.sqlite3";
    std::filesystem::path document_ = dir_.Path() / "报价单.pdf";

    void SetUp() override { WriteFile(document_, "the quote, page one"); }

    std::filesystem::path List(const std::string& name, const std::string& text) {
        const auto path = dir_.Path() / name;
        WriteFile(path, text);
        return path;
    }
    // The extra options go before the document, which is the last argument. With journal false,
    // the --journal option is left out.
    Finished Send(std::vector<std::string> extra, bool journal = true) {
        std::vector<std::string> args = {
            "--settings", WriteSettings(dir_.Path() / "client.ini", gateway_->Address()).string()};
        if (journal) {
            args.insert(args.end(), {"--journal", journal_.string()});
        }
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(document_.string());
        return RunFaxsend(args, dir_.Path());
    }
    // Keeps the order of arrival and any repeats, so comparing the result checks order and count
    // as well as the numbers themselves.
    std::vector<std::string> Sent() const {
        std::vector<std::string> numbers;
        for (const std::string& request : gateway_->Requests()) {
            numbers.push_back(testsupport::MobileOf(request));
        }
        return numbers;
    }
};

TEST_F(FaxsendBatch, RepeatedToAndAListFileGiveALineAndAJournalRowPerNumber) {
    // Covers what a list may hold: a comment, a blank line, leading spaces, a CRLF ending and
    // punctuation. "  030-3333 3333" becomes 03033333333 and "(010) 4444.4444" becomes
    // 01044444444. The last line repeats the first --to.
    const auto list = List("branches.txt",
                           "# branch offices\n"
                           "\n"
                           "  030-3333 3333\r\n"
                           "(010) 4444.4444\n"
                           "01011111111\n");
    const Finished run =
        Send({"--to", "01011111111", "--to", "020 2222 2222", "--to-file", list.string()});

    EXPECT_EQ(run.status, 1) << run.err;  // a failure outranks a refusal
    // One line per distinct number in the order first named: the number, a tab, then the job id,
    // the refusal code or the failure. The last line shows that the batch goes on after a refusal
    // and a failure.
    EXPECT_EQ(run.out,
              "01011111111\t901011111111\n"
              "02022222222\t-2\n"
              "03033333333\tsend failed: the gateway answered with HTTP status 500: \"broken\"\n"
              "01044444444\t901044444444\n");
    EXPECT_NE(run.err.find("01011111111 is listed more than once; it is sent once"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("02022222222: the gateway refused the fax with answer -2"),
              std::string::npos)
        << run.err;
    // Four requests also mean that the repeated number went out once and that HTTP status 500
    // brought no second try.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"01011111111", "02022222222", "03033333333",
                                                "01044444444"}));

    auto store = journal::Journal::Open(journal_);
    ASSERT_TRUE(store);
    auto rows = store->List({}).value();
    ASSERT_EQ(rows.size(), 4u);
    std::reverse(rows.begin(), rows.end());  // oldest first
    // In the order of the reversed rows. The size check above keeps expected[i] within its four
    // entries.
    const struct {
        const char* number;
        Outcome outcome;
    } expected[] = {{"01011111111", Outcome::Accepted},
                    {"02022222222", Outcome::Refused},
                    {"03033333333", Outcome::Failed},
                    {"01044444444", Outcome::Accepted}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].intent.destination, expected[i].number);
        EXPECT_EQ(rows[i].end.outcome, expected[i].outcome);
        EXPECT_EQ(rows[i].intent.batchId, rows[0].intent.batchId);
        EXPECT_EQ(rows[i].intent.contentHash, rows[0].intent.contentHash);
        EXPECT_EQ(rows[i].intent.documentName, "报价单.pdf");
    }
    // The comparison in the loop would also hold if every batch id were empty.
    EXPECT_FALSE(rows[0].intent.batchId.empty());
    EXPECT_EQ(rows[0].end.jobId, "901011111111");
    EXPECT_EQ(rows[1].end.refusalCode, -2);
    EXPECT_NE(rows[2].end.failureReason.find("500"), std::string::npos);

    // The next batch gets an id of its own.
    ASSERT_EQ(Send({"--again", "--to", "01011111111", "--to", "01055555555"}).status, 0);
    const auto later = store->List({}).value();
    // Four rows from before and two new ones. List gives the newest first, so later[0] and
    // later[1] are the second batch, while rows still holds the first.
    ASSERT_EQ(later.size(), 6u);
    EXPECT_EQ(later[0].intent.batchId, later[1].intent.batchId);
    EXPECT_NE(later[0].intent.batchId, rows[0].intent.batchId);
}

TEST_F(FaxsendBatch, TheStatusIsTheMostSeriousAmongTheNumbers) {
    // The ranking is not numeric: a failure (1) outranks a refusal (3), which outranks success
    // (0). So one refused and one failed number give 1.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"all accepted", {"--to", "01011111111", "--to", "01022222222"}, 0},
        {"accepted and refused", {"--to", "01011111111", "--to", "02022222222"}, 3},
        {"refused and failed", {"--to", "02022222222", "--to", "03033333333"}, 1},
        {"one number from a list", {"--to-file", List("one.txt", "01033333333\n").string()}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 01011111111 occurs in two cases with the same document; with journal_ in use, the
        // duplicate guard would answer the second with status 4.
        const Finished run = Send(c.args, false);
        EXPECT_EQ(run.status, c.status) << run.err;
        // Each option stands for one line of output, as one.txt holds a single number. The
        // comparison is of whole strings, so counting --to does not count --to-file as well.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'),
                  std::count(c.args.begin(), c.args.end(), "--to") +
                      std::count(c.args.begin(), c.args.end(), "--to-file"));
    }
}

TEST_F(FaxsendBatch, AGroupOfThePhoneBookAndACsvListAreSentToo) {
    const auto bookPath = dir_.Path() / "book.sqlite3";
    {
        // The inner block closes the phone book before faxsend opens it.
        auto book = journal::PhoneBook::Open(bookPath);
        ASSERT_TRUE(book);
        ASSERT_TRUE(book->Add({0, "北京分公司", "01011111111", "", "", {"分公司"}}));
        ASSERT_TRUE(book->Add({0, "广州分公司", "02022222222", "", "", {"分公司"}}));
        // Belongs to no group, so its number must not turn up among the requests.
        ASSERT_TRUE(book->Add({0, "总部", "01099999999", "", "", {}}));
        ASSERT_TRUE(book->CreateGroup("空组"));
    }
    // The extension is in capitals, the text starts with a byte order mark, and the numbers stand
    // in the second of three columns. The quoted field "(010) 4444.4444" becomes 01044444444.
    const auto csv = List("客户.CSV",
                          "\xEF\xBB\xBF姓名,传真号码,单位\r\n"
                          "张三,010-3333 3333,甲公司\r\n"
                          "李四,\"(010) 4444.4444\",乙公司\r\n");
    const Finished run = Send(
        {"--phonebook", bookPath.string(), "--group", "分公司", "--to-file", csv.string()}, false);
    EXPECT_EQ(run.status, 3) << run.err;  // one refusal, the rest accepted
    // The lists' numbers come before the groups'.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"01033333333", "01044444444", "01011111111",
                                                "02022222222"}));

    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    } refused[] = {
        {"no such group",
         {"--phonebook", bookPath.string(), "--group", "没有"},
         "faxsend: --group: the phone book " + bookPath.string() + " has no group \"没有\""},
        {"an empty group",
         {"--phonebook", bookPath.string(), "--group", "空组"},
         "faxsend: no fax number to send to"},
        {"a bad CSV row",
         {"--to-file", List("bad.csv", "姓名,传真号码\n王五,0105555x555\n").string()},
         "faxsend: --to-file: " + (dir_.Path() / "bad.csv").string() +
             " line 2: \"0105555x555\" is not a fax number: character 8"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const Finished bad = Send(c.args, false);
        EXPECT_EQ(bad.status, 2);
        EXPECT_TRUE(bad.err.starts_with(c.error)) << bad.err;
    }
    // The four requests are those of the first run; the refused ones added none.
    EXPECT_EQ(gateway_->Requests().size(), 4u);
}

TEST_F(FaxsendBatch, ABadOrEmptyListIsRefusedBeforeAnythingIsSent) {
    const auto bad = List("bad.txt", "01011111111\n\n010-1111 x111\n");
    const auto empty = List("empty.txt", "# nobody yet\n\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {"bad line",
         {"--to", "01022222222", "--to-file", bad.string()},
         "faxsend: --to-file: " + bad.string() +
             " line 3: \"010-1111 x111\" is not a fax number: character 10 (\"x\") is not a "
             "digit"},
        {"bad --to among several",
         {"--to", "01022222222", "--to", "0102222222一"},
         "faxsend: --to \"0102222222一\" is not a fax number: character 11 (\"一\")"},
        {"empty list", {"--to-file", empty.string()}, "faxsend: no fax number to send to"},
        {"missing list",
         {"--to-file", (dir_.Path() / "none.txt").string()},
         "faxsend: --to-file: Cannot open file"},
    };
    // Two cases name the valid 01022222222 ahead of the bad entry. It must not go out either, so
    // the numbers have to be checked as a whole before the first send.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Finished run = Send(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with(c.error)) << run.err;
    }
    EXPECT_TRUE(gateway_->Requests().empty());
    // The runs did name this journal, so its absence shows that they stopped before creating it.
    EXPECT_FALSE(std::filesystem::exists(journal_));
}

TEST_F(FaxsendBatch, TheDuplicateGuardRefusesTheBatchOnceNamingEachNumber) {
    ASSERT_EQ(Send({"--to", "01011111111", "--to", "01022222222"}).status, 0);
    // The new number comes first, so a guard that checked each number just before its send would
    // already have sent it.
    const Finished again =
        Send({"--to", "01033333333", "--to", "01011111111", "--to", "01022222222"});
    EXPECT_EQ(again.status, 4);
    EXPECT_EQ(again.out, "");
    EXPECT_NE(again.err.find("already went to 01011111111"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("already went to 01022222222"), std::string::npos) << again.err;
    // The message names the numbers that hold the batch back, not the new one.
    EXPECT_EQ(again.err.find("01033333333"), std::string::npos) << again.err;
    EXPECT_EQ(gateway_->Requests().size(), 2u);

    const Finished forced = Send({"--again", "--to", "01033333333", "--to", "01011111111"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // Two requests from the first batch and two from the forced one; the refused batch added none.
    EXPECT_EQ(gateway_->Requests().size(), 4u);
}

TEST_F(FaxsendBatch, AThousandNumbersEachGetTheirLine) {
    std::string text;
    std::vector<std::string> numbers;
    for (int i = 0; i < 1000; ++i) {
        // Adding i to 10000000 keeps eight digits, so the numbers run from 01010000000 to
        // 01010000999, all distinct and eleven digits long.
        numbers.push_back("010" + std::to_string(10000000 + i));
        text += numbers.back() + "\n";
    }
    const Finished run = Send({"--to-file", List("many.txt", text).string()}, false);
    ASSERT_EQ(run.status, 0) << run.err;
    // The order must match too: the requests arrive in the order of the list.
    EXPECT_EQ(Sent(), numbers);
    std::string expected;
    for (const std::string& number : numbers) {
        // The gateway's job id is 9 plus the number, so the first line is 01010000000, a tab and
        // 901010000000.
        expected += number + "\t9" + number + "\n";
    }
    EXPECT_EQ(run.out, expected);
}

}  // namespace
}  // namespace toolstest
