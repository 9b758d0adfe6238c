// The phone book with 10,000 contacts: a CSV file of 10,000 rows read and
// stored (UTF-8 and GBK), the window's import preview, and the searches and
// pages the 通讯录 window asks for. Real SQLite files in a temporary folder.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "appcore/PhoneBookModel.h"
#include "journal/PhoneBook.h"
#include "journal/PhoneBookCsv.h"

namespace {

constexpr int kRows = 10'000;

// A temporary folder for the run, removed at exit.
const std::filesystem::path& Folder() {
    struct Scoped {
        std::filesystem::path path;
        Scoped() {
            std::random_device random;
            path = std::filesystem::temp_directory_path() /
                   ("phonebook-bench-" + std::to_string(random()));
            std::filesystem::create_directories(path);
        }
        ~Scoped() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Scoped folder;
    return folder.path;
}

const char* const kSurnames[] = {"张", "王", "李", "赵", "陈", "刘", "杨", "黄"};
const char* const kOffices[] = {"北京总部", "上海分部", "广州分部", "深圳办事处"};

// 10,000 rows as a spreadsheet saves them: a header, names, numbers typed
// with separators, organisations and one or two groups.
std::string CsvOf10k() {
    std::string csv = "姓名,传真号码,单位,备注,分组\r\n";
    for (int i = 0; i < kRows; ++i) {
        const std::string digits = std::to_string(10'000'000 + i);
        csv += std::string(kSurnames[i % 8]) + "先生" + std::to_string(i) + ",010-" +
               digits.substr(0, 4) + " " + digits.substr(4) + "," + kOffices[i % 4] +
               ",,\"华北;客户" + std::to_string(i % 50) + "\"\r\n";
    }
    return csv;
}

// The same rows in GBK: the bytes a Chinese Windows spreadsheet writes.
std::string GbkOf(const std::string& utf8) {
    std::string gbk;
    // Every character here is ASCII or one of a few Chinese ones.
    const std::pair<std::string, std::string> table[] = {
        {"张", "\xD5\xC5"}, {"王", "\xCD\xF5"}, {"李", "\xC0\xEE"}, {"赵", "\xD5\xD4"},
        {"陈", "\xB3\xC2"}, {"刘", "\xC1\xF5"}, {"杨", "\xD1\xEE"}, {"黄", "\xBB\xC6"},
        {"先", "\xCF\xC8"}, {"生", "\xC9\xFA"}, {"北", "\xB1\xB1"}, {"京", "\xBE\xA9"},
        {"总", "\xD7\xDC"}, {"部", "\xB2\xBF"}, {"上", "\xC9\xCF"}, {"海", "\xBA\xA3"},
        {"分", "\xB7\xD6"}, {"广", "\xB9\xE3"}, {"州", "\xD6\xDD"}, {"深", "\xC9\xEE"},
        {"圳", "\xDB\xDA"}, {"办", "\xB0\xEC"}, {"事", "\xCA\xC2"}, {"处", "\xB4\xA6"},
        {"华", "\xBB\xAA"}, {"客", "\xBF\xCD"}, {"户", "\xBB\xA7"}, {"姓", "\xD0\xD5"},
        {"名", "\xC3\xFB"}, {"传", "\xB4\xAB"}, {"真", "\xD5\xE6"}, {"号", "\xBA\xC5"},
        {"码", "\xC2\xEB"}, {"单", "\xB5\xA5"}, {"位", "\xCE\xBB"}, {"备", "\xB1\xB8"},
        {"注", "\xD7\xA2"}, {"组", "\xD7\xE9"},
    };
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            gbk += utf8[i++];
            continue;
        }
        bool found = false;
        for (const auto& [from, to] : table) {
            if (utf8.compare(i, from.size(), from) == 0) {
                gbk += to;
                i += from.size();
                found = true;
                break;
            }
        }
        if (!found) {
            std::abort();
        }
    }
    return gbk;
}

