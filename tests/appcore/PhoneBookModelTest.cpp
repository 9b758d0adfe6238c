// The 通讯录 window's logic on a real phone book file: rows a page at a
// time, the form's checks and answers, and an import previewed, then
// stored all at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "appcore/PhoneBookModel.h"
#include "fax/Paths.h"
#include "fax/RegularFile.h"

namespace {

// dir_ must be declared before book_, whose initialiser calls Open() and needs the directory to
// exist. Each test starts with an empty book of its own.
class PhoneBookWindowModel : public ::testing::Test {
  protected:
    testsupport::TempDir dir_;
    journal::PhoneBook book_ = Open();

    journal::PhoneBook Open() {
        auto opened = journal::PhoneBook::Open(dir_.Path() / "phonebook.sqlite3");
        if (!opened) {
            ADD_FAILURE() << opened.error().detail;
            // book_ cannot be left without a value, and ASSERT_* does not work in a function that
            // returns one, so a failed open ends the run.
            std::abort();
        }
        return std::move(*opened);
    }
};

TEST_F(PhoneBookWindowModel, RowsComeAPageAtATimeInNameOrder) {
    std::vector<journal::Contact> contacts;
    // Names are padded to three digits so that their text order equals their number order: row 7
    // must be n007. Every third contact, starting with n000, belongs to 北京分部, which makes 150 of
    // the 450.
    for (int i = 0; i < 450; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n%03d", i);
        contacts.push_back({0,
                            name,
                            "0105550" + std::to_string(1000 + i),
                            i % 3 == 0 ? "北京分部" : "上海分部",
                            "",
                            {}});
    }
    // Stored out of order: the model sorts.
    std::reverse(contacts.begin(), contacts.end());
    ASSERT_TRUE(book_.AddAll(contacts));

    app::PhoneBookModel model(book_, 100);
    ASSERT_TRUE(model.Show("", ""));
    ASSERT_EQ(model.RowCount(), 450);
    // With pages of 100, rows 99 and 100 lie on either side of a page boundary and 449 is the end
    // of a half-filled page. Going back to 250 and then 1 checks that rows may be asked for in no
    // particular order.
    for (const int row : {0, 99, 100, 449, 250, 1}) {
        SCOPED_TRACE(row);
        const auto contact = model.Row(row);
        ASSERT_TRUE(contact) << contact.error().detail;
        char name[16];
        std::snprintf(name, sizeof name, "n%03d", row);
        EXPECT_EQ(contact->name, name);
    }
    // One past the last row gives an error, not a contact.
    EXPECT_FALSE(model.Row(450));

    ASSERT_TRUE(model.Show("北京", ""));
    EXPECT_EQ(model.RowCount(), 150);
    // The filtered rows are n000, n003, n006 and so on, so row 149 is 149 × 3 = 447.
    EXPECT_EQ(model.Row(149)->name, "n447");
    // A change shows at once.
    EXPECT_TRUE(model.Add({"n999", "010 5559 9999", "北京分部", "", ""}).ok);
    // Show is not called again: the model keeps its filter and counts anew after the change. The
    // new contact matches 北京 and sorts last.
    EXPECT_EQ(model.RowCount(), 151);
    EXPECT_EQ(model.Row(150)->name, "n999");
}

TEST_F(PhoneBookWindowModel, TheFormSaysWhatHappenedAndWhatToDo) {
    app::PhoneBookModel model(book_);
    ASSERT_TRUE(model.Show("", ""));
    // The position counts the characters as typed, separators included: in 010-55x1 the x is the
    // 7th. A refused number stores nothing.
    const app::Answer bad = model.Add({"张三", "010-55x1", "", "", ""});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.text,
              "传真号码“010-55x1”的第 7 个字符“x”不能用在号码中。"
              "请改正它：号码只能包含数字，可以用空格、短横线、点或括号分隔。");
    EXPECT_EQ(model.RowCount(), 0);

    // The number is stored as digits alone, and the full-width ； separates groups just as ; does.
    EXPECT_EQ(model.Add({"张三", "010-5555 1234", "", "", "华北；总部"}).text,
              "已添加 01055551234。");
    // A known number is merged, not added twice: blank fields are filled in, while a name already
    // there stays. That is why row 0 is still called 张三 below, even after 李四 was entered for the
    // same number.
    EXPECT_EQ(model.Add({"", "01055551234", "甲公司", "", ""}).text,
              "号码 01055551234 已在通讯录中，已为它补上空白的信息和新的分组，没有重复添加。");
    EXPECT_EQ(model.Add({"李四", "01055551234", "", "", ""}).text,
              "号码 01055551234 已在通讯录中，没有重复添加。要修改它的信息，请选中它后点“编辑”。");
    EXPECT_TRUE(model.Add({"王五", "0215550000", "", "", ""}).ok);
    ASSERT_EQ(model.RowCount(), 2);

