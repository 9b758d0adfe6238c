// The 通讯录 window's table over a book of 10,000 contacts: opening it (the
// count and the first screen of rows), a search as the user types, and a
// jump to the end of the list, each as the view asks the model for them.
#include <benchmark/benchmark.h>

#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ContactTable.h"
#include "journal/PhoneBook.h"

namespace {

constexpr int kContacts = 10000;
constexpr int kScreenRows = 30;  // what a window shows at once

const std::filesystem::path& Book() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / "faxclient-contact-bench";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        const std::filesystem::path file = folder / "phonebook.sqlite3";
        auto book = journal::PhoneBook::Open(file).value();
        const char* cities[] = {"北京", "上海", "广州", "深圳", "成都"};
        std::vector<journal::Contact> contacts;
        for (int i = 0; i < kContacts; ++i) {
            journal::Contact contact;
            contact.name = std::string(cities[i % 5]) + "联系人" + std::to_string(i);
            contact.number = "0" + std::to_string(1060000000 + i);
            contact.organisation = "客户" + std::to_string(i % 97);
            if (i % 10 == 0) {
                contact.groups = {"分公司"};
            }
            contacts.push_back(contact);
        }
        (void)book.AddAll(contacts).value();
        return file;
    }();
    return path;
}

// Reads a screen of rows from `first` as the view does when it paints.
void Paint(app::ContactTable& table, int first) {
    for (int row = first; row < first + kScreenRows && row < table.rowCount(); ++row) {
        for (int column = 0; column < table.columnCount(); ++column) {
            benchmark::DoNotOptimize(table.data(table.index(row, column), Qt::DisplayRole));
        }
    }
}

void OpenAndFirstScreen(benchmark::State& state) {
    const auto& path = Book();
    for (auto _ : state) {
        auto book = journal::PhoneBook::Open(path).value();
        app::PhoneBookModel model(book);
        app::ContactTable table(model);
        (void)table.Reload();
        Paint(table, 0);
    }
}
BENCHMARK(OpenAndFirstScreen)->Unit(benchmark::kMillisecond);

void SearchAsTyped(benchmark::State& state) {
    auto book = journal::PhoneBook::Open(Book()).value();
    app::PhoneBookModel model(book);
    app::ContactTable table(model);
    for (auto _ : state) {
        for (const char* typed : {"北", "北京", "北京联系人9"}) {
            table.SetQuery(typed, {});
            Paint(table, 0);
        }
    }
}
BENCHMARK(SearchAsTyped)->Unit(benchmark::kMillisecond);

void JumpToTheEnd(benchmark::State& state) {
    auto book = journal::PhoneBook::Open(Book()).value();
    app::PhoneBookModel model(book);
    app::ContactTable table(model);
    for (auto _ : state) {
        (void)table.Reload();  // nothing cached: each jump reads its page
        Paint(table, table.rowCount() - kScreenRows);
    }
}
BENCHMARK(JumpToTheEnd)->Unit(benchmark::kMillisecond);

}  // namespace
