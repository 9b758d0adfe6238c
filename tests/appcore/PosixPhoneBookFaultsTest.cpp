// The phone book where Linux's mode bits decide: a book the user may not
// write, or whose folder takes no new files (SQLite keeps its WAL and
// shared-memory files beside the book), is refused with a text that names
// the file and says what to do, and what it held is still there.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "OrdinaryUser.h"
#include "TempDir.h"
#include "appcore/PhoneBookModel.h"
#include "fax/Paths.h"
#include "journal/PhoneBook.h"

namespace {

namespace fs = std::filesystem;

struct Refusal {
    std::optional<journal::ErrorKind> kind;  // none when the book was opened and written
    std::string text;
};

// Opens the book and adds a contact as an ordinary user (root may write any
// file), who then owns `top` and the folders down to the book: what failed
// first, and the window's text for it.
std::optional<Refusal> OpenAndAddAsOwner(const fs::path& top, const fs::path& book) {
    const bool root = ::geteuid() == 0;
    const fs::path owned[] = {top, book.parent_path(), book};
    for (const fs::path& path : owned) {
        if (root && ::chown(path.c_str(), testsupport::kNobody, testsupport::kNobody) != 0) {
            ADD_FAILURE() << "chown " << path;
            return std::nullopt;
        }
    }
    const testsupport::ChildAnswer answer = testsupport::RunAsOrdinaryUser([&book] {
        std::optional<journal::Error> error;
        auto opened = journal::PhoneBook::Open(book, {200});
        if (!opened) {
            error = opened.error();
        } else if (const auto added = opened->Add({0, "李四", "0215551234", "", "", {}}); !added) {
            error = added.error();
        }
        return error ? std::to_string(static_cast<int>(error->kind)) + "\n" +
                           app::PhoneBookUnavailableText(*error)
                     : std::string("-\n");
    });
    for (const fs::path& path : owned) {
        EXPECT_TRUE(!root || ::chown(path.c_str(), 0, 0) == 0) << path;
    }
    if (answer.ended != testsupport::ChildAnswer::Ended::Returned) {
        ADD_FAILURE() << "the child did not answer: " << answer.text;
        return std::nullopt;
    }
    const std::size_t line = answer.text.find('\n');
    Refusal refusal;
    if (answer.text.substr(0, line) != "-") {
        refusal.kind = static_cast<journal::ErrorKind>(std::stoi(answer.text.substr(0, line)));
    }
    refusal.text = answer.text.substr(line + 1);
    return refusal;
}

TEST(PosixPhoneBookFaults, ABookThatCannotBeWrittenIsRefusedNamedWithWhatToDoAndKept) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder, const fs::path& book)> spoil;
        journal::ErrorKind kind;
        std::string says;  // what the user is told to do
    };
    const Case cases[] = {
        {"the file is read-only",
         [](const fs::path&, const fs::path& book) { ::chmod(book.c_str(), 0400); },
         journal::ErrorKind::ReadOnly, "请去掉该文件的只读属性"},
        {"its folder takes no new files",
         [](const fs::path& folder, const fs::path&) { ::chmod(folder.c_str(), 0500); },
         journal::ErrorKind::ReadOnly, "确认它所在的文件夹和磁盘可以写入"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path folder = dir.Path() / "faxclient";
        const fs::path book = folder / "phonebook.sqlite3";
        {
            auto opened = journal::PhoneBook::Open(book);
            ASSERT_TRUE(opened) << opened.error().detail;
            ASSERT_TRUE(opened->Add({0, "张三", "0105551234", "甲公司", "", {"客户"}}));
        }
        c.spoil(folder, book);
        const std::optional<Refusal> refusal = OpenAndAddAsOwner(dir.Path(), book);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind, c.kind) << refusal->text;
        EXPECT_NE(refusal->text.find("“" + fax::Utf8Of(book) + "”"), std::string::npos)
            << refusal->text;
        EXPECT_NE(refusal->text.find(c.says), std::string::npos) << refusal->text;

        // Writable again, the book still holds its contact, and only it.
        ::chmod(folder.c_str(), 0700);
        ::chmod(book.c_str(), 0600);
        auto reopened = journal::PhoneBook::Open(book);
        ASSERT_TRUE(reopened) << reopened.error().detail;
        const auto all = reopened->Search({});
        ASSERT_TRUE(all);
        ASSERT_EQ(all->size(), 1u);
        EXPECT_EQ((*all)[0].name, "张三");
        EXPECT_EQ((*all)[0].groups, std::vector<std::string>{"客户"});
    }
}

}  // namespace