journal::PhoneBook OpenBook(const std::filesystem::path& path) {
    auto opened = journal::PhoneBook::Open(path);
    if (!opened) {
        std::abort();
    }
    return std::move(*opened);
}

std::vector<journal::Contact> ContactsOf(const journal::CsvRead& read) {
    std::vector<journal::Contact> contacts;
    contacts.reserve(read.contacts.size());
    for (const journal::CsvContact& row : read.contacts) {
        contacts.push_back(row.contact);
    }
    return contacts;
}

// A file of 10,000 rows read, checked and stored in one transaction into a
// new book: what `faxbook import` and the window's 导入 do.
void ImportInto(benchmark::State& state, const std::string& bytes) {
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto path = Folder() / ("import-" + std::to_string(round++) + ".sqlite3");
        journal::PhoneBook book = OpenBook(path);
        state.ResumeTiming();
        const journal::CsvRead read = journal::ReadContactsCsv(bytes);
        const auto counts = book.AddAll(ContactsOf(read));
        if (!counts || counts->added != kRows) {
            state.SkipWithError("the import did not store 10,000 contacts");
        }
        state.PauseTiming();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
}

void CsvImport10kUtf8(benchmark::State& state) {
    ImportInto(state, CsvOf10k());
}
BENCHMARK(CsvImport10kUtf8)->Unit(benchmark::kMillisecond);

void CsvImport10kGbk(benchmark::State& state) {
    ImportInto(state, GbkOf(CsvOf10k()));
}
BENCHMARK(CsvImport10kGbk)->Unit(benchmark::kMillisecond);

// A book of 10,000 contacts, made once.
journal::PhoneBook& FullBook() {
    static journal::PhoneBook book = [] {
        journal::PhoneBook made = OpenBook(Folder() / "full.sqlite3");
        if (!made.AddAll(ContactsOf(journal::ReadContactsCsv(CsvOf10k())))) {
            std::abort();
        }
        return made;
    }();
    return book;
}

// The window's preview of a 10,000-row file against a book that has them all.
void ImportPreview10kAllKnown(benchmark::State& state) {
    const std::string csv = CsvOf10k();
    app::PhoneBookModel model(FullBook());
    for (auto _ : state) {
        const app::ImportPreview preview = model.PreviewImport(csv, "bench.csv");
        if (preview.known != kRows) {
            state.SkipWithError("the preview did not find every number");
        }
    }
}
BENCHMARK(ImportPreview10kAllKnown)->Unit(benchmark::kMillisecond);

// One keystroke in the search box: the count and the first page shown.
void Search10k(benchmark::State& state, const std::string& text, const std::string& group) {
    app::PhoneBookModel model(FullBook());
    for (auto _ : state) {
        if (!model.Show(text, group) || !model.Row(0)) {
            state.SkipWithError("the search failed");
        }
        benchmark::DoNotOptimize(model.RowCount());
    }
}
BENCHMARK_CAPTURE(Search10k, everyone, std::string(), std::string())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search10k, a_name, std::string("先生99"), std::string())
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search10k, typed_number, std::string("010-1000 99"), std::string())
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search10k, a_group, std::string(), std::string("客户7"))
    ->Unit(benchmark::kMicrosecond);

// Scrolling to the end: a page read deep in the list.
void ScrollToTheEnd10k(benchmark::State& state) {
    app::PhoneBookModel model(FullBook());
    if (!model.Show("", "")) {
        state.SkipWithError("the book cannot be read");
        return;
    }
    std::int64_t row = 0;
    for (auto _ : state) {
        // Each pass reads a page it has not kept.
        row = (row + 997) % kRows;
        if (!model.Show("", "") || !model.Row(row)) {
            state.SkipWithError("the page cannot be read");
        }
    }
}
BENCHMARK(ScrollToTheEnd10k)->Unit(benchmark::kMicrosecond);

}  // namespace