    const journal::Contact zhang = model.Row(0).value();
    EXPECT_EQ(zhang.name, "张三");
    EXPECT_EQ(zhang.groups, (std::vector<std::string>{"华北", "总部"}));
    app::ContactForm form = app::FormOf(zhang);
    EXPECT_EQ(form.groups, "华北;总部");
    // This is 王五's number with dashes. Separators are dropped before the comparison, so it still
    // counts as taken.
    form.number = "021-555-0000";
    const app::Answer taken = model.Edit(zhang.id, form);
    EXPECT_FALSE(taken.ok);
    EXPECT_EQ(taken.text,
              "号码 0215550000 已属于通讯录中的另一位联系人。请换一个号码，或编辑那位联系人。");
    form.number = "010 5555 4321";
    // Editing replaces the groups, where adding merges them: 总部 is gone afterwards.
    form.groups = "华北";
    EXPECT_TRUE(model.Edit(zhang.id, form).ok);
    EXPECT_EQ(book_.Find("01055554321").value()->groups, std::vector<std::string>{"华北"});

    EXPECT_FALSE(model.CreateGroup("").ok);
    // The semicolon separates groups in the form's text, so a name containing one could not be
    // read back as a single group.
    EXPECT_FALSE(model.CreateGroup("甲;乙").ok);
    EXPECT_TRUE(model.CreateGroup("空组").ok);
    EXPECT_EQ(model.CreateGroup("空组").text, "分组“空组”已存在。请换一个名称。");
    EXPECT_TRUE(model.SetMembership("空组", {"0215550000", "01055554321"}, true).ok);
    ASSERT_TRUE(model.Show("", "空组"));
    EXPECT_EQ(model.RowCount(), 2);
    EXPECT_EQ(app::RemoveGroupQuestion({"空组", 2}),
              "要删除分组“空组”吗？其中的 2 位联系人仍保留在通讯录中。");
    EXPECT_TRUE(model.RemoveGroup("空组").ok);
    // The view is still narrowed to the removed group, so it shows nobody, although both contacts
    // remain in the book.
    EXPECT_EQ(model.RowCount(), 0);
}

TEST_F(PhoneBookWindowModel, AnImportIsPreviewedThenStoredAllAtOnce) {
    ASSERT_TRUE(book_.Add({0, "张三", "0105551234", "", "", {}}));
    app::PhoneBookModel model(book_);
    ASSERT_TRUE(model.Show("", ""));
    // GBK: 姓名,传真 / 张三,010-555-1234 / 李四, / 王五,0215550000 / 赵六,12a
    const std::string gbk =
        "\xD0\xD5\xC3\xFB,\xB4\xAB\xD5\xE6\r\n"
        "\xD5\xC5\xC8\xFD,010-555-1234\r\n"
        "\xC0\xEE\xCB\xC4,\r\n"
        "\xCD\xF5\xCE\xE5,0215550000\r\n"
        "\xD5\xD4\xC1\xF9,12a\r\n";
    // The encoding is worked out from the bytes and named in the text. Row numbers count the title
    // line as 1, so 李四 without a number is row 3 and 赵六 is row 5. Bad rows do not block the
    // import; they are reported and left out.
    const app::ImportPreview preview = model.PreviewImport(gbk, "通讯录.csv");
    EXPECT_TRUE(preview.canImport);
    EXPECT_TRUE(preview.hasBadRows);
    EXPECT_EQ(preview.known, 1);
    EXPECT_EQ(preview.text,
              "“通讯录.csv”（GBK）中有 2 位联系人可以导入：1 位是新的，1 位的号码已在通讯录中，"
              "将合并而不会重复。\n\n"
              "有 2 行有问题，不会导入：\n"
              "第 3 行：没有传真号码。\n"
              "第 5 行：传真号码“12a”的第 3 个字符“a”不能用在号码中。请改正它：号码只能包含数字，"
              "可以用空格、短横线、点或括号分隔。\n\n"
              "要跳过有问题的行，导入其余 2 位联系人吗？也可以先在表格程序中改正，再重新导入。");
    // Previewing stores nothing.
    EXPECT_EQ(book_.Count({}).value(), 1);

    // Stores what the preview found. 张三's number is known and brings nothing new, so it counts as
    // unchanged, not as merged, and one contact is added.
    const app::Answer done = model.Import(preview);
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(
        done.text,
        "已导入：新增 1 位，合并 0 位，1 位已在通讯录中且无需更改。跳过了 2 行有问题的内容。");
    EXPECT_EQ(model.RowCount(), 2);

    const app::ImportPreview stopped =
        model.PreviewImport("姓名,单位\n张三,甲公司\n", "无号码.csv");
    EXPECT_FALSE(stopped.canImport);
    EXPECT_EQ(
        stopped.text,
        "无法导入“无号码.csv”：标题行中没有传真号码列。请把号码所在列的标题改为“传真号码”后再导"
        "入。");
    // A preview that cannot be imported is refused here too, so a caller that skips the canImport
    // check still leaves the book as it was.
    EXPECT_FALSE(model.Import(stopped).ok);
    EXPECT_EQ(book_.Count({}).value(), 2);
}

TEST(PhoneBookWindowFaults, ADamagedBookIsNamedWithWhatToDo) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / "phonebook.sqlite3";
    std::ofstream(path, std::ios::binary) << std::string(8192, 'x');
    // Restricted to the owner first, so that the refusal comes from the content and not from the
    // file's permissions.
    ASSERT_TRUE(fax::MakeOwnerOnly(fax::Utf8Of(path)));
    const auto opened = journal::PhoneBook::Open(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(app::PhoneBookUnavailableText(opened.error()),
              "“" + opened.error().path + "”不是通讯录文件。请移走它，程序会新建一个空的通讯录。");
    EXPECT_EQ(opened.error().path, fax::Utf8Of(path));
}

}  // namespace
