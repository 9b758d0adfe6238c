// The phone book on real files: one contact per number, merges that fill
// in what is missing, groups, searches, and the files it refuses.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "JournalSupport.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "fax/Paths.h"
#include "journal/Database.h"
#include "journal/PhoneBook.h"

namespace {

using journal::Contact;
using journal::ErrorKind;
using journaltest::Bytes;
using journaltest::Write;

// Returns a book by value, so there is nothing to return when opening fails, and ASSERT macros do
// not work in a function with a result. The abort ends the whole test program, after the failure
// has been recorded.
journal::PhoneBook OpenBook(const std::filesystem::path& path) {
    journal::Result<journal::PhoneBook> opened = journal::PhoneBook::Open(path);
    if (!opened) {
        ADD_FAILURE() << "cannot open " << path << ": " << opened.error().detail;
        std::abort();
    }
    return std::move(*opened);
}

// The id is 0 and the note empty. Update goes by the id, so a test that edits a contact takes it
// from Find instead of building it here.
Contact Person(std::string name, std::string number, std::string organisation = "",
               std::vector<std::string> groups = {}) {
    return Contact{0,  std::move(name),  std::move(number), std::move(organisation),
                   "", std::move(groups)};
}

// Keeps the order of the result, so callers can check sorting. A failed result is recorded as a
// failure before the empty list is returned, so it cannot pass where an empty list is expected.
std::vector<std::string> Numbers(const journal::Result<std::vector<Contact>>& contacts) {
    std::vector<std::string> numbers;
    if (!contacts) {
        ADD_FAILURE() << contacts.error().detail;
        return numbers;
    }
    for (const Contact& contact : *contacts) {
        numbers.push_back(contact.number);
    }
    return numbers;
}

// Opens the book, reads it and adds to it: the kind of the first failure,
// which names the file. A damaged page may only show when it is read.
std::optional<ErrorKind> FirstFault(const std::filesystem::path& path, int busyMs = 5000) {
    // Each step runs only if the one before it worked, so the error kept is the first. On a usable
    // book the last step really adds 李四, which changes the file.
    auto opened = journal::PhoneBook::Open(path, {busyMs});
    std::optional<journal::Error> error;
    if (!opened) {
        error = opened.error();
    } else if (const auto read = opened->Search({}); !read) {
        error = read.error();
    } else if (const auto added = opened->Add(Person("李四", "0215551234")); !added) {
        error = added.error();
    }
    // No fault at all gives an empty optional, which never equals the kind a caller expects.
    if (!error) {
        return std::nullopt;
    }
    EXPECT_EQ(error->path, path.string());
    return error->kind;
}

TEST(PhoneBook, ANumberIsKeptOnceAndMergesFillOnlyWhatIsEmpty) {
    testsupport::TempDir dir;
    journal::PhoneBook book = OpenBook(dir.Path() / "phonebook.sqlite3");
    // The three adds share one number. The second brings an organisation and a group the first
    // lacked; the third differs only in fields that are already filled, so it changes nothing.
    EXPECT_EQ(book.Add(Person("张三", "01065521234")).value(), journal::Stored::Added);
    EXPECT_EQ(book.Add(Person("", "01065521234", "甲公司", {"总部"})).value(),
              journal::Stored::Merged);
    // The book's own name stays; nothing new to add.
    EXPECT_EQ(book.Add(Person("李四", "01065521234", "乙公司", {"总部"})).value(),
              journal::Stored::Unchanged);
    EXPECT_EQ(book.Count({}).value(), 1);
    const auto found = book.Find("01065521234");
    // Two layers: the result says whether the lookup worked, the optional inside it whether the
    // number is in the book.
    ASSERT_TRUE(found && found->has_value());
    EXPECT_EQ((*found)->name, "张三");
    EXPECT_EQ((*found)->organisation, "甲公司");
    EXPECT_EQ((*found)->groups, std::vector<std::string>{"总部"});
}

TEST(PhoneBook, AddAllStoresAllOrNothing) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / "phonebook.sqlite3";
    journal::PhoneBook book = OpenBook(path);
    {
        // Another connection makes the second contact fail inside the import.
        journal::Database other;
        ASSERT_TRUE(other.Open(path.string(), false));
        // The trigger is stored in the database file, so it also fires for inserts made through
        // the book's own connection. It refuses 999 alone, and the import further down still works
        // with it in place.
        ASSERT_TRUE(
            other.Execute("CREATE TRIGGER refuse BEFORE INSERT ON contacts"
                          " WHEN NEW.number = '999' BEGIN SELECT RAISE(ABORT, 'no'); END"));
    }
    // 111 and its new group come before the refused 999, so both are already written when the
    // failure comes. The count of 0 and the missing group show that they were taken back.
    const auto failed = book.AddAll({Person("甲", "111", "", {"新组"}), Person("乙", "999")});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().path, path.string());
    EXPECT_EQ(book.Count({}).value(), 0);
    EXPECT_FALSE(book.HasGroup("新组").value());

    // The second 111 meets the first from the same list and brings a group, so it counts as
    // merged: two added, one merged, none unchanged.
    const auto counts =
        book.AddAll({Person("甲", "111"), Person("", "111", "", {"组"}), Person("丙", "222")});
    ASSERT_TRUE(counts) << counts.error().detail;
    EXPECT_EQ(counts->added, 2);
    EXPECT_EQ(counts->merged, 1);
    EXPECT_EQ(counts->unchanged, 0);
}

