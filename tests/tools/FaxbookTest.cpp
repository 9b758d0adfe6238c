// faxbook as a user runs it: each subcommand's output and exit status on a
// real phone book file, CSV files with bad rows, and a book it must refuse.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Processes.h"

namespace toolstest {
namespace {

// Puts the program's path before the arguments. They stay separate list items, so a number with
// spaces or a Chinese name needs no quoting.
Finished RunFaxbook(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    std::vector<std::string> all = {FAXBOOK_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return RunToEnd(all, dir);
}

TEST(Faxbook, EachCommandAnswersWithItsStatus) {
    TempDir dir;
    const std::string book = (dir.Path() / "phonebook.sqlite3").string();
    struct Step {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;  // the whole of standard error
    };
    // The steps share one book, so their order matters and each builds on those before. The first
    // three adds type the same number in three ways and leave one contact: the second brings an
    // organisation and a group, while the third's different name is not taken over. In "010-55x1"
    // the x is character 7, counted from 1 with the dash included. Removing a group keeps its
    // contacts, as the export at the end shows, and a contact or group that is not there gives
    // status 3.
    const std::vector<Step> steps = {
        {{"--book", book, "add", "010-6552 1234", "--name", "张三", "--group", "华北"},
         0,
         "added 01065521234\n",
         ""},
        // Options after the subcommand, and a known number typed another way.
        {{"add", "(010) 6552.1234", "--organisation", "甲公司", "--group", "总部", "--book", book},
         0,
         "merged into the contact of 01065521234\n",
         ""},
        {{"add", "01065521234", "--name", "李四", "--book", book},
         0,
         "already in the book: 01065521234\n",
         ""},
        {{"--book", book, "add", "0215550000", "--name", "Alice"}, 0, "added 0215550000\n", ""},
        {{"--book", book, "add", "010-55x1"},
         2,
         "",
         "faxbook: \"010-55x1\" is not a fax number: \"x\" at character 7 (only digits, spaces, "
         "dashes, dots and parentheses)\n"},
        {{"--book", book, "list"},
         0,
         "0215550000\tAlice\t\t\t\n01065521234\t张三\t甲公司\t华北;总部\t\n",
         ""},
        {{"list", "--search", "6552", "--book", book},
         0,
         "01065521234\t张三\t甲公司\t华北;总部\t\n",
         ""},
        {{"--book", book, "group", "add", "华北", "021 555 0000"}, 0, "", ""},
        {{"--book", book, "group", "list"}, 0, "华北\t2\n总部\t1\n", ""},
        {{"--group", "华北", "list", "--book", book},
         0,
         "0215550000\tAlice\t\t华北\t\n01065521234\t张三\t甲公司\t华北;总部\t\n",
         ""},
        {{"--book", book, "group", "remove", "华北", "0215550000"}, 0, "", ""},
        {{"--book", book, "group", "show", "华北"},
         0,
         "01065521234\t张三\t甲公司\t华北;总部\t\n",
         ""},
        {{"--book", book, "group", "remove", "华北", "0215550000"},
         3,
         "",
         "faxbook: the group \"华北\" has no contact 0215550000\n"},
        {{"--book", book, "group", "add", "华北", "099"},
         3,
         "",
         "faxbook: the phone book has no contact 099\n"},
        {{"--book", book, "group", "remove", "总部"}, 0, "", ""},
        {{"--book", book, "group", "show", "总部"},
         3,
         "",
         "faxbook: the phone book has no group \"总部\"\n"},
        {{"--book", book, "remove", "0215550000"}, 0, "", ""},
        {{"--book", book, "remove", "0215550000"},
         3,
         "",
         "faxbook: the phone book has no contact 0215550000\n"},
        {{"--book", book, "export"},
         0,
         "\xEF\xBB\xBF"
         "姓名,传真号码,单位,备注,分组\r\n张三,01065521234,甲公司,,华北\r\n",
         ""},
    };
    for (const Step& step : steps) {
        // The steps have no names, so the joined arguments tell a failure in one apart from the
        // others.
        std::string command;
        for (const std::string& arg : step.args) {
            command += arg + " ";
        }
        SCOPED_TRACE(command);
        const Finished run = RunFaxbook(step.args, dir.Path());
        EXPECT_EQ(run.status, step.status);
        // Both streams are compared whole, so an unexpected warning or a missing line end fails
        // the step too.
        EXPECT_EQ(run.out, step.out);
        EXPECT_EQ(run.err, step.err);
    }
    // A bad command line.
    const Finished wrong = RunFaxbook({"--book", book, "frobnicate"}, dir.Path());
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("see faxbook --help"), std::string::npos) << wrong.err;
}

TEST(Faxbook, ImportsNothingFromAFileWithBadRowsUnlessToldToSkipThem) {
    TempDir dir;
    const std::string book = (dir.Path() / "phonebook.sqlite3").string();
    // GBK, as a Chinese spreadsheet saves it: 姓名,传真,分组 / 张三,010-555 1234,华北 /
    // 李四,,华北 / 王五,0105551234x, / 张三,0105551234,总部
    const std::string csv = (dir.Path() / "book.csv").string();
    WriteFile(csv,
              "\xD0\xD5\xC3\xFB,\xB4\xAB\xD5\xE6,\xB7\xD6\xD7\xE9\r\n"
              "\xD5\xC5\xC8\xFD,010-555 1234,\xBB\xAA\xB1\xB1\r\n"
              "\xC0\xEE\xCB\xC4,,\xBB\xAA\xB1\xB1\r\n"
              "\xCD\xF5\xCE\xE5,0105551234x,\r\n"
              "\xD5\xC5\xC8\xFD,0105551234,\xD7\xDC\xB2\xBF\r\n");
    const Finished refused = RunFaxbook({"--book", book, "import", csv}, dir.Path());
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              csv + ":3: no fax number\n" + csv +
                  ":4: \"0105551234x\" is not a fax number: \"x\" at character 11 (only "
                  "digits, spaces, dashes, dots and parentheses)\n"
                  "faxbook: nothing imported, as rows are bad (2); correct them, or give "
                  "--skip-bad to import the good ones (2)\n");
    EXPECT_EQ(RunFaxbook({"--book", book, "list"}, dir.Path()).out, "");

