#include "faxsend/Recipients.h"

#include "fax/SendCommand.h"

namespace faxsend {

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

fax::Expected<std::vector<std::string>, std::string> NumbersFromFile(const std::string& path) {
    fax::DocumentRead read = fax::ReadDocument(path, kMaxListBytes);
    if (!read) {
        return fax::Unexpected(fax::AddFullStop(read.error().text));
    }
    return NumbersFromLines(read->View(), path);
}

}  // namespace faxsend