// Each of two processes adds forty numbers of its own and forty both add,
// one contact at a time, into a book neither has created yet: every number
// is there once, with the groups of both where both added it.
TEST(PhoneBook, TwoProcessesAddingAtOnceKeepEveryContactOnce) {
    testsupport::TempDir dir;
    // The faxclient folder does not exist yet either, so both processes may find themselves
    // creating it.
    const auto path = dir.Path() / "faxclient" / "phonebook.sqlite3";
    constexpr int kEach = 40;
    // Six characters of prefix and four digits make ten, which fits the buffer with its end mark:
    // 010001 and 7 give 0100010007.
    const auto number = [](const char* prefix, int i) {
        char text[16];
        std::snprintf(text, sizeof text, "%s%04d", prefix, i);
        return std::string(text);
    };
    // Of the shared numbers one side gives the name, the other the
    // organisation: whichever comes second fills in what the first left empty.
    const auto addAll = [&](int process) -> bool {
        // Opened inside the lambda, so after the fork each process has its own connection. An
        // SQLite connection must not be carried across a fork.
        auto opened = journal::PhoneBook::Open(path);
        if (!opened) {
            ADD_FAILURE() << opened.error().detail;
            return false;
        }
        const std::string group = "组" + std::to_string(process);
        for (int i = 0; i < kEach; ++i) {
            const std::string own = number(process == 0 ? "010000" : "010001", i);
            const std::string both = number("020000", i);
            // Stops at the first add that fails. The result goes back as a bool because a failure
            // recorded in the child never reaches the parent's test report; only the exit status
            // does.
            if (!opened->Add(Person("自己" + own, own, "", {group})) ||
                !opened->Add(Person(process == 0 ? "共同" : "", both, process == 0 ? "" : "乙公司",
                                    {group}))) {
                return false;
            }
        }
        return true;
    };
    // A pipe holds both until the child is forked, so they start together.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must close its own copy of the write end first. While any copy is open the read
    // below cannot see the end of the pipe, and the child would wait forever.
    if (child == 0) {
        ::close(gate[1]);
        // No byte is ever sent: the read returns 0 once the parent closes its write end. The child
        // then leaves through _exit, so it runs neither the destructor of dir nor the rest of the
        // tests.
        char go = 0;
        (void)::read(gate[0], &go, 1);
        ::_exit(addAll(1) ? 0 : 1);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    // An EXPECT, so that a failure here still goes on to wait for the child.
    EXPECT_TRUE(addAll(0));
    int status = 0;
    // Waiting comes before the checks, as the child may still be adding. A child ended by a signal
    // fails the next check just like one that returns 1.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    journal::PhoneBook book = OpenBook(path);
    const auto all = book.Search({});
    ASSERT_TRUE(all) << all.error().detail;
    // 40 numbers from each process and 40 shared ones make 120, not 160: a shared number must not
    // be stored twice.
    ASSERT_EQ(all->size(), static_cast<std::size_t>(3 * kEach));
    std::set<std::string> numbers;
    for (const Contact& contact : *all) {
        numbers.insert(contact.number);
        // Whichever process came first, the other's add must have filled the empty field. The
        // groups are expected as 组0, 组1 in either case, so their order does not depend on who
        // joined first.
        if (contact.number.starts_with("020000")) {
            EXPECT_EQ(contact.name, "共同") << contact.number;
            EXPECT_EQ(contact.organisation, "乙公司") << contact.number;
            EXPECT_EQ(contact.groups, (std::vector<std::string>{"组0", "组1"})) << contact.number;
        } else {
            EXPECT_EQ(contact.name, "自己" + contact.number);
            EXPECT_EQ(contact.groups.size(), 1u) << contact.number;
        }
    }
    // The set drops repeats, so equal sizes mean that no number occurs twice.
    EXPECT_EQ(numbers.size(), all->size());
    const auto groups = book.Groups();
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 2u);
    // 40 contacts of its own and the 40 shared ones give each group 80 members.
    EXPECT_EQ((*groups)[0].members, 2 * kEach);
    EXPECT_EQ((*groups)[1].members, 2 * kEach);
}

