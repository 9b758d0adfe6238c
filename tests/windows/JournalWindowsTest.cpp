// The journal on Windows: created owner-only under the access-list rule,
// each outcome kept, an unfinished send read back as unknown, the duplicate
// query, a file that is not a journal refused, and a WAL that stays short
// when each send opens the journal anew.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "JournalSupport.h"
#include "SharedValues.h"
#include "TempDir.h"
#include "fax/Paths.h"
#include "fax/RegularFile.h"
#include "journal/Database.h"
#include "journal/Journal.h"

namespace {

using journal::Outcome;
using journaltest::Intent;
using journaltest::OpenOrFail;
using testsupport::kNow;

TEST(JournalWindows, IsOwnerOnlyAndKeepsEachOutcome) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / L"记录" / L"journal.sqlite3";
    std::int64_t pending = 0;
    {
        journal::Journal store = OpenOrFail(path);
        const Outcome outcomes[] = {Outcome::Accepted, Outcome::Refused, Outcome::Failed,
                                    Outcome::Cancelled};
        for (const Outcome outcome : outcomes) {
            const auto id = store.RecordIntent(Intent("h", "0105551234", kNow));
            ASSERT_TRUE(id) << id.error().detail;
            ASSERT_TRUE(store.RecordEnd(*id, {outcome, "1", std::nullopt, "", "", 1}));
        }
        pending = store.RecordIntent(Intent("h2", "0105551234", kNow)).value();
    }
    const auto file = fax::RegularFile::Open(fax::Utf8Of(path));
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->OpenToOthers());
    EXPECT_TRUE(file->OwnedByUser());

    journal::Journal store = OpenOrFail(path);
    const auto rows = store.List({});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 5u);
    EXPECT_EQ((*rows)[0].id, pending);
    EXPECT_EQ((*rows)[0].end.outcome, Outcome::Unknown);
    EXPECT_EQ((*rows)[1].end.outcome, Outcome::Cancelled);
    EXPECT_EQ((*rows)[4].end.outcome, Outcome::Accepted);
    EXPECT_EQ((*rows)[4].intent.documentName, "合同.pdf");

    const auto duplicate =
        store.FindDuplicate(journaltest::Facts("h2"), "0105551234", 24, kNow + 1000);
    ASSERT_TRUE(duplicate && duplicate->has_value());
    EXPECT_EQ((*duplicate)->id, pending);
    EXPECT_FALSE(
        store.FindDuplicate(journaltest::Facts("h2"), "0105551234", 0, kNow).value().has_value());
}

TEST(JournalWindows, NotADatabaseIsRefused) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / L"journal.sqlite3";
    {
        journal::Journal store = OpenOrFail(path);  // owner-only, then overwritten
    }
    // Its rows wait in the WAL between runs: without it, the file alone counts.
    std::filesystem::remove(dir.Path() / L"journal.sqlite3-wal");
    std::filesystem::remove(dir.Path() / L"journal.sqlite3-shm");
    ASSERT_TRUE(fax::ReplaceFileAtomically(fax::Utf8Of(path), std::string(8192, 'x'), true));
    const auto opened = journal::Journal::Open(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, journal::ErrorKind::NotADatabase);
}

TEST(JournalWindows, OpenedOncePerSendItsWalStaysShort) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / L"journal.sqlite3";
    std::uintmax_t longest = 0;
    for (int i = 0; i < 300; ++i) {
        journaltest::RecordOneSend(path, i);
        longest =
            std::max(longest, std::filesystem::file_size(dir.Path() / L"journal.sqlite3-wal"));
    }
    // 300 sends write about 7 MiB to a WAL that is never started over.
    EXPECT_LT(longest, 512u * 1024);
    journal::Journal store = OpenOrFail(path);
    EXPECT_EQ(store.List({}).value().size(), 300u);
}

}  // namespace