    const Finished skipped = RunFaxbook({"import", csv, "--skip-bad", "--book", book}, dir.Path());
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    // "010-555 1234" and "0105551234" are the same number once the dash and the space are dropped,
    // so the first row adds the contact and the last one merges its group into it.
    EXPECT_EQ(skipped.out,
              "1 added, 1 merged into contacts already there, 0 already in the book, bad rows "
              "skipped: 2\n");
    const Finished listed = RunFaxbook({"--book", book, "list"}, dir.Path());
    EXPECT_EQ(listed.out, "0105551234\t张三\t\t华北;总部\t\n");

    const Finished missing = RunFaxbook({"--book", book, "import", "none.csv"}, dir.Path());
    // An unreadable file has the same status as one with bad rows; the message tells them apart.
    EXPECT_EQ(missing.status, 4);
    EXPECT_EQ(missing.err, "faxbook: cannot read \"none.csv\"\n");
}

TEST(Faxbook, ABookOthersMayReadIsRefusedAndLeftAsItWas) {
    TempDir dir;
    const auto book = dir.Path() / "phonebook.sqlite3";
    // The program itself creates the book, so it starts as a real one with a mode the program
    // accepts. The chmod below is then the only reason for the refusal.
    ASSERT_EQ(RunFaxbook({"--book", book.string(), "add", "0105551234"}, dir.Path()).status, 0);
    ASSERT_EQ(::chmod(book.c_str(), 0644), 0);
    // The bytes are kept so that the file can be compared after the refused command.
    const std::string before = ReadFile(book);
    const Finished run = RunFaxbook({"--book", book.string(), "list"}, dir.Path());
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("others may read the phone book \"" + book.string() + "\""),
              std::string::npos)
        << run.err;
    // The refused command may neither write to the book nor repair it: the bytes must be the same,
    // and the mode below must still be 0644.
    EXPECT_EQ(ReadFile(book), before);
    struct stat status {};
    ASSERT_EQ(::stat(book.c_str(), &status), 0);
    // st_mode also holds the file type, so the mask leaves just the nine permission bits to
    // compare.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace toolstest