TEST(PhoneBook, EditsKeepNumbersUniqueAndReplaceGroups) {
    testsupport::TempDir dir;
    journal::PhoneBook book = OpenBook(dir.Path() / "phonebook.sqlite3");
    ASSERT_TRUE(book.Add(Person("甲", "111", "", {"一组", "二组"})));
    ASSERT_TRUE(book.Add(Person("乙", "222")));
    // Taken from the book so that it carries the stored id, which Update needs to find the
    // contact.
    Contact first = book.Find("111").value().value();

    // 222 belongs to 乙, so this edit must be turned down.
    Contact taken = first;
    taken.number = "222";
    EXPECT_EQ(book.Update(taken).value(), journal::Edited::NumberTaken);
    // 333 is free, so only the unknown id can be the reason for the refusal.
    Contact missing = first;
    missing.id = first.id + 100;
    missing.number = "333";
    EXPECT_EQ(book.Update(missing).value(), journal::Edited::NotFound);

    // The number itself may change, since the contact is found by its id. The old number must then
    // find nothing.
    first.name = "甲方";
    first.number = "333";
    first.note = "上午";
    // Update replaces the groups, where Add only adds to them: 一组 and 二组 are gone from the contact
    // afterwards.
    first.groups = {"三组"};
    EXPECT_EQ(book.Update(first).value(), journal::Edited::Done);
    EXPECT_FALSE(book.Find("111").value());
    const Contact edited = book.Find("333").value().value();
    EXPECT_EQ(edited.name, "甲方");
    EXPECT_EQ(edited.note, "上午");
    EXPECT_EQ(edited.groups, std::vector<std::string>{"三组"});
    // 一组 has lost its only member but stays in the book as an empty group.
    EXPECT_TRUE(Numbers(book.MembersOf("一组")).empty());
    EXPECT_TRUE(book.HasGroup("一组").value());
}

TEST(PhoneBook, GroupsHoldMembersAndOutliveThem) {
    testsupport::TempDir dir;
    journal::PhoneBook book = OpenBook(dir.Path() / "phonebook.sqlite3");
    // 乙 sorts before 甲 (U+4E59 before U+7532), so 222 is expected ahead of 111 in the member list
    // below.
    ASSERT_TRUE(book.Add(Person("乙", "222", "", {"分部"})));
    ASSERT_TRUE(book.Add(Person("甲", "111")));
    // The group comes first, then the number. False means that no contact has the number; none is
    // created for it.
    EXPECT_TRUE(book.AddToGroup("分部", "111").value());
    EXPECT_FALSE(book.AddToGroup("分部", "999").value());
    EXPECT_TRUE(book.CreateGroup("空组").value());
    EXPECT_FALSE(book.CreateGroup("空组").value());
    // Members come by name, then number.
    EXPECT_EQ(Numbers(book.MembersOf("分部")), (std::vector<std::string>{"222", "111"}));

    // A name already in use is refused, so two groups are not joined by renaming. A rename that
    // works takes the members along.
    EXPECT_FALSE(book.RenameGroup("分部", "空组").value());
    EXPECT_TRUE(book.RenameGroup("分部", "华东分部").value());
    EXPECT_FALSE(book.HasGroup("分部").value());
    EXPECT_TRUE(Numbers(book.MembersOf("分部")).empty());
    EXPECT_EQ(Numbers(book.MembersOf("华东分部")).size(), 2u);

    EXPECT_TRUE(book.RemoveFromGroup("华东分部", "111").value());
    EXPECT_FALSE(book.RemoveFromGroup("华东分部", "111").value());
    // Removes the contact by its number, and with it the last member of 华东分部, which is then listed
    // with 0 members.
    EXPECT_TRUE(book.Remove("222").value());
    EXPECT_FALSE(book.Remove("222").value());
    const auto groups = book.Groups().value();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "华东分部");
    EXPECT_EQ(groups[0].members, 0);
    EXPECT_EQ(groups[1].name, "空组");

    EXPECT_TRUE(book.RemoveGroup("华东分部").value());
    EXPECT_FALSE(book.RemoveGroup("华东分部").value());
    // 甲 is still there: removing a group, or a contact from a group, does not remove the contact.
    EXPECT_EQ(book.Count({}).value(), 1);
}

