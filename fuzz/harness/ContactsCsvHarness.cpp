/*
 * Feeds arbitrary bytes to the contacts CSV reader and checks the rows and problems it reports.
 * The rows it accepted are then written out with WriteContactsCsv and read once more, which must
 * give the same contacts. A Require that does not hold throws, so later checks may rely on earlier
 * ones.
 */
#include <string>
#include <string_view>

#include "Harnesses.h"
#include "Property.h"
#include "fax/FaxNumber.h"
#include "fax/Utf8.h"
#include "journal/PhoneBookCsv.h"

namespace fuzzharness {
namespace {

bool ValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const fax::Utf8Char c = fax::DecodeUtf8(text, at);
        if (!c.valid) {
            return false;
        }
        at += c.length;
    }
    return true;
}

void RequireText(const std::string& text, const char* field) {
    Require(ValidUtf8(text), std::string(field) + " is not valid UTF-8");
}

}  // namespace

void CheckContactsCsv(Bytes input) {
    const std::string_view bytes(reinterpret_cast<const char*>(input.data()), input.size());
    const journal::CsvRead read = journal::ReadContactsCsv(bytes);
    std::size_t lastLine = 0;
    for (const journal::CsvContact& row : read.contacts) {
        // Two rows may share a line number, but none may go back; lastLine starts at 0, so the
        // first row is held only to being 1 or more.
        Require(row.line >= 1 && row.line >= lastLine, "rows out of line order");
        lastLine = row.line;
        const journal::Contact& contact = row.contact;
        const auto digits = fax::NormalizeFaxNumber(contact.number);
        // Normalizing must leave the number as it is: one kept as "12-34" would come out as "1234"
        // and fail.
        Require(digits && *digits == contact.number, "a stored number is not digits only");
        RequireText(contact.name, "a name");
        RequireText(contact.organisation, "an organisation");
        RequireText(contact.note, "a note");
        for (const std::string& group : contact.groups) {
            RequireText(group, "a group");
            // A group holding a separator would come back from the export as two.
            Require(journal::SplitGroupNames(group) == std::vector<std::string>{group},
                    "a group name that splits again");
        }
    }
    for (const journal::CsvProblem& problem : read.problems) {
        Require(problem.line >= 1, "a problem without a line");
    }
    // What is read is written back and read again unchanged.
    std::vector<journal::Contact> contacts;
    for (const journal::CsvContact& row : read.contacts) {
        contacts.push_back(row.contact);
    }
    const journal::CsvRead again = journal::ReadContactsCsv(journal::WriteContactsCsv(contacts));
    Require(again.problems.empty(), "the export of good rows reads with problems");
    // Checked before the loop, which indexes both lists with the same i.
    Require(again.contacts.size() == contacts.size(), "the export reads back another count");
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const journal::Contact& back = again.contacts[i].contact;
        // Line numbers are left out of the comparison, as the export lays the rows out anew.
        Require(back.name == contacts[i].name && back.number == contacts[i].number &&
                    back.organisation == contacts[i].organisation &&
                    back.note == contacts[i].note && back.groups == contacts[i].groups,
                "a contact reads back changed from the export");
    }
}

}  // namespace fuzzharness
