// Contacts from CSV files as spreadsheet programs save them, into a real
// phone book, and back out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "journal/PhoneBook.h"
#include "journal/PhoneBookCsv.h"

namespace {

using journal::CsvEncoding;
using Kind = journal::CsvProblem::Kind;

// A contact the reader must return. The line is counted from 1 and is where the row starts; the
// header, blank lines and line breaks inside quotes all count. There is no field for the note, so
// this table does not check notes.
struct Row {
    std::size_t line;
    std::string name;
    std::string number;
    std::string organisation;
    std::vector<std::string> groups;
};

// A row, or a whole file, the reader must report. Positions count characters from 1, separators
// included: in 010-555x1234 the x is the 8th.
struct Problem {
    std::size_t line;
    Kind kind;
    std::size_t position = 0;  // BadNumber: the first bad character's place
};

// The cases fill these members by position, so a new member belongs at the end with a default, as
// repeated has; anywhere else it shifts the values of every case.
struct CsvCase {
    const char* name;
    std::string bytes;
    CsvEncoding encoding;
    std::vector<Row> rows;
    std::vector<Problem> problems;
    std::size_t repeated = 0;
};

TEST(ContactsCsv, ReadsEachFileAsItsProgramSavedIt) {
    const std::vector<CsvCase> cases = {
        {"UTF-8 with Chinese headers and separators in numbers",
         "姓名,传真号码,单位,备注,分组\n"
         "张三,010-6552 1234,甲公司,,总部;华东\n"
         "李四,(021) 5555.0000,乙公司,上午,华东\n",
         CsvEncoding::Utf8,
         {{2, "张三", "01065521234", "甲公司", {"总部", "华东"}},
          {3, "李四", "02155550000", "乙公司", {"华东"}}},
         {}},
        {"UTF-8 with a BOM, English headers in another order",
         "\xEF\xBB\xBF"
         "Fax,Name,Company,Group\r\n"
         "0105551234,Alice,\"Acme, Inc.\",\"North、South\"\r\n",
         CsvEncoding::Utf8Bom,
         {{2, "Alice", "0105551234", "Acme, Inc.", {"North", "South"}}},
         {}},
        {"GBK from a Chinese spreadsheet",
         // 姓名,传真,单位 / 张三,0105551234,甲公司
         "\xD0\xD5\xC3\xFB,\xB4\xAB\xD5\xE6,\xB5\xA5\xCE\xBB\r\n"
         "\xD5\xC5\xC8\xFD,0105551234,\xBC\xD7\xB9\xAB\xCB\xBE\r\n",
         CsvEncoding::Gbk,
         {{2, "张三", "0105551234", "甲公司", {}}},
         {}},
        {"bad rows keep their lines, a quoted note spans two",
         "姓名,传真,备注\n"
         "甲,010-555x1234,\n"
         "乙,,没有号码\n"
         "丙,0105551234,\"两行\n的备注\"\n"
         "\n"
         "丁,０１０,全角数字\n"
         "戊,+86 10 5555,\n",
         CsvEncoding::Utf8,
         {{4, "丙", "0105551234", "", {}}},
         {{2, Kind::BadNumber, 8},
          {3, Kind::MissingNumber},
          {7, Kind::BadNumber, 1},
          {8, Kind::BadNumber, 1}}},
        {"no header: by position, and a bare number per line",
         "张三,0105551234,甲公司,备注,总部\n"
         "021 5555 0000\n",
         CsvEncoding::Utf8,
         {{1, "张三", "0105551234", "甲公司", {"总部"}}, {2, "", "02155550000", "", {}}},
         {}},
        {"a number twice in one file",
         "name,number,group\n"
         "Alice,0105551234,A\n"
         ",010-555-1234,B\n",
         CsvEncoding::Utf8,
         {{2, "Alice", "0105551234", "", {"A"}}, {3, "", "0105551234", "", {"B"}}},
         {},
         1},
        {"a header without a number column",
         "姓名,单位\n张三,甲公司\n",
         CsvEncoding::Utf8,
         {},
         {{1, Kind::NoNumberColumn}}},
        {"UTF-16 text",
         std::string("\xFF\xFE\x41\x00", 4),
         CsvEncoding::Utf8,
         {},
         {{1, Kind::Utf16}}},
        {"neither UTF-8 nor GBK",
         "name,number\nAlice,0105551234\n"
         "\xD5\xC5\xFF,0215550000\n",
         CsvEncoding::Gbk,
         {},
         {{3, Kind::Undecodable}}},
        {"a quote that never closes",
         "张三,0105551234\n李四,\"0215550000\n",
         CsvEncoding::Utf8,
         {{1, "张三", "0105551234", "", {}}},
         {{2, Kind::OpenQuote}}},
    };
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.name);
        const journal::CsvRead read = journal::ReadContactsCsv(c.bytes);
        // Checked even where no contact is read: the UTF-16 text must still report Utf8, and the
        // undecodable one Gbk.
        EXPECT_EQ(read.encoding, c.encoding);
        // The loop indexes both lists with the same i, so the sizes must agree first. A mismatch
        // ends the whole test, and later cases do not run.
        ASSERT_EQ(read.contacts.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            SCOPED_TRACE(i);
            const journal::CsvContact& got = read.contacts[i];
            EXPECT_EQ(got.line, c.rows[i].line);
            EXPECT_EQ(got.contact.name, c.rows[i].name);
            // Separators are gone by now: (021) 5555.0000 comes back as 02155550000.
            EXPECT_EQ(got.contact.number, c.rows[i].number);
            EXPECT_EQ(got.contact.organisation, c.rows[i].organisation);
            // Both ; and 、 split a group cell, the order of the file is kept, and an empty cell
            // gives no groups at all.
            EXPECT_EQ(got.contact.groups, c.rows[i].groups);
        }
        ASSERT_EQ(read.problems.size(), c.problems.size());
        for (std::size_t i = 0; i < c.problems.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(read.problems[i].line, c.problems[i].line);
            EXPECT_EQ(read.problems[i].kind, c.problems[i].kind);
            // Compared for every kind, so a problem other than BadNumber must leave the position
            // at 0.
            EXPECT_EQ(read.problems[i].number.position, c.problems[i].position);
        }
        // 0105551234 and 010-555-1234 are one number without the dashes, which makes one repeat.
        // Both rows still stay in the contacts.
        EXPECT_EQ(read.repeatedNumbers, c.repeated);
    }
}