TEST(PhoneBook, SearchFindsNamesOrganisationsAndTypedNumbers) {
    testsupport::TempDir dir;
    journal::PhoneBook book = OpenBook(dir.Path() / "phonebook.sqlite3");
    // Stored out of name order, so the results below are sorted by the search and not by the order
    // of adding.
    ASSERT_TRUE(book.AddAll({Person("王五", "01065521234", "北京总部"),
                             Person("Alice", "02155550000", "Shanghai Office", {"华东"}),
                             Person("张三", "075588880000", "深圳分部", {"华南"}),
                             Person("李四", "02166660000", "上海分部", {"华东"})}));
    // The query is filled by position: text, group, offset and limit. No limit means all the rest.
    struct Case {
        const char* name;
        journal::ContactQuery query;
        std::vector<std::string> numbers;
    };
    // By name the order is Alice, 张三, 李四, 王五, so offset 1 and limit 2 give the middle two. (010)
    // 6552 has to match as 0106552. As SQL wildcards, % would match everyone and Alic_ would match
    // Alice, so both must be taken literally.
    const std::vector<Case> cases = {
        {"everyone by name", {}, {"02155550000", "075588880000", "02166660000", "01065521234"}},
        {"a name", {"张三", "", 0, std::nullopt}, {"075588880000"}},
        {"an organisation", {"分部", "", 0, std::nullopt}, {"075588880000", "02166660000"}},
        {"letters in either case", {"shanghai", "", 0, std::nullopt}, {"02155550000"}},
        {"a number as typed", {"(010) 6552", "", 0, std::nullopt}, {"01065521234"}},
        {"a group", {"", "华东", 0, std::nullopt}, {"02155550000", "02166660000"}},
        {"text within a group", {"李", "华东", 0, std::nullopt}, {"02166660000"}},
        {"a page", {"", "", 1, 2}, {"075588880000", "02166660000"}},
        {"nothing", {"赵", "", 0, std::nullopt}, {}},
        {"a percent sign is only itself", {"%", "", 0, std::nullopt}, {}},
        {"an underscore is only itself", {"Alic_", "", 0, std::nullopt}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Numbers(book.Search(c.query)), c.numbers);
        // The count is compared with the search without its page: for the page case that is 4, not
        // the 2 rows shown.
        journal::ContactQuery all = c.query;
        all.offset = 0;
        all.limit.reset();
        EXPECT_EQ(book.Count(all).value(),
                  static_cast<std::int64_t>(Numbers(book.Search(all)).size()));
    }
}

