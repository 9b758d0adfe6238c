/*
 * Checks the logic behind the journal window on real journal files in temporary directories, with
 * no window involved. Rows are written as an intent and, where the send ended, an end; a
 * JournalModel then loads them newest first, narrowed by text and outcome, and free functions turn
 * them into cells, CSV and questions. Loading comes before reading further, since LoadMore and Csv
 * carry on with the filter given to Load. The resend tests need no stored rows: they build a
 * record by hand and compare its hash with a file on disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "SharedValues.h"
#include "TempDir.h"
#include "appcore/JournalModel.h"
#include "appcore/WindowText.h"
#include "fax/Paths.h"

namespace {

using journal::Outcome;
using testsupport::kNow;

// The path is derived from the name and points at no real file. The default hash has no kind
// prefix, so tests that compare a file's content must pass a hash of their own or set one later.
journal::SendIntent Intent(std::string name, std::string number, std::int64_t startedMs,
                           std::string hash = "h") {
    journal::SendIntent intent;
    intent.startedMs = startedMs;
    intent.documentName = name;
    intent.documentPath = "/docs/" + name;
    intent.contentHash = std::move(hash);
    intent.destination = std::move(number);
    intent.accountSerial = "ABC-DEF-123-12345";
    intent.gatewayHost = "127.0.0.1";
    return intent;
}

// dir_ has to be declared before store_, because Open() runs while the members are being built and
// already uses the directory.
class JournalWindowModel : public ::testing::Test {
  protected:
    testsupport::TempDir dir_;
    journal::Journal store_ = Open();
    std::vector<std::int64_t> ids_;

    journal::Journal Open() {
        auto opened = journal::Journal::Open(dir_.Path() / "journal.sqlite3");
        if (!opened) {
            ADD_FAILURE() << opened.error().detail;
            // A function that returns a value cannot use ASSERT_*, and without a journal there is
            // nothing to give store_, so the run stops here.
            std::abort();
        }
        return std::move(*opened);
    }
    // Writes five rows a minute apart, one for each outcome. ids_ holds them oldest first, so
    // ids_[0] is the accepted 合同.pdf and ids_[4] the unknown 说明.pdf, while the model lists them
    // the other way round.
    void SetUp() override {
        const struct {
            const char* name;
            const char* number;
            std::optional<journal::SendEnd> end;
        } rows[] = {
            {"合同.pdf", "01011112222", journal::SendEnd{Outcome::Accepted, "900001"}},
            {"报价, \"终版\".doc", "01011112222",
             journal::SendEnd{Outcome::Refused, "", -3, "-3", "", 5}},
            {"发票.pdf", "02033334444", journal::SendEnd{Outcome::Failed, "", {}, "", "no route"}},
            {"草稿.doc", "02033334444", journal::SendEnd{Outcome::Cancelled}},
            {"说明.pdf", "03055556666", std::nullopt},  // cut short: unknown
        };
        std::int64_t at = kNow;
        for (const auto& row : rows) {
            const std::int64_t id = store_.RecordIntent(Intent(row.name, row.number, at)).value();
            if (row.end) {
                ASSERT_TRUE(store_.RecordEnd(id, *row.end));
            }
            ids_.push_back(id);
            at += 60000;
        }
    }
};

TEST_F(JournalWindowModel, ShowsEveryOutcomeNewestFirstAndMarksTheTroubledOnes) {
    app::JournalModel model;
    ASSERT_TRUE(model.Load(store_, "", std::nullopt));
    const auto& rows = model.Rows();
    ASSERT_EQ(rows.size(), 5u);
    struct Expected {
        const char* outcome;
        const char* id;
        bool marked;
    };
    // In the model's order, the reverse of SetUp's. The id cell shows the job id of an accepted
    // send and the gateway's code for a refused one, else nothing. A cancelled send is not marked,
    // as the user ended it; an unknown one is.
    const Expected expected[] = {
        {"结果未知（请先查看状态报告）", "", true},
        {"已取消", "", false},
        {"发送失败", "", true},
        {"被拒绝", "-3", true},
        {"已受理", "900001", false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<std::string> cells = app::JournalCells(rows[i]);
        ASSERT_EQ(cells.size(), app::JournalColumns().size());
        EXPECT_EQ(cells[0], app::LocalTimeText(rows[i].intent.startedMs));
        EXPECT_EQ(cells[3], expected[i].outcome);
        EXPECT_EQ(cells[4], expected[i].id);
        EXPECT_EQ(app::IsMarked(rows[i]), expected[i].marked);
    }
    EXPECT_EQ(rows[0].id, ids_[4]);
    EXPECT_EQ(rows[4].id, ids_[0]);
}

TEST_F(JournalWindowModel, FiltersByTextAndOutcome) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<Outcome> outcome;
        std::vector<std::size_t> rows;  // indexes into ids_, newest first
    };
    // The number 0203333 alone matches the failed row 2 and the cancelled row 3, listed as {3, 2}.
    // Adding the outcome Failed leaves row 2, so text and outcome must both match.
    const std::vector<Case> cases = {
        {"a number", "0203333", std::nullopt, {3, 2}},
        {"a name", "合同", std::nullopt, {0}},
        {"an id", "900001", std::nullopt, {0}},
        {"an outcome", "", Outcome::Unknown, {4}},
        {"both", "0203333", Outcome::Failed, {2}},
        {"nothing matches", "09999", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::JournalModel model;
        ASSERT_TRUE(model.Load(store_, c.text, c.outcome));
        // Has to stop the test on a mismatch, since the loop below indexes the model's rows by the
        // expected count.
        ASSERT_EQ(model.Rows().size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(model.Rows()[i].id, ids_[c.rows[i]]);
        }
    }
}

TEST_F(JournalWindowModel, ExportsCsvThatSpreadsheetsReadAsUtf8) {
    app::JournalModel model;
    ASSERT_TRUE(model.Load(store_, "报价", std::nullopt));
    const std::string csv = app::JournalCsv(model.Rows());
    const std::string time = app::LocalTimeText(model.Rows()[0].intent.startedMs);
    // The byte order mark lets spreadsheets recognise UTF-8. The name holds a comma and quotes, so
    // it is wrapped in quotes and its own are doubled; plain fields stay bare. Lines end in CRLF,
    // and the empty last field still gets its comma.
    EXPECT_EQ(csv, "\xEF\xBB\xBF时间,文件,号码,结果,编号,送达\r\n" + time +
                       ",\"报价, \"\"终版\"\".doc\",01011112222,被拒绝,-3,\r\n");
}

// A row keeps the kind of hash it was written with: one from before XXH3
// holds SHA-256, and the file is hashed that way to compare.
TEST_F(JournalWindowModel, ResendSeesWhetherTheFileChangedWhateverTheRowsHash) {
    const std::vector<std::pair<const char*, std::string>> kept = {
        {"xxh3", "xxh3-128:32c61ad8ae34bb2cbd09b401e5763125"},
        {"sha256", "sha256:78e561c812e15c42ff0c74afaca378f8916e763fb018555c36e4b46f8a4db9ad"},
    };
    for (const auto& [kind, hash] : kept) {
        SCOPED_TRACE(kind);
        const auto path = dir_.Path() / "letter.doc";
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before CheckResend reads it.
        std::ofstream(path, std::ios::binary) << "first words";
        journal::SendRecord row;
        row.intent = Intent("letter.doc", "01011112222", kNow, hash);
        row.intent.documentPath = fax::Utf8Of(path);
        EXPECT_EQ(app::CheckResend(row), app::ResendCheck::Same);
        // Opening truncates the file, and the new text is 11 bytes like the old one. Comparing
        // sizes would miss this change; the content has to be hashed.
        std::ofstream(path, std::ios::binary) << "other words";
        EXPECT_EQ(app::CheckResend(row), app::ResendCheck::Changed);
        EXPECT_NE(app::ResendChangedQuestion(row).find("已被修改"), std::string::npos);
        std::filesystem::remove(path);
        EXPECT_EQ(app::CheckResend(row), app::ResendCheck::Missing);
    }
}

TEST_F(JournalWindowModel, TheDuplicateQuestionNamesTheEarlierSend) {
    const auto accepted = store_.Get(ids_[0]).value().value();
    const std::string asked = app::DuplicateQuestion(accepted, 24);
    EXPECT_EQ(asked, "同一文件“合同.pdf”已于 " + app::LocalTimeText(kNow) +
                         " 发送到 01011112222，编号 900001。\n\n这是 24 "
                         "小时内的第二次发送，可能会重复计费。仍要再次发送吗？");
    const auto unknown = store_.Get(ids_[4]).value().value();
    EXPECT_NE(app::DuplicateQuestion(unknown, 24).find("结果未知"), std::string::npos);

    // A gateway that accepted with a long answer: the question names its start.
    auto wordy = accepted;
    // A 400-digit id is cut to 31 characters and an ellipsis, so the question stays readable
    // however much the gateway sent.
    wordy.end.jobId = std::string(400, '7');
    EXPECT_NE(app::DuplicateQuestion(wordy, 24).find("编号 " + std::string(31, '7') + "…。"),
              std::string::npos);
    // The limit is 32 characters, not bytes: 3 Chinese characters and 29 digits just fit. With 30
    // digits the text is 33 long, so 31 characters are kept (3 + 28) and the ellipsis makes 32.
    EXPECT_EQ(app::JobIdInBriefUtf8("已受理" + std::string(29, '8')),
              "已受理" + std::string(29, '8'));
    EXPECT_EQ(app::JobIdInBriefUtf8("已受理" + std::string(30, '8')),
              "已受理" + std::string(28, '8') + "…");
}

TEST(JournalUnavailable, EachKindNamesTheFileSaysWhatToDoAndAsks) {
    using journal::ErrorKind;
    const struct {
        ErrorKind kind;
        const char* says;
        const char* todo;  // what the user can really do about it
    } cases[] = {
        {ErrorKind::Corrupt, "已损坏", "移到别处或改名，下次发送时会在原处新建"},
        {ErrorKind::NotADatabase, "不是传真记录文件", "移到别处或改名，下次发送时会在原处新建"},
        {ErrorKind::Locked, "被其他程序", "结束后再试"},
        {ErrorKind::Full, "磁盘已满", "释放空间"},
        {ErrorKind::ReadOnly, "无法写入", "去掉该文件的只读属性"},
        {ErrorKind::ForeignOwner, "属于其他用户", "移到别处或改名"},
        {ErrorKind::OpenToOthers, "其他用户读取", "只有您本人可以读写"},
        {ErrorKind::TooNew, "更新版本", "移到别处或改名"},
        {ErrorKind::CannotOpen, "无法使用", "文件夹存在并且可以写入"},
    };
    // Each kind has to give the file's path, the cause and a remedy, and then end with the same
    // question, so that the user can still send without a record.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const std::string asked =
            app::JournalUnavailableQuestion({c.kind, "/home/u/journal.sqlite3", "detail"});
        EXPECT_NE(asked.find("“/home/u/journal.sqlite3”"), std::string::npos) << asked;
        EXPECT_NE(asked.find(c.says), std::string::npos) << asked;
        EXPECT_NE(asked.find(c.todo), std::string::npos) << asked;
        // No setting names the journal's file.
        EXPECT_EQ(asked.find("设置"), std::string::npos) << asked;
        EXPECT_TRUE(asked.ends_with("\n\n要不记录就发送这份传真吗？")) << asked;
    }
}

// A long journal is read a part at a time: the first rows, then four times
// as many, the rows already read staying first; an export holds every row.
TEST(JournalModelPaging, AfterTheFirstRowsMoreAreReadAndTheExportHoldsAll) {
    testsupport::TempDir dir;
    auto store = journal::Journal::Open(dir.Path() / "journal.sqlite3");
    ASSERT_TRUE(store);
    // The first read fills up and leaves 300 rows for the second. The count of 112 lines at the
    // end also rests on this total: it must lie between 200 and 1000, as fewer rows would lack
    // some of d100-d199 and more would add d1000, which matches "d1" too.
    const std::int64_t total = app::kJournalFirstRows + 300;
    for (std::int64_t i = 0; i < total; ++i) {
        ASSERT_TRUE(store->RecordIntent(Intent("d" + std::to_string(i) + ".doc", "010", kNow + i)));
    }
    app::JournalModel model;
    ASSERT_TRUE(model.Load(*store, "", std::nullopt));
    ASSERT_EQ(static_cast<std::int64_t>(model.Rows().size()), app::kJournalFirstRows);
    EXPECT_TRUE(model.MayHaveMore());
    // A copy, not a reference: LoadMore changes the model's rows, and the comparison below needs
    // them as they were.
    const std::vector<journal::SendRecord> first = model.Rows();
    ASSERT_TRUE(model.LoadMore(*store));
    ASSERT_EQ(static_cast<std::int64_t>(model.Rows().size()), total);
    EXPECT_FALSE(model.MayHaveMore());
    for (std::size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(model.Rows()[i].id, first[i].id) << i;
    }
    EXPECT_EQ(model.Rows().back().intent.documentName, "d0.doc");  // the oldest last

    app::JournalModel narrowed;
    // Reads at most 5 rows. Csv is given the store again so that it can fetch every row matching
    // the filter, beyond those the model holds.
    ASSERT_TRUE(narrowed.Load(*store, "d1", std::nullopt, 5));
    const auto csv = narrowed.Csv(*store);
    ASSERT_TRUE(csv);
    std::size_t lines = 0;
    // Each line ends in CRLF and no name here contains one, so counting them counts the title line
    // and the rows. The search resumes 2 bytes on, past the pair just found.
    for (std::size_t at = csv->find("\r\n"); at != std::string::npos;
         at = csv->find("\r\n", at + 2)) {
        ++lines;
    }
    // d1, d10-d19, d100-d199: 111 rows under the titles, not the 5 read.
    EXPECT_EQ(lines, 112U);
}

// 再次发送 tells of a missing file, asks about a changed one, and sends the same.
TEST(JournalModelResend, AMissingFileIsToldAChangedOneAskedTheSameSent) {
    testsupport::TempDir dir;
    const std::filesystem::path file = dir.Path() / "a.doc";
    std::ofstream(file, std::ios::binary) << "abc";
    journal::SendRecord row;
    row.intent.documentPath = fax::Utf8Of(file);
    row.intent.destination = "010";
    // `answer` is what the user would say if asked; `go` is what ConfirmResend must return. `told`
    // and `asked` count the calls to each callback.
    struct Case {
        const char* name;
        std::string hash;
        bool exists;
        bool answer;
        bool go;
        int told;
        int asked;
    };
    // XXH3-128 of "abc" as xxhsum -H2 prints it, and its SHA-256 (FIPS
    // 180-2's example) as a row from before XXH3 holds it.
    const std::string same = "xxh3-128:06b05ab6733a618578af5f94892f3950";
    const std::string sameBefore =
        "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string changed = "xxh3-128:" + std::string(32, '0');
    // The answers are set against the expected result where no question is due: an unchanged file
    // goes out although the answer would be no, and a missing one does not although it would be
    // yes. A hash of an unknown kind cannot be compared, so it is asked about like a changed file.
    const Case cases[] = {
        {"same", same, true, false, true, 0, 0},
        {"same, kept before XXH3", sameBefore, true, false, true, 0, 0},
        {"changed, no", changed, true, false, false, 0, 1},
        {"changed, yes", changed, true, true, true, 0, 1},
        {"a kind this build does not know", "md5:900150983cd24fb0d6963f7d28e17f72", true, false,
         false, 0, 1},
        {"missing", same, false, true, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row.intent.contentHash = c.hash;
        row.intent.documentPath = fax::Utf8Of(c.exists ? file : dir.Path() / "gone.doc");
        int told = 0;
        int asked = 0;
        const bool go = app::ConfirmResend(
            row, [&](const std::string&) { ++told; },
            [&](const std::string&) {
                ++asked;
                return c.answer;
            });
        EXPECT_EQ(go, c.go);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(asked, c.asked);
    }
    // After the last case the row points at gone.doc, which does not exist, so the folder has to
    // come from the path alone.
    EXPECT_EQ(app::DocumentFolder(row), dir.Path());
}

}  // namespace
