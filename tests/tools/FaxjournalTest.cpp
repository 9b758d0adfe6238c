// faxjournal against the demo gateway: sync ties the delivery reports to
// the sends faxsend recorded, and list, show and export read them back.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Processes.h"

namespace toolstest {
namespace {

// Runs faxsend and faxjournal as child processes on one journal file in a temporary directory and
// judges them by exit status, standard output and error text. The first test makes sends through a
// demo gateway, keeps the job ids that IdOf cuts from the output, then polls sync until the
// reports have arrived and looks for those ids in what list and show print. The second test needs
// no gateway: one failed send gives the single row that a table of commands is run against.
constexpr const char* kBusy = "02000000000";

// Adds no --journal, so callers pass it themselves and can put options before or after the command
// word.
Finished RunFaxjournal(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    std::vector<std::string> all = {FAXJOURNAL_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return RunToEnd(all, dir);
}

// Suits a single send, whose first line is the bare job id. With no newline, find gives npos and
// the whole output is returned, so an empty output gives an empty id.
std::string IdOf(const Finished& run) {
    return run.out.substr(0, run.out.find('\n'));
}

TEST(FaxjournalSync, TiesReportsToSendsShowsTheBusyFailureAndKeepsOthersUnmatched) {
    TempDir dir;
    const auto gateway =
        DemoGateway::StartOn8060(dir.Path(), {"--report-delay", "0.2", "--busy", kBusy});
    ASSERT_TRUE(gateway);
    const auto settings = WriteSettings(dir.Path() / "client.ini", gateway->Address());
    const auto journal = dir.Path() / "journal.sqlite3";
    // The text differs by name, so the duplicate guard does not take the three documents for one.
    // EXPECT is used because ASSERT cannot return from a lambda that has a result.
    const auto send = [&](const std::string& name, std::vector<std::string> extra) {
        const auto document = dir.Path() / name;
        WriteFile(document, "content of " + name);
        std::vector<std::string> args = {"--settings", settings.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(document.string());
        const Finished run = RunFaxsend(args, dir.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        return IdOf(run);
    };
    // The order of the three sends matters: the checks below expect the report for b.pdf to be #2
    // and the one for c.pdf to be #3.
    const std::string delivered = send("a.pdf", {"--journal", journal.string()});
    const std::string busy = send("b.pdf", {"--journal", journal.string(), "--to", kBusy});
    // Sent without this journal: as from another machine.
    const std::string elsewhere = send("c.pdf", {"--no-journal"});

    // The items come due after the delay: ask until all three are in.
    std::string synced;
    int added = 0;
    // At most 100 tries with 100 ms between them, about ten seconds of waiting before the test
    // gives up.
    for (int attempt = 0; attempt < 100 && added < 3; ++attempt) {
        const Finished run = RunFaxjournal(
            {"sync", "--journal", journal.string(), "--settings", settings.string()}, dir.Path());
        ASSERT_EQ(run.status, 0) << run.err;
        // An unmatched line can come from whichever run fetched its item, so the output of all
        // runs is kept.
        synced += run.out;
        // stoi reads the leading count and stops at the space after it: runs that print 1 and then
        // 2 bring added to 3.
        added += std::stoi(run.out);
        if (added < 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // Equality also catches an item that was counted twice.
    ASSERT_EQ(added, 3) << synced;
    EXPECT_NE(synced.find("unmatched: #3 delivered, stored as " + elsewhere + "\n"),
              std::string::npos)
        << synced;
    EXPECT_EQ(synced.find("unmatched: #1"), std::string::npos) << synced;
    EXPECT_EQ(synced.find("unmatched: #2"), std::string::npos) << synced;

    // Nothing new the next time: it asks after the highest item kept.
    const Finished again = RunFaxjournal(
        {"--journal", journal.string(), "--settings", settings.string(), "sync"}, dir.Path());
    // Comparing the whole output shows that the unmatched #3 is not reported a second time either.
    EXPECT_EQ(again.out, "0 new report items, 0 of them tied to no send in this journal\n");

    const Finished tsv =
        RunFaxjournal({"list", "--format", "tsv", "--journal", journal.string()}, dir.Path());
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    const std::string time = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";
    // regex_match must cover the whole output, so this also checks that the newest send comes
    // first and that c.pdf, sent with --no-journal, has no row. The busy send stays accepted while
    // its delivery column says failed.
    EXPECT_TRUE(std::regex_match(
        tsv.out,
        std::regex("time\tdocument\tnumber\toutcome\tid\tdelivery\n" + time + "\tb\\.pdf\t" +
                   kBusy + "\taccepted\t" + busy + "\tfailed: the line was busy, stored as " +
                   busy + "\n" + time + "\ta\\.pdf\t" + std::string(kDestination) + "\taccepted\t" +
                   delivered + "\tdelivered, stored as " + delivered + "\n")))
        << tsv.out;

    const Finished show = RunFaxjournal({"--journal", journal.string(), "show", "2"}, dir.Path());
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("job id: " + busy + "\n"), std::string::npos) << show.out;
    // XXH3-128 of "content of b.pdf" as xxhsum -H2 prints it, with its kind.
    EXPECT_NE(show.out.find("content hash: xxh3-128:c3a8bcbd355bcca8e60e788a104c2bea\n"),
              std::string::npos)
        << show.out;
    // Here #2 is the number of the report item, as in the sync output; it merely coincides with
    // entry 2 of the journal.
    EXPECT_NE(show.out.find("report: #2 failed: the line was busy, stored as " + busy + "\n"),
              std::string::npos)
        << show.out;
}

TEST(Faxjournal, ListFiltersAndFormatsAndExitStatuses) {
    TempDir dir;
    const auto settings = WriteSettings(dir.Path() / "client.ini", "127.0.3.1");
    const auto journal = dir.Path() / "journal.sqlite3";
    const auto document = dir.Path() / "报价单.pdf";
    WriteFile(document, "quote");
    // Nothing listens on 127.0.3.1: one failed send.
    const Finished failed = RunFaxsend(
        {"--journal", journal.string(), "--settings", settings.string(), document.string()},
        dir.Path());
    // The cases below rely on this: a send that fails still leaves its row.
    ASSERT_EQ(failed.status, 1);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;  // a regular expression for the whole output
    };
    const std::string time = "[0-9-]{10} [0-9:]{8}";
    // CSV lines end in CRLF and TSV lines in LF. The failed row closes with two empty fields, id
    // and delivery. Since .* does not cross a line end, those patterns admit a single row, and an
    // empty pattern matches empty output alone.
    const std::vector<Case> cases = {
        {"failed ones",
         {"list", "--outcome", "failed", "--format", "csv"},
         0,
         "time,document,number,outcome,id,delivery\r\n" + time + ",报价单\\.pdf," +
             std::string(kDestination) + ",failed,,\r\n"},
        {"accepted ones",
         {"--outcome", "accepted", "list", "--format", "csv"},
         0,
         "time,document,number,outcome,id,delivery\r\n"},
        {"since an hour ago",
         {"list", "--since", "1h", "--format", "tsv"},
         0,
         "time\tdocument\tnumber\toutcome\tid\tdelivery\n" + time + "\t报价单\\.pdf\t.*\n"},
        {"since tomorrow",
         {"list", "--since", "2999-01-01", "--format", "tsv"},
         0,
         "time\tdocument\tnumber\toutcome\tid\tdelivery\n"},
        {"json",
         {"export", "--format", "json"},
         0,
         "\\[\\{\"id\":1,.*\"document\":\"报价单\\.pdf\",.*"
         // XXH3-128 of "quote" as xxhsum -H2 prints it
         "\"content_hash\":\"xxh3-128:f6f3be289ddcc59c1948c4c5786908cb\","
         ".*\"outcome\":\"failed\",.*\\}\\]\n"},
        {"no such entry", {"show", "7"}, 3, ""},
        {"a bad since", {"list", "--since", "yesterday"}, 2, ""},
        {"a bad outcome", {"list", "--outcome", "lost"}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.push_back("--journal");
        args.push_back(journal.string());
        const Finished run = RunFaxjournal(args, dir.Path());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(std::regex_match(run.out, std::regex(c.out))) << run.out;
        // One check for both directions: a success leaves standard error empty, and a failure has
        // to explain itself there.
        EXPECT_EQ(run.err.empty(), c.status == 0) << run.err;
    }

    // A journal others may read is refused with what to do, and left alone.
    std::filesystem::permissions(journal, std::filesystem::perms::group_read,
                                 std::filesystem::perm_options::add);
    // Must come after the table: once the group may read the file, list no longer accepts this
    // journal.
    const Finished open = RunFaxjournal({"list", "--journal", journal.string()}, dir.Path());
    EXPECT_EQ(open.status, 5);
    EXPECT_NE(open.err.find("faxjournal: others may read the journal \"" + journal.string()),
              std::string::npos)
        << open.err;
}

}  // namespace
}  // namespace toolstest