TEST(PhoneBookFaults, FilesItCannotUseAreRefusedAndLeftAlone) {
    // spoil gets the path of a sound book with one contact, already closed, and damages it in one
    // way.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
        ErrorKind kind;
    };
    // The file of x bytes gets mode 0600 so that its content, not its permissions, is the reason
    // for the refusal.
    const std::vector<Case> cases = {
        {"not a database",
         [](const std::filesystem::path& path) {
             Write(path, std::string(8192, 'x'));
             ::chmod(path.c_str(), 0600);
         },
         ErrorKind::NotADatabase},
        {"corrupt",
         [](const std::filesystem::path& path) {
             std::string bytes = Bytes(path);
             // Page 1 (the header and the schema) stays; the rest turns to noise.
             for (std::size_t i = 4096; i < bytes.size(); ++i) {
                 // Repeatable noise: byte 4096 becomes 7, byte 4097 becomes 138, and the pattern
                 // starts again after 256 bytes.
                 bytes[i] = static_cast<char>(i * 131 + 7);
             }
             Write(path, bytes);
         },
         ErrorKind::Corrupt},
        {"readable by others",
         [](const std::filesystem::path& path) { ::chmod(path.c_str(), 0644); },
         ErrorKind::OpenToOthers},
        {"written by a later version",
         [](const std::filesystem::path& path) {
             // An ASSERT in here leaves only the lambda; the test itself goes on with the file as
             // it is.
             journal::Database db;
             ASSERT_TRUE(db.Open(path.string(), false));
             ASSERT_TRUE(db.Execute("PRAGMA user_version=99"));
         },
         ErrorKind::TooNew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const auto path = dir.Path() / "phonebook.sqlite3";
        {
            // The inner block ends the book's life before the file is spoiled, so the fault is met
            // by a fresh open.
            journal::PhoneBook book = OpenBook(path);
            ASSERT_TRUE(book.Add(Person("张三", "0105551234")));
        }
        c.spoil(path);
        // Taken after the spoiling: the refusal must leave the damaged file exactly as it was
        // found, neither repaired nor replaced.
        const std::string before = Bytes(path);
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(FirstFault(path), c.kind);
        EXPECT_EQ(Bytes(path), before);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // The mode is compared too, so a book readable by others is refused with its 0644 kept,
        // not quietly tightened.
        EXPECT_EQ(after.st_mode, status.st_mode);
    }
}

TEST(PhoneBookFaults, LockedBeyondTheWaitIsRefusedAndTheContactsStay) {
    testsupport::TempDir dir;
    const auto path = dir.Path() / "phonebook.sqlite3";
    {
        journal::PhoneBook book = OpenBook(path);
        ASSERT_TRUE(book.Add(Person("张三", "0105551234")));
    }
    journal::Database holder;
    // A second connection in the same process is enough, since SQLite locks apply between
    // connections.
    ASSERT_TRUE(holder.Open(path.string(), false));
    ASSERT_TRUE(holder.Execute("BEGIN EXCLUSIVE"));
    // Waits 200 ms at most in place of the default 5000, which keeps the test short.
    EXPECT_EQ(FirstFault(path, 200), ErrorKind::Locked);
    // The lock must go before the book is opened again. The count of 1 then shows that the 李四 of
    // FirstFault was not added.
    ASSERT_TRUE(holder.Execute("COMMIT"));
    EXPECT_EQ(OpenBook(path).Count({}).value(), 1);
}

TEST(PhoneBook, ANewBookAndItsFolderAreOwnerOnly) {
    testsupport::TempDir dir;
    // Neither data nor faxclient exists, so opening has to create both levels.
    const auto path = dir.Path() / "data" / "faxclient" / "phonebook.sqlite3";
    // The returned book is dropped at once; only the file and folder it leaves behind matter here.
    OpenBook(path);
    struct stat file {};
    struct stat folder {};
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    ASSERT_EQ(::stat(path.parent_path().c_str(), &folder), 0);
    // The file must be exactly 0600. The folder only needs to give nothing to group and others, so
    // 0700 passes.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0077, 0u);
}

TEST(PhoneBookPath, FollowsTheEnvironment) {
    // An empty optional stands for a variable that is not set.
    struct Case {
        const char* name;
        std::optional<std::string> book;
        std::optional<std::string> data;
        const char* expected;
    };
    // FAX_PHONEBOOK wins over XDG_DATA_HOME and is used as it stands, with no folder or file name
    // added. A relative data home falls back to the one under HOME, as if it were not set.
    const std::vector<Case> cases = {
        {"named", "/x/b.db", "/data", "/x/b.db"},
        {"data home", std::nullopt, "/data", "/data/faxclient/phonebook.sqlite3"},
        {"relative data home is ignored", std::nullopt, "data",
         "/home/u/.local/share/faxclient/phonebook.sqlite3"},
        {"default", std::nullopt, std::nullopt, "/home/u/.local/share/faxclient/phonebook.sqlite3"},
    };
    // Fixed for all cases, so the expected paths do not depend on who runs the test.
    const testsupport::ScopedEnv home("HOME", "/home/u");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both live for one turn of the loop, so the values of one case do not reach the next.
        const testsupport::ScopedEnv named("FAX_PHONEBOOK", c.book);
        const testsupport::ScopedEnv data("XDG_DATA_HOME", c.data);
        EXPECT_EQ(fax::DefaultPhoneBookPath(), std::filesystem::path(c.expected));
    }
}

}  // namespace
