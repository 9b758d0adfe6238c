/*
 * Runs the journal on real SQLite files in temporary folders and checks what it stores, finds and
 * lists. A send takes two writes: RecordIntent adds a row whose outcome reads as unknown and
 * returns its id, and RecordEnd then fills in the result under that id. Get, List, FindDuplicate
 * and the report calls read those rows back. Tests about older or newer files first build them
 * through the plain Database class, close it, and then let Journal open the result. The later
 * tests let several processes write at once, watch the size of the WAL over hundreds of sends, and
 * check how the default path follows the environment.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "JournalSupport.h"
#include "ScopedEnv.h"
#include "SharedValues.h"
#include "TempDir.h"
#include "fax/Paths.h"
#include "journal/Database.h"
#include "journal/Journal.h"

namespace {

using journal::Outcome;
using journaltest::Facts;
using journaltest::Intent;
using journaltest::OpenOrFail;
using testsupport::kNow;

// In milliseconds, the unit of startedMs and kNow: 3,600,000.
constexpr std::int64_t kHour = 3600 * 1000;

TEST(Journal, EachOutcomeIsKeptAsWritten) {
    struct Case {
        const char* name;
        journal::SendEnd end;
    };
    // The values of an end stand in the order outcome, job id, refusal code, answer text, failure
    // reason, duration. The refused case keeps the code both as the number -3 and as the text
    // "-3", and the two are compared separately below.
    const std::vector<Case> cases = {
        {"accepted", {Outcome::Accepted, "202612161234", std::nullopt, "202612161234", "", 812}},
        {"refused", {Outcome::Refused, "", -3, "-3", "", 95}},
        {"failed", {Outcome::Failed, "", std::nullopt, "", "connection refused", 4}},
        {"cancelled", {Outcome::Cancelled, "", std::nullopt, "", "", 1500}},
    };
    testsupport::TempDir dir;
    journal::Journal store = OpenOrFail(dir.Path() / "journal.sqlite3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case records the same content to the same number in one store. RecordIntent takes
        // them all: looking for duplicates is a separate call, FindDuplicate, left to the caller.
        const journal::Result<std::int64_t> id =
            store.RecordIntent(Intent("ab", "0105551234", kNow));
        ASSERT_TRUE(id);
        ASSERT_TRUE(store.RecordEnd(*id, c.end));
        const auto row = store.Get(*id);
        // Two layers: the outer result says whether the query worked, the inner optional whether a
        // row has that id.
        ASSERT_TRUE(row && row->has_value());
        const journal::SendRecord& record = **row;
        EXPECT_EQ(record.end.outcome, c.end.outcome);
        // The case's name doubles as the expected text of the outcome.
        EXPECT_EQ(journal::OutcomeName(record.end.outcome), c.name);
        EXPECT_EQ(record.end.jobId, c.end.jobId);
        EXPECT_EQ(record.end.refusalCode, c.end.refusalCode);
        EXPECT_EQ(record.end.answerText, c.end.answerText);
        EXPECT_EQ(record.end.failureReason, c.end.failureReason);
        EXPECT_EQ(record.durationMs, c.end.durationMs);
        EXPECT_EQ(record.intent.documentName, "合同.pdf");
        EXPECT_EQ(record.intent.documentPath, "/home/user/文档/合同.pdf");
        EXPECT_EQ(record.intent.documentSize, 1234u);
        EXPECT_EQ(record.intent.accountSerial, "ABC-DEF-123-12345");
        EXPECT_EQ(record.intent.gatewayHost, "127.0.0.1");
        EXPECT_EQ(record.intent.startedMs, kNow);
    }
}

TEST(Journal, AnIntentNeverCompletedReadsAsUnknownAfterReopening) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / "journal.sqlite3";
    std::int64_t id = 0;
    {
        // The journal is closed with no RecordEnd, as when a program stops between the two writes.
        // The id is carried out of the block to find the row again.
        journal::Journal store = OpenOrFail(path);
        id = store.RecordIntent(Intent("ab", "0105551234", kNow)).value();
    }
    journal::Journal store = OpenOrFail(path);
    const auto row = store.Get(id);
    ASSERT_TRUE(row && row->has_value());
    EXPECT_EQ((*row)->end.outcome, Outcome::Unknown);
    // The duration comes only with the end, so here it is absent and not zero.
    EXPECT_FALSE((*row)->durationMs.has_value());
}

TEST(Journal, TheFileAndItsNewFolderAreOwnerOnly) {
    testsupport::TempDir dir;
    // Neither "state" nor "faxclient" exists yet, so opening the journal has to create both.
    const auto path = dir.Path() / "state" / "faxclient" / "journal.sqlite3";
    {
        journal::Journal store = OpenOrFail(path);
        ASSERT_TRUE(store.RecordIntent(Intent("ab", "1", kNow)));
    }
    struct stat file {};
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(::stat(path.parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(Journal, DuplicateIsTheSameContentToTheSameNumberAcceptedOrUnknownWithinTheWindow) {
    struct Case {
        const char* name;
        const char* hash;
        const char* number;
        std::int64_t age;  // how long before kNow the earlier send started
        Outcome earlier;
        int hours;
        bool duplicate;
    };
    // The stored row is the same in each case apart from its age and outcome: content "h1" to
    // 0105551234. The hash and number in the table are what is asked for afterwards. A row 25
    // hours old is outside a window of 24 hours but inside one of 48, and a window of 0 hours
    // finds nothing, even for a send one hour old.
    const std::vector<Case> cases = {
        {"accepted an hour ago", "h1", "0105551234", kHour, Outcome::Accepted, 24, true},
        {"outcome unknown", "h1", "0105551234", kHour, Outcome::Unknown, 24, true},
        {"refused", "h1", "0105551234", kHour, Outcome::Refused, 24, false},
        {"failed", "h1", "0105551234", kHour, Outcome::Failed, 24, false},
        {"cancelled", "h1", "0105551234", kHour, Outcome::Cancelled, 24, false},
        {"other content", "h2", "0105551234", kHour, Outcome::Accepted, 24, false},
        {"other number", "h1", "0105559999", kHour, Outcome::Accepted, 24, false},
        {"window passed", "h1", "0105551234", 25 * kHour, Outcome::Accepted, 24, false},
        {"a wider window", "h1", "0105551234", 25 * kHour, Outcome::Accepted, 48, true},
        {"guard off", "h1", "0105551234", kHour, Outcome::Accepted, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, because a row left by an earlier case could be found as the
        // duplicate.
        testsupport::TempDir dir;
        journal::Journal store = OpenOrFail(dir.Path() / "j.sqlite3");
        const std::int64_t id =
            store.RecordIntent(Intent("h1", "0105551234", kNow - c.age)).value();
        // Unknown is not written: it is what a row reads as while RecordEnd has not been called.
        if (c.earlier != Outcome::Unknown) {
            ASSERT_TRUE(store.RecordEnd(id, {c.earlier, "77", std::nullopt, "77", "", 10}));
        }
        // The facts carry a hash and no bytes, which is enough when the stored hash is of the same
        // kind.
        const auto found = store.FindDuplicate(Facts(c.hash), c.number, c.hours, kNow);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->has_value(), c.duplicate);
        if (found->has_value()) {
            EXPECT_EQ((*found)->id, id);
        }
    }
}

TEST(Journal, ListIsNewestFirstAndFilters) {
    testsupport::TempDir dir;
    journal::Journal store = OpenOrFail(dir.Path() / "j.sqlite3");
    std::vector<std::int64_t> ids;
    // Four sends, one hour apart from kNow on. The third goes to another number and gets no end
    // below, so it is the one row that the filters for unknown and for "0205" should find.
    for (int i = 0; i < 4; ++i) {
        journal::SendIntent intent =
            Intent("h", i == 2 ? "0205550000" : "0105551234", kNow + i * kHour);
        ids.push_back(store.RecordIntent(intent).value());
    }
    ASSERT_TRUE(store.RecordEnd(ids[0], {Outcome::Accepted, "900001", std::nullopt, "", "", 1}));
    ASSERT_TRUE(store.RecordEnd(ids[1], {Outcome::Refused, "", -1, "-1", "", 1}));
    ASSERT_TRUE(store.RecordEnd(ids[3], {Outcome::Accepted, "900004", std::nullopt, "", "", 1}));

    const auto all = store.List({});
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 4u);
    // Newest first means ids[3], started at kNow + 3 h, leads and ids[0], started at kNow, comes
    // last.
    EXPECT_EQ((*all)[0].id, ids[3]);
    EXPECT_EQ((*all)[3].id, ids[0]);

    // The time limit includes its own moment: ids[2] started at exactly kNow + 2 h and is still
    // listed, after ids[3].
    const auto since = store.List({kNow + 2 * kHour, std::nullopt, "", std::nullopt});
    ASSERT_TRUE(since);
    ASSERT_EQ(since->size(), 2u);
    EXPECT_EQ((*since)[1].id, ids[2]);

    const auto accepted = store.List({std::nullopt, Outcome::Accepted, "", std::nullopt});
    ASSERT_TRUE(accepted);
    ASSERT_EQ(accepted->size(), 2u);
    // The order holds under a filter too: of the two accepted sends the later one, 900004, comes
    // first.
    EXPECT_EQ((*accepted)[0].end.jobId, "900004");

    const auto unknown = store.List({std::nullopt, Outcome::Unknown, "", std::nullopt});
    ASSERT_TRUE(unknown);
    ASSERT_EQ(unknown->size(), 1u);
    EXPECT_EQ((*unknown)[0].id, ids[2]);

    // The text filter needs only part of a number: "0205" finds 0205550000.
    const auto byNumber = store.List({std::nullopt, std::nullopt, "0205", std::nullopt});
    ASSERT_TRUE(byNumber);
    ASSERT_EQ(byNumber->size(), 1u);
    EXPECT_EQ((*byNumber)[0].id, ids[2]);

    // The same text filter also looks at job ids, and none of the numbers contains "900001".
    const auto byId = store.List({std::nullopt, std::nullopt, "900001", std::nullopt});
    ASSERT_TRUE(byId);
    ASSERT_EQ(byId->size(), 1u);
    EXPECT_EQ((*byId)[0].id, ids[0]);
}

TEST(Journal, ReportItemsTieByJobIdAndTheRestStayUnmatched) {
    testsupport::TempDir dir;
    journal::Journal store = OpenOrFail(dir.Path() / "j.sqlite3");
    const std::int64_t sent = store.RecordIntent(Intent("h", "0105551234", kNow)).value();
    ASSERT_TRUE(store.RecordEnd(sent, {Outcome::Accepted, "500001", std::nullopt, "", "", 1}));
    // This row has the same content and number as the accepted one but an empty job id, so a
    // report tied by anything other than the job id would show up here as well.
    const std::int64_t refused = store.RecordIntent(Intent("h", "0105551234", kNow)).value();
    ASSERT_TRUE(store.RecordEnd(refused, {Outcome::Refused, "", -1, "-1", "", 1}));

    // With no items kept yet the highest is 0, not an error.
    EXPECT_EQ(store.HighestReportItem("127.0.0.1", "ABC-DEF-123-12345").value(), 0);
    const std::vector<journal::ReportItem> items = {
        {7, "500001", "delivered", kNow, std::nullopt},
        {9, "123456", "delivered", kNow, std::nullopt},  // from another machine
    };
    // The result counts the items newly added. Both count, including the one whose job id matches
    // no send.
    EXPECT_EQ(store.KeepReportItems("127.0.0.1", "ABC-DEF-123-12345", items).value(), 2);
    // The same items again add nothing.
    EXPECT_EQ(store.KeepReportItems("127.0.0.1", "ABC-DEF-123-12345", items).value(), 0);
    // The unmatched item 9 counts towards the highest as well, not just the tied item 7.
    EXPECT_EQ(store.HighestReportItem("127.0.0.1", "ABC-DEF-123-12345").value(), 9);
    // Items are kept apart by gateway host, so another host with the same serial still starts at
    // 0.
    EXPECT_EQ(store.HighestReportItem("127.0.0.2", "ABC-DEF-123-12345").value(), 0);

    const auto tied = store.ReportsFor(sent);
    ASSERT_TRUE(tied);
    ASSERT_EQ(tied->size(), 1u);
    EXPECT_EQ((*tied)[0].itemId, 7);
    EXPECT_EQ((*tied)[0].text, "delivered");
    // The send's id was not part of the item handed in; the journal found it through job id
    // 500001.
    EXPECT_EQ((*tied)[0].sendId, sent);
    EXPECT_TRUE(store.ReportsFor(refused).value().empty());

    const auto unmatched = store.UnmatchedReports();
    ASSERT_TRUE(unmatched);
    ASSERT_EQ(unmatched->size(), 1u);
    EXPECT_EQ((*unmatched)[0].jobId, "123456");
}

// The first schema exactly as the first release wrote it; it must stay openable.
constexpr const char* kFirstSchema =
    "CREATE TABLE sends ("
    " id INTEGER PRIMARY KEY,"
    " started_ms INTEGER NOT NULL,"
    " document_name TEXT NOT NULL,"
    " document_path TEXT NOT NULL,"
    " document_size INTEGER NOT NULL,"
    " content_sha256 TEXT NOT NULL,"
    " destination TEXT NOT NULL,"
    " account_serial TEXT NOT NULL,"
    " gateway_host TEXT NOT NULL,"
    " batch_id TEXT NOT NULL DEFAULT '',"
    " outcome TEXT NOT NULL DEFAULT 'unknown',"
    " job_id TEXT NOT NULL DEFAULT '',"
    " refusal_code INTEGER,"
    " answer_text TEXT NOT NULL DEFAULT '',"
    " failure_reason TEXT NOT NULL DEFAULT '',"
    " duration_ms INTEGER);"
    "CREATE INDEX sends_by_time ON sends (started_ms);"
    "CREATE INDEX sends_by_content ON sends (content_sha256, destination, started_ms);"
    "INSERT INTO sends (started_ms, document_name, document_path, document_size, content_sha256,"
    " destination, account_serial, gateway_host, outcome, job_id, duration_ms)"
    " VALUES (1700000000000, 'a.pdf', '/tmp/a.pdf', 10, 'feed', '0105551234',"
    " 'ABC-DEF-123-12345', '127.0.0.1', 'accepted', '424242', 300);"
    "PRAGMA user_version=1;";

TEST(Journal, AFileOfTheFirstSchemaOpensWithItsRowsAndGainsReports) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / "old.sqlite3";
    {
        // Built through Database because Journal would create its current schema. The block closes
        // the connection before the journal opens the file.
        journal::Database db;
        ASSERT_TRUE(db.Open(path.string(), true));
        ASSERT_TRUE(db.Execute(kFirstSchema));
    }
    // Database, unlike Journal, is not relied on here for the file's mode. Without owner-only
    // access the journal would refuse the file as open to others.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    journal::Journal store = OpenOrFail(path);
    const auto rows = store.List({});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].end.jobId, "424242");
    EXPECT_EQ((*rows)[0].end.outcome, Outcome::Accepted);
    // The first schema has only the sends table, so keeping an item shows that opening the file
    // added a place for reports. The result is 1, for one new item.
    EXPECT_EQ(store
                  .KeepReportItems("127.0.0.1", "ABC-DEF-123-12345",
                                   {{1, "424242", "delivered", kNow, std::nullopt}})
                  .value(),
              1);
    // The report is tied to a row written before reports existed, through its job id 424242.
    EXPECT_EQ(store.ReportsFor((*rows)[0].id).value().size(), 1u);

    journal::Database check;
    ASSERT_TRUE(check.Open(path.string(), false));
    // Opening must also raise the stored version from 1 to the current one, or the next opening
    // would start from the old schema again.
    EXPECT_EQ(check.QueryNumber("PRAGMA user_version").value(), journal::kSchemaVersion);
}

TEST(Journal, RowsHashedWithSha256BeforeStillShowAndStillGuard) {
    // "abc": its SHA-256 (FIPS 180-2) and its XXH3-128 as xxhsum -H2 prints it.
    const std::string abcSha256 =
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string abcXxh3 = "xxh3-128:06b05ab6733a618578af5f94892f3950";
    testsupport::TempDir dir;
    const auto path = dir.Path() / "before.sqlite3";
    {
        journal::Database db;
        ASSERT_TRUE(db.Open(path.string(), true));
        // The second schema, whose rows hold a bare SHA-256: the first and
        // the step after it, unchanged since.
        ASSERT_TRUE(db.Execute(kFirstSchema));
        // Applies the single step that follows version 1. Stopping there leaves a file of the
        // second schema, which the journal must then bring up to date by itself.
        ASSERT_TRUE(journal::MigrateStep(db, 1));
        ASSERT_TRUE(db.Execute("PRAGMA user_version=2"));
        journal::Statement insert(
            db,
            "INSERT INTO sends (started_ms, document_name, document_path, document_size,"
            " content_sha256, destination, account_serial, gateway_host, outcome, job_id)"
            " VALUES (?1, 'abc.doc', '/tmp/abc.doc', 3, ?2, ?3, 'ABC-DEF-123-12345',"
            " '127.0.0.1', ?4, ?5)");
        // With the row that kFirstSchema inserts, the file holds four sends. The refused one is
        // newer than the accepted one to the same number, so a guard that merely took the latest
        // row would pick the wrong one.
        const struct {
            std::int64_t startedMs;
            const char* number;
            const char* outcome;
            const char* jobId;
        } rows[] = {
            {kNow - 3 * kHour, "0105551234", "accepted", "111"},
            {kNow - 2 * kHour, "0105551234", "refused", ""},
            {kNow - 2 * kHour, "0105559999", "unknown", ""},
        };
        for (const auto& row : rows) {
            // One prepared statement serves all three rows; SQLite needs it reset before new
            // values can be bound and it can run again.
            insert.Reset();
            insert.Bind(1, row.startedMs);
            insert.Bind(2, std::string_view(abcSha256));
            insert.Bind(3, std::string_view(row.number));
            insert.Bind(4, std::string_view(row.outcome));
            insert.Bind(5, std::string_view(row.jobId));
            ASSERT_TRUE(insert.Run());
        }
    }
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);

    journal::Journal store = OpenOrFail(path);
    const auto listed = store.List({});
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 4u);
    for (const journal::SendRecord& row : *listed) {
        // Opening puts "sha256:" in front of the bare hashes, so "feed" reads as "sha256:feed" and
        // cannot be taken for a hash of the other kind.
        EXPECT_EQ(row.intent.contentHash,
                  row.intent.documentName == "a.pdf" ? "sha256:feed" : "sha256:" + abcSha256);
    }
    // Newest first gives the unknown row at 0, the refused at 1, the accepted at 2 and a.pdf at 3.
    // The first two both started at kNow - 2 h, and the one inserted later comes first.
    const std::int64_t accepted = (*listed)[2].id;
    EXPECT_EQ((*listed)[2].end.jobId, "111");

    // Named strings and not temporaries, because the facts in the table below refer to these bytes
    // and need them alive until the loop ends.
    const std::string abc = "abc";
    const std::string abd = "abd";
    struct Case {
        const char* name;
        fax::DocumentFacts document;
        const char* number;
        std::optional<std::int64_t> found;
    };
    // The hash handed over is XXH3 while the old rows hold SHA-256, so the two can never be equal
    // as text. A match has to come from the bytes, which is why these facts carry them. The first
    // case must name the accepted row, 3 hours old, and pass over the newer refused one.
    const std::vector<Case> cases = {
        {"the same bytes, accepted", Facts(abcXxh3, abc), "0105551234", accepted},
        {"the same bytes, outcome unknown", Facts(abcXxh3, abc), "0105559999", (*listed)[0].id},
        {"other bytes", Facts("xxh3-128:" + std::string(32, '1'), abd), "0105551234", std::nullopt},
        {"another number", Facts(abcXxh3, abc), "0105550000", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = store.FindDuplicate(c.document, c.number, 24, kNow);
        ASSERT_TRUE(found);
        ASSERT_EQ(found->has_value(), c.found.has_value());
        if (c.found) {
            EXPECT_EQ((*found)->id, *c.found);
        }
    }
    // Past the window the old rows guard no more.
    EXPECT_FALSE(
        store.FindDuplicate(Facts(abcXxh3, abc), "0105551234", 2, kNow).value().has_value());

    // A later send of the same bytes, kept with XXH3, is the one named.
    const std::int64_t later =
        store.RecordIntent(Intent(abcXxh3, "0105551234", kNow - kHour)).value();
    // Two rows now match: the old one by SHA-256 from 3 hours ago and the new one by XXH3 from 1
    // hour ago. The newer is returned whichever hash it was stored with, and it counts although
    // its outcome is still unknown.
    const auto latest = store.FindDuplicate(Facts(abcXxh3, abc), "0105551234", 24, kNow);
    ASSERT_TRUE(latest && latest->has_value());
    EXPECT_EQ((*latest)->id, later);

    journal::Database check;
    ASSERT_TRUE(check.Open(path.string(), false));
    EXPECT_EQ(check.QueryNumber("PRAGMA user_version").value(), journal::kSchemaVersion);
}

TEST(Journal, AFileOfALaterVersionIsRefusedUntouched) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / "new.sqlite3";
    {
        journal::Database db;
        ASSERT_TRUE(db.Open(path.string(), true));
        // Version 99 is to stand above any version this journal knows, and the file has none of
        // the journal's tables.
        ASSERT_TRUE(db.Execute("CREATE TABLE future (x); PRAGMA user_version=99;"));
    }
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const auto opened = journal::Journal::Open(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, journal::ErrorKind::TooNew);
    journal::Database check;
    ASSERT_TRUE(check.Open(path.string(), false));
    // Still 99, so the refusal came before any step that would have set the version to the
    // journal's own.
    EXPECT_EQ(check.QueryNumber("PRAGMA user_version").value(), 99);
}

TEST(Journal, EightProcessesAndThisOneWriteAtOnceAndNoRowIsLost) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / "shared.sqlite3";
    constexpr int kWriters = 8;
    constexpr int kRows = 25;
    // A pipe holds every writer until all are forked, so they start together.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // Forked before this process opens the journal, because an SQLite connection must not be
        // carried into a child process.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child closes its own copy of the write end, or its read would never see the end of
        // the pipe. No byte is ever sent: read returns once the last write end is closed. It
        // leaves through _exit, so it neither runs the parent's remaining tests nor destroys the
        // shared folder. Exit code 10 means the journal did not open, 11 that a write failed.
        if (pid == 0) {
            ::close(gate[1]);
            char go = 0;
            (void)::read(gate[0], &go, 1);
            // Open and not OpenOrFail, so that a failure reaches the parent as an exit code.
            auto opened = journal::Journal::Open(path);
            if (!opened) {
                ::_exit(10);
            }
            for (int i = 0; i < kRows; ++i) {
                // Unique across all writers, such as "w3-7". It is also used as the job id, which
                // lets the check below tell whether an end landed on the row of its own intent.
                const std::string hash = "w" + std::to_string(w) + "-" + std::to_string(i);
                const auto id = opened->RecordIntent(Intent(hash, "0105551234", kNow));
                if (!id ||
                    !opened->RecordEnd(*id, {Outcome::Accepted, hash, std::nullopt, "", "", 1})) {
                    ::_exit(11);
                }
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // all start
    {
        // This process writes while the children do, as a ninth writer.
        journal::Journal store = OpenOrFail(path);
        for (int i = 0; i < kRows; ++i) {
            const std::string hash = "main-" + std::to_string(i);
            const auto id = store.RecordIntent(Intent(hash, "0105551234", kNow));
            ASSERT_TRUE(id) << id.error().detail;
            ASSERT_TRUE(store.RecordEnd(*id, {Outcome::Accepted, hash, std::nullopt, "", "", 1}));
        }
    }
    for (const pid_t pid : children) {
        int status = 0;
        // All children must have ended before the rows are counted. A child killed by a signal
        // fails the check too, since WIFEXITED is then false.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    journal::Journal store = OpenOrFail(path);
    const auto rows = store.List({});
    ASSERT_TRUE(rows);
    std::set<std::string> seen;
    for (const journal::SendRecord& row : *rows) {
        EXPECT_EQ(row.end.outcome, Outcome::Accepted);
        EXPECT_EQ(row.end.jobId, row.intent.contentHash);
        seen.insert(row.intent.contentHash);
    }
    // Nine writers with 25 rows each make 225. The row count shows that none is lost or written
    // twice, and the same number of different hashes shows that none replaced another.
    EXPECT_EQ(rows->size(), std::size_t{(kWriters + 1) * kRows});
    EXPECT_EQ(seen.size(), std::size_t{(kWriters + 1) * kRows});
    for (int w = 0; w < kWriters; ++w) {
        EXPECT_TRUE(seen.contains("w" + std::to_string(w) + "-" + std::to_string(kRows - 1)));
    }
}

// Each faxsend opens the journal for one send. A WAL that only a connection
// which saw the copy could start over grew with every such send, and every
// open reads all of it.
TEST(Journal, OpenedOncePerSendItsWalStaysShortAndAReaderNeverMakesASendWait) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / "journal.sqlite3";
    const auto wal = dir.Path() / "journal.sqlite3-wal";
    // Each call opens the journal, records one send and closes it again, as separate runs of a
    // program would. The wait of 60 seconds is long on purpose: a send held up by the reader below
    // would then break the time limit plainly.
    const auto sendOnce = [&](int i) {
        journaltest::RecordOneSend(path, i, {.busyTimeoutMs = 60000});
    };
    // 300 sends write about 7 MiB to a WAL that is never started over.
    constexpr std::uintmax_t kShort = 512 * 1024;
    std::uintmax_t longest = 0;
    for (int i = 0; i < 300; ++i) {
        sendOnce(i);
        // Measured after the send has closed its connection. The WAL must still exist then,
        // because file_size throws for a missing file. The longest value is kept, so a short final
        // size cannot hide growth in between.
        longest = std::max(longest, std::filesystem::file_size(wal));
    }
    EXPECT_LT(longest, kShort);

    // A reader in the middle of a read holds the WAL: sends neither wait for
    // it nor lose a row, and once it ends the WAL is started over, not grown.
    journal::Database reader;
    ASSERT_TRUE(reader.Open(path.string(), false));
    ASSERT_TRUE(reader.Execute("BEGIN"));
    // A plain BEGIN takes no snapshot yet; this first SELECT does, and from here on the WAL frames
    // it may need cannot be overwritten.
    ASSERT_EQ(reader.QueryNumber("SELECT count(*) FROM sends").value(), 300);
    const auto heldFrom = std::chrono::steady_clock::now();
    for (int i = 300; i < 400; ++i) {
        sendOnce(i);
    }
    // Far below the 60 s the sends would wait for a lock.
    EXPECT_LT(std::chrono::steady_clock::now() - heldFrom, std::chrono::seconds(30));
    // Shows that the reader really held the WAL. At about 7 MiB for 300 sends, these 100 add some
    // 2.3 MiB, well over the 512 KiB limit.
    EXPECT_GE(std::filesystem::file_size(wal), kShort);
    ASSERT_TRUE(reader.Execute("COMMIT"));
    sendOnce(400);
    // Taken after the first send that runs without the reader. Starting a WAL over means writing
    // from its beginning again, which need not shorten the file, so the test asks for an unchanged
    // size and not for a small one.
    const std::uintmax_t settled = std::filesystem::file_size(wal);
    for (int i = 401; i < 500; ++i) {
        sendOnce(i);
    }
    EXPECT_EQ(std::filesystem::file_size(wal), settled);
    journal::Journal store = OpenOrFail(path);
    // Sends 0 to 499, including the 100 written while the reader was active.
    EXPECT_EQ(store.List({}).value().size(), 500u);
}

TEST(JournalPath, FollowsTheEnvironment) {
    struct Case {
        const char* name;
        std::optional<std::string> journal;
        std::optional<std::string> state;
        const char* expected;
    };
    // FAX_JOURNAL is taken as it stands and wins over the rest. Next comes XDG_STATE_HOME, but
    // only if absolute: "state" would depend on the working directory, so the path under HOME is
    // used instead.
    const std::vector<Case> cases = {
        {"named", "/x/j.db", "/state", "/x/j.db"},
        {"state home", std::nullopt, "/state", "/state/faxclient/journal.sqlite3"},
        {"relative state home is ignored", std::nullopt, "state",
         "/home/u/.local/state/faxclient/journal.sqlite3"},
        {"default", std::nullopt, std::nullopt, "/home/u/.local/state/faxclient/journal.sqlite3"},
    };
    // Set outside the loop, since all cases share the same home; the two variables that differ are
    // set anew for each case.
    const testsupport::ScopedEnv home("HOME", "/home/u");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::ScopedEnv named("FAX_JOURNAL", c.journal);
        const testsupport::ScopedEnv state("XDG_STATE_HOME", c.state);
        EXPECT_EQ(fax::DefaultJournalPath(), std::filesystem::path(c.expected));
    }
}

}  // namespace