TEST(ContactsCsv, TheBadCharacterAndTheCellAreReported) {
    // There is no header, so the cells go by position: 甲 is the name and the full-width digits are
    // the number.
    const journal::CsvRead read = journal::ReadContactsCsv("甲,０１０\n");
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems[0].cell, "０１０");
    EXPECT_EQ(read.problems[0].number.kind, fax::BadFaxNumber::Kind::BadCharacter);
    // The whole character is reported, three bytes in UTF-8, not just its first byte.
    EXPECT_EQ(read.problems[0].number.character, "０");
}

TEST(ContactsCsv, AnImportMergesIntoTheBookAndExportReadsBack) {
    testsupport::TempDir dir;
    journal::PhoneBook book =
        std::move(journal::PhoneBook::Open(dir.Path() / "phonebook.sqlite3").value());
    // Organisation and note are left empty so that the import has something to fill in.
    ASSERT_TRUE(book.Add({0, "张三", "0105551234", "", "", {"总部"}}));

    // The first row has no name and writes the stored number with spaces, so it can only meet 张三
    // by its digits. Its quoted cells hold a comma and doubled quotes.
    const journal::CsvRead read = journal::ReadContactsCsv(
        "姓名,传真,单位,备注,分组\n"
        ",010 555 1234,\"甲公司, 北京\",\"说 \"\"急\"\"\",华北\n"
        "李四,021-5555-0000,乙公司,,华东\n");
    ASSERT_TRUE(read.problems.empty());
    std::vector<journal::Contact> contacts;
    for (const journal::CsvContact& row : read.contacts) {
        contacts.push_back(row.contact);
    }
    // 010 555 1234 meets the stored 0105551234 and merges; 李四 is new. One contact before and one
    // added make two.
    const auto counts = book.AddAll(contacts);
    ASSERT_TRUE(counts) << counts.error().detail;
    EXPECT_EQ(counts->added, 1);
    EXPECT_EQ(counts->merged, 1);
    EXPECT_EQ(book.Count({}).value(), 2);

    const std::string csv = journal::WriteContactsCsv(book.Search({}).value());
    // Only cells with a comma or a quote are quoted. 华北 comes before 总部 although 总部 was in the
    // book first, and 张三 keeps the name the import left empty.
    EXPECT_EQ(csv,
              "\xEF\xBB\xBF"
              "姓名,传真号码,单位,备注,分组\r\n"
              "张三,0105551234,\"甲公司, 北京\",\"说 \"\"急\"\"\",华北;总部\r\n"
              "李四,02155550000,乙公司,,华东\r\n");
    // Reading the export again shows that the quoting, the BOM and the joined groups survive the
    // round trip.
    const journal::CsvRead again = journal::ReadContactsCsv(csv);
    EXPECT_EQ(again.encoding, CsvEncoding::Utf8Bom);
    ASSERT_EQ(again.contacts.size(), 2u);
    EXPECT_EQ(again.contacts[0].contact.note, "说 \"急\"");
    EXPECT_EQ(again.contacts[0].contact.groups, (std::vector<std::string>{"华北", "总部"}));
    EXPECT_EQ(again.contacts[1].contact.number, "02155550000");
}

}  // namespace
