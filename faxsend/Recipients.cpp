/*
 * Turns each source of recipients (a line list, a CSV file, a phone book group) into one vector of
 * number strings, or into one message for the user. NumbersFromFile reads the file and picks the
 * CSV or the line reader by the ending of its name; NumbersOfGroup asks the phone book instead.
 * The first problem discards the whole result, so a caller gets a complete list or none. An empty
 * list is not an error here, and duplicates stay in.
 */
#include "faxsend/Recipients.h"

#include "fax/SendCommand.h"
#include "journal/PhoneBook.h"
#include "journal/PhoneBookCsv.h"

namespace faxsend {

// The kinds that need no position return at once; BadCharacter leaves the switch for the longer
// text, which also serves as the return for a value the switch does not list.
std::string BadNumberWords(const fax::BadFaxNumber& problem) {
    switch (problem.kind) {
        case fax::BadFaxNumber::Kind::Empty:
            return "it holds no digit (fax numbers are digits only)";
        case fax::BadFaxNumber::Kind::TooLong:
            return "it has more than " + std::to_string(fax::kMaxFaxDigits) + " digits";
        case fax::BadFaxNumber::Kind::BadCharacter:
            break;
    }
    return "character " + std::to_string(problem.position) + " (\"" + problem.character +
           "\") is not a digit (fax numbers are digits only; spaces, dashes, dots and "
           "parentheses may separate them)";
}

fax::Expected<std::vector<std::string>, std::string> NumbersFromLines(std::string_view text,
                                                                      std::string_view fileName) {
    std::vector<std::string> numbers;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF")) {
            line.remove_prefix(3);  // a byte order mark some editors write
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        fax::Expected<std::string, fax::BadFaxNumber> number = fax::NormalizeFaxNumber(line);
        if (!number) {
            return fax::Unexpected(std::string(fileName) + " line " + std::to_string(lineNumber) +
                                   ": \"" + std::string(line) +
                                   "\" is not a fax number: " + BadNumberWords(number.error()));
        }
        numbers.push_back(std::move(*number));
    }
    return numbers;
}

namespace {

std::string CsvProblemWords(const journal::CsvProblem& problem) {
    switch (problem.kind) {
        case journal::CsvProblem::Kind::BadNumber:
            return "\"" + problem.cell +
                   "\" is not a fax number: " + BadNumberWords(problem.number);
        case journal::CsvProblem::Kind::MissingNumber:
            return "the row has no fax number";
        case journal::CsvProblem::Kind::Undecodable:
            return "the file is neither UTF-8 nor GBK text";
        case journal::CsvProblem::Kind::Utf16:
            return "the file is UTF-16 text; save it as UTF-8 or GBK";
        case journal::CsvProblem::Kind::NoNumberColumn:
            return "the header names no fax number column (传真号码, number or fax)";
        case journal::CsvProblem::Kind::OpenQuote:
            return "a quoted cell never closes";
    }
    return "the row cannot be read";
}

bool EndsWithCsv(std::string_view path) {
    // A shorter path would make size() - 4 wrap round, and substr would throw.
    if (path.size() < 4) {
        return false;
    }
    std::string tail(path.substr(path.size() - 4));
    for (char& c : tail) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return tail == ".csv";
}

}  // namespace

fax::Expected<std::vector<std::string>, std::string> NumbersFromCsv(std::string_view bytes,
                                                                    std::string_view fileName) {
    const journal::CsvRead read = journal::ReadContactsCsv(bytes);
    // One bad row refuses the file even when other rows were read; a problem whose line is 0 is
    // worded without a line number.
    if (!read.problems.empty()) {
        const journal::CsvProblem& first = read.problems.front();
        return fax::Unexpected(std::string(fileName) +
                               (first.line > 0 ? " line " + std::to_string(first.line) : "") +
                               ": " + CsvProblemWords(first));
    }
    std::vector<std::string> numbers;
    for (const journal::CsvContact& row : read.contacts) {
        numbers.push_back(row.contact.number);
    }
    return numbers;
}

fax::Expected<std::vector<std::string>, std::string> NumbersFromFile(const std::string& path) {
    // read owns the bytes that View() points into; the readers below copy the numbers into
    // strings, so nothing returned refers to those bytes once they are gone.
    fax::DocumentRead read = fax::ReadDocument(path, kMaxListBytes);
    if (!read) {
        return fax::Unexpected(fax::AddFullStop(read.error().text));
    }
    if (EndsWithCsv(path)) {
        return NumbersFromCsv(read->View(), path);
    }
    return NumbersFromLines(read->View(), path);
}

fax::Expected<std::vector<std::string>, std::string> NumbersOfGroup(
    const std::filesystem::path& bookPath, const std::string& group) {
    journal::Result<journal::PhoneBook> book = journal::PhoneBook::Open(bookPath);
    if (!book) {
        return fax::Unexpected("cannot use the phone book " + book.error().path + " (" +
                               book.error().detail + ")");
    }
    const journal::Result<bool> exists = book->HasGroup(group);
    const auto members = book->MembersOf(group);
    if (!exists || !members) {
        // When both queries failed, the error of HasGroup is the one shown.
        const journal::Error& error = !exists ? exists.error() : members.error();
        return fax::Unexpected("cannot read the phone book " + error.path + " (" + error.detail +
                               ")");
    }
    // Asked apart from the member list, so that a missing group is refused while a group without
    // members gives an empty list.
    if (!*exists) {
        return fax::Unexpected("the phone book " + book->Path() + " has no group \"" + group +
                               "\"");
    }
    std::vector<std::string> numbers;
    for (const journal::Contact& contact : *members) {
        numbers.push_back(contact.number);
    }
    return numbers;
}

}  // namespace faxsend
