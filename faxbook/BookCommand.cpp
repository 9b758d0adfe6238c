/*
 * Turns a command line into one operation on the phone book and an exit status. CLI11 fills a
 * single Options object, and the callback of the chosen subcommand stores its name in a string
 * that the if chain at the end compares. What needs no book is checked first: typed numbers are
 * normalised and an import file is read and judged, so a failure there leaves the book unopened.
 * Calls on the book give a value or an error; small helpers turn errors into a sentence and a
 * status, while results go to the console's out stream.
 */
#include "faxbook/BookCommand.h"

#include <CLI/CLI.hpp>

#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "fax/FaxNumber.h"
#include "fax/Paths.h"
#include "fax/RegularFile.h"
#include "fax/SystemWords.h"
#include "journal/PhoneBook.h"
#include "journal/PhoneBookCsv.h"

namespace faxbook {
namespace {

constexpr const char* kName = "faxbook";

// Hands back the status it was given, so a caller can report and leave in one statement, as in
// return Fail(...). The flush pushes the line out before the process ends.
int Fail(const Console& console, int status, const std::string& why) {
    console.err << kName << ": " << why << '\n';
    console.err.flush();
    return status;
}

// Words an error of the phone book for the user. The switch has no default, so a compiler that
// warns about unhandled enumerators points here when ErrorKind grows.
std::string BookProblem(const journal::Error& error) {
    const std::string file = "\"" + error.path + "\"";
    switch (error.kind) {
        case journal::ErrorKind::Corrupt:
            return "the phone book " + file + " is damaged (" + error.detail +
                   "); restore it from a copy, or move it aside to start an empty one";
        case journal::ErrorKind::NotADatabase:
            return file + " is not a phone book; name the phone book with --book";
        case journal::ErrorKind::Locked:
            return "the phone book " + file +
                   " stays locked by another program; try again when it is done";
        case journal::ErrorKind::Full:
            return "the disk holding the phone book " + file + " is full; free some space";
        case journal::ErrorKind::ReadOnly:
            return "the phone book " + file + " cannot be written (read-only file or disk)";
        case journal::ErrorKind::ForeignOwner:
            return "the phone book " + file + " belongs to another user";
        case journal::ErrorKind::OpenToOthers:
            return "others may read the phone book " + file + "; " + fax::OwnerOnlyAdvice(file).fix;
        case journal::ErrorKind::TooNew:
            return "the phone book " + file + " was written by a newer version of this program";
        // These two kinds have no advice of their own. They leave the switch for the sentence
        // below, where error.detail is the clue to the cause.
        case journal::ErrorKind::CannotOpen:
        case journal::ErrorKind::Other:
            break;
    }
    return "cannot use the phone book " + file + " (" + error.detail + ")";
}

std::string CsvProblemText(const journal::CsvProblem& problem) {
    using Kind = journal::CsvProblem::Kind;
    switch (problem.kind) {
        case Kind::BadNumber:
            return fax::DescribeBadFaxNumber(problem.cell, problem.number);
        case Kind::MissingNumber:
            return "no fax number";
        case Kind::Undecodable:
            return "neither UTF-8 nor GBK text; save the file as CSV (UTF-8)";
        case Kind::Utf16:
            return "UTF-16 text; save the file as CSV (UTF-8)";
        case Kind::NoNumberColumn:
            return "no fax number column in the header (传真, 传真号码, 号码, fax or number)";
        case Kind::OpenQuote:
            return "a quoted cell that never closes; the rest of the file is not read";
    }
    return {};
}

// Contacts as tab-separated lines: number, name, organisation, groups, note.
void PrintContacts(const Console& console, const std::vector<journal::Contact>& contacts) {
    // Takes its text by value, so the replacement changes a copy and the contact stays as it was.
    // A tab or line break inside a cell would shift the columns or split the row for whoever reads
    // the lines: "North<tab>Office" comes out as "North Office", and a CR LF pair becomes two
    // spaces.
    const auto cell = [](std::string text) {
        for (char& c : text) {
            if (c == '\t' || c == '\n' || c == '\r') {
                c = ' ';
            }
        }
        return text;
    };
    for (const journal::Contact& contact : contacts) {
        console.out << contact.number << '\t' << cell(contact.name) << '\t'
                    << cell(contact.organisation) << '\t'
                    << cell(journal::JoinGroupNames(contact.groups)) << '\t' << cell(contact.note)
                    << '\n';
    }
    console.out << std::flush;
}

// Receives what the parser finds. CLI11 keeps references to the bound fields, so the object has to
// outlive the call to parse. Several subcommands share a field, which works because one command
// line runs one of them.
struct Options {
    std::string bookPath;
    std::string search;
    // The GROUP of the group subcommands. For list it starts empty and takes the single --group
    // value later, so that list and group show can share one search.
    std::string group;
    std::string number;
    // Filled in two steps: the parser sets name, organisation and note, and the add command puts
    // in the normalised number and the groups.
    journal::Contact contact;
    std::vector<std::string> numbers;
    std::vector<std::string> groups;  // --group
    std::string file;
    bool skipBad = false;
};

}  // namespace

int RunFaxbook(int argc, const char* const* argv, const Console& console) {
    CLI::App app{"Keeps the phone book: contacts with their fax numbers, and groups of them.",
                 kName};
    Options options;
    app.add_option("--book", options.bookPath,
                   "phone book file (default: " + std::string(fax::words::kPhoneBookPlaces) + ")")
        ->option_text("FILE");
    app.set_version_flag("--version", std::string(kName) + " " + FAXCLIENT_VERSION);
    // Exactly one subcommand must be given, so after a successful parse command holds one of the
    // names compared below. The fallthrough call has to stay ahead of the first add_subcommand,
    // because a CLI11 subcommand takes over that setting from its parent when it is created.
    app.require_subcommand(1);
    // Options work before or after the subcommand, as in faxjournal.
    app.fallthrough();
    app.footer(std::string(fax::words::kExitStatus) +
               ": 0 when done, 2 for a bad command line or fax number, 3 when the contact "
               "or group named is not in the book, 4 when a CSV file cannot be read or "
               "written or has bad rows (then nothing is imported), 5 when the phone book "
               "cannot be used. A number may be typed with spaces, dashes, dots and "
               "parentheses; the book keeps its digits.");
    // Every option belongs to the program, so it may come before or after
    // the subcommand; each says which subcommand reads it.
    app.add_option("--search", options.search,
                   "list: only contacts whose name, organisation or number holds TEXT")
        ->option_text("TEXT");
    // An option bound to a vector would also take the words that follow it: in "add --group Team
    // 5550100" the number would become a second group, and NUMBER would be missing. With
    // allow_extra_args(false) each --group takes one value and is repeated for more.
    app.add_option("--group", options.groups,
                   "list: only the members of GROUP; add: a group to put the contact in "
                   "(repeatable)")
        ->allow_extra_args(false)
        ->option_text("GROUP");
    app.add_option("--name", options.contact.name, "add: the contact's name")->option_text("NAME");
    app.add_option("--organisation", options.contact.organisation,
                   "add: the contact's organisation")
        ->option_text("TEXT");
    app.add_option("--note", options.contact.note, "add: a note")->option_text("TEXT");
    app.add_flag("--skip-bad", options.skipBad,
                 "import: import the good rows even when some are bad (each is still reported)");
    // Set by the callback of the subcommand that was parsed. The two-word names keep the
    // subcommands of group apart from the program's own list, add and remove.
    std::string command;
    app.add_subcommand("list",
                       "contacts by name: number, name, organisation, groups, note (tab-separated)")
        ->callback([&] { command = "list"; });
    app.add_subcommand("add",
                       "add a contact with NUMBER; a number already in the book gets the "
                       "fields it lacks")
        ->callback([&] { command = "add"; })
        ->add_option("NUMBER", options.number, "the fax number")
        ->required();

    app.add_subcommand("remove", "remove the contact with NUMBER")
        ->callback([&] { command = "remove"; })
        ->add_option("NUMBER", options.number, "the fax number")
        ->required();

    CLI::App* group = app.add_subcommand("group", "list, show, add to or remove groups");
    group->require_subcommand(1);
    group->add_subcommand("list", "every group and its number of members")->callback([&] {
        command = "group list";
    });
    group->add_subcommand("show", "the members of GROUP, as list prints them")
        ->callback([&] { command = "group show"; })
        ->add_option("GROUP", options.group, "the group")
        ->required();
    CLI::App* groupAdd =
        group->add_subcommand("add", "create GROUP, and put the contacts with NUMBERs in it");
    groupAdd->callback([&] { command = "group add"; });
    groupAdd->add_option("GROUP", options.group, "the group")->required();
    groupAdd->add_option("NUMBER", options.numbers, "contacts' fax numbers");
    CLI::App* groupRemove = group->add_subcommand(
        "remove", "take the contacts with NUMBERs out of GROUP, or without any, remove GROUP");
    groupRemove->callback([&] { command = "group remove"; });
    groupRemove->add_option("GROUP", options.group, "the group")->required();
    groupRemove->add_option("NUMBER", options.numbers, "contacts' fax numbers");

    app.add_subcommand("import",
                       "add the contacts of the CSV file FILE (UTF-8 or GBK), merging known "
                       "numbers")
        ->callback([&] { command = "import"; })
        ->add_option("FILE", options.file, "the CSV file")
        ->required();

    CLI::App* exportCommand =
        app.add_subcommand("export", "every contact as CSV (UTF-8 with a BOM), to FILE or output");
    exportCommand->callback([&] { command = "export"; });
    exportCommand->add_option("FILE", options.file, "the file to write");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help and --version as a ParseError with exit code 0, and app.exit prints
        // their text to out. Real mistakes take the other path, so that they end with kExitUsage
        // instead of CLI11's own codes.
        if (error.get_exit_code() == 0) {  // --help or --version
            return app.exit(error, console.out, console.err);
        }
        return Fail(console, kExitUsage, std::string(error.what()) + " (see faxbook --help)");
    }

    // Every number typed on the command line goes through the one rule.
    const auto digitsOf = [&](const std::string& typed) -> std::optional<std::string> {
        // The reason for a refusal is printed here, so a caller that gets nullopt has only to
        // return kExitUsage; reporting it again would show the same number twice.
        const auto digits = fax::NormalizeFaxNumber(typed);
        if (!digits) {
            Fail(console, kExitUsage, fax::DescribeBadFaxNumber(typed, digits.error()));
            return std::nullopt;
        }
        return *digits;
    };
    // The whole list is converted before the book is opened, so one refused number among several
    // stops group add before it has created the group or added a contact.
    std::vector<std::string> numbers;
    for (const std::string& typed : options.numbers) {
        const auto digits = digitsOf(typed);
        if (!digits) {
            return kExitUsage;
        }
        numbers.push_back(*digits);
    }
    std::string number;
    if (!options.number.empty()) {
        const auto digits = digitsOf(options.number);
        if (!digits) {
            return kExitUsage;
        }
        number = *digits;
    }

    // A CSV file is read, and every row checked, before the book is opened.
    journal::CsvRead read;
    if (command == "import") {
        std::ifstream in(fax::PathFromUtf8(options.file), std::ios::binary);
        if (!in) {
            return Fail(console, kExitCsv, "cannot read \"" + options.file + "\"");
        }
        // Braces with two stream iterators choose the constructor that reads up to the end of the
        // stream. The whole file is held in memory, as ReadContactsCsv takes it in one piece.
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        read = journal::ReadContactsCsv(bytes);
        bool stopped = false;
        // Prints the full list of problems before anything is decided, so one run shows them
        // together. A problem that stops the file ends the import even with --skip-bad, which
        // excuses bad rows and nothing else.
        for (const journal::CsvProblem& problem : read.problems) {
            console.err << options.file << ':' << problem.line << ": " << CsvProblemText(problem)
                        << '\n';
            stopped = stopped || problem.StopsTheFile();
        }
        console.err.flush();
        if (stopped) {
            return Fail(console, kExitCsv, "nothing imported from \"" + options.file + "\"");
        }
        // The import is all or nothing unless --skip-bad is given. With 1 problem and 2 contacts
        // read, the run ends here with "rows are bad (1)" and the offer to import "the good ones
        // (2)"; with the flag, those 2 contacts go on to the book.
        if (!read.problems.empty() && !options.skipBad) {
            return Fail(console, kExitCsv,
                        "nothing imported, as rows are bad (" +
                            std::to_string(read.problems.size()) +
                            "); correct them, or give --skip-bad to import the good ones (" +
                            std::to_string(read.contacts.size()) + ")");
        }
    }

    try {
        // Asks whether --book was given, not whether its path is empty, so the default place is
        // used only when the option is absent.
        auto book =
            journal::PhoneBook::Open(app.count("--book") > 0 ? fax::PathFromUtf8(options.bookPath)
                                                             : fax::DefaultPhoneBookPath());
        if (!book) {
            return Fail(console, kExitBook, BookProblem(book.error()));
        }
        const auto bookFailed = [&](const journal::Error& error) {
            return Fail(console, kExitBook, BookProblem(error));
        };
        // Reads options.group when it is called, not when it is made. The list command fills that
        // field further down, and the message has to name that group.
        const auto noGroup = [&] {
            return Fail(console, kExitNotFound,
                        "the phone book has no group \"" + options.group + "\"");
        };
        const auto noContact = [&](const std::string& digits) {
            return Fail(console, kExitNotFound, "the phone book has no contact " + digits);
        };

        if (command == "list" || command == "group show") {
            if (command == "list" && !options.groups.empty()) {
                if (options.groups.size() > 1) {
                    return Fail(console, kExitUsage, "list takes one --group");
                }
                options.group = options.groups.front();
            }
            if (!options.group.empty()) {
                // Asked before the search, so that an unknown group ends with an error and status
                // 3, while a group without members prints nothing and ends with 0. The result is
                // tested twice: !exists means the call failed, !*exists means the answer is no.
                const auto exists = book->HasGroup(options.group);
                if (!exists) {
                    return bookFailed(exists.error());
                }
                if (!*exists) {
                    return noGroup();
                }
            }
            journal::ContactQuery query;
            query.text = options.search;
            query.group = options.group;
            const auto contacts = book->Search(query);
            if (!contacts) {
                return bookFailed(contacts.error());
            }
            PrintContacts(console, *contacts);
            return kExitDone;
        }
        if (command == "add") {
            options.contact.number = number;
            options.contact.groups = options.groups;
            const auto stored = book->Add(options.contact);
            if (!stored) {
                return bookFailed(stored.error());
            }
            // The three outcomes all count as done. The number shown is the normalised one that
            // the book was given, not the text that was typed.
            console.out << (*stored == journal::Stored::Added    ? "added "
                            : *stored == journal::Stored::Merged ? "merged into the contact of "
                                                                 : "already in the book: ")
                        << number << '\n'
                        << std::flush;
            return kExitDone;
        }
        if (command == "remove") {
            const auto removed = book->Remove(number);
            if (!removed) {
                return bookFailed(removed.error());
            }
            return *removed ? kExitDone : noContact(number);
        }
        if (command == "group list") {
            const auto groups = book->Groups();
            if (!groups) {
                return bookFailed(groups.error());
            }
            for (const journal::GroupInfo& info : *groups) {
                console.out << info.name << '\t' << info.members << '\n';
            }
            console.out << std::flush;
            return kExitDone;
        }
        if (command == "group add") {
            if (const auto created = book->CreateGroup(options.group); !created) {
                return bookFailed(created.error());
            }
            // Stops at the first number without a contact, and nothing here takes back the calls
            // already made. With three numbers and the second unknown, the first has been added,
            // the third is not tried, and the status is 3.
            for (const std::string& digits : numbers) {
                const auto added = book->AddToGroup(options.group, digits);
                if (!added) {
                    return bookFailed(added.error());
                }
                if (!*added) {
                    return noContact(digits);
                }
            }
            return kExitDone;
        }
        if (command == "group remove") {
            // Has to be tested before the loop, which would do nothing for an empty list and then
            // report success without removing the group.
            if (numbers.empty()) {
                const auto removed = book->RemoveGroup(options.group);
                if (!removed) {
                    return bookFailed(removed.error());
                }
                return *removed ? kExitDone : noGroup();
            }
            for (const std::string& digits : numbers) {
                const auto taken = book->RemoveFromGroup(options.group, digits);
                if (!taken) {
                    return bookFailed(taken.error());
                }
                // Worded here instead of with noContact, since the contact may be in the book and
                // only be missing from this group.
                if (!*taken) {
                    return Fail(console, kExitNotFound,
                                "the group \"" + options.group + "\" has no contact " + digits);
                }
            }
            return kExitDone;
        }
        if (command == "import") {
            std::vector<journal::Contact> contacts;
            contacts.reserve(read.contacts.size());
            // Moves the contacts out of read, whose rows are not used again. The list of problems
            // is left alone, because the summary below still counts it.
            for (journal::CsvContact& row : read.contacts) {
                contacts.push_back(std::move(row.contact));
            }
            const auto counts = book->AddAll(contacts);
            if (!counts) {
                return bookFailed(counts.error());
            }
            console.out << counts->added << " added, " << counts->merged << " merged into "
                        << "contacts already there, " << counts->unchanged
                        << " already in the book";
            // Problems can be left at this point only under --skip-bad; without it the run ended
            // before the book was opened.
            if (!read.problems.empty()) {
                console.out << ", bad rows skipped: " << read.problems.size();
            }
            console.out << '\n' << std::flush;
            return kExitDone;
        }
        // export
        const auto contacts = book->Search({});
        if (!contacts) {
            return bookFailed(contacts.error());
        }
        // The CSV text is complete before any output is touched, so a failed search leaves an
        // existing FILE as it was.
        const std::string csv = journal::WriteContactsCsv(*contacts);
        if (options.file.empty()) {
            console.out << csv << std::flush;
            return kExitDone;
        }
        if (const auto written = fax::ReplaceFileAtomically(options.file, csv, true); !written) {
            return Fail(console, kExitCsv,
                        "cannot write \"" + options.file + "\" (" +
                            fax::DescribeError(written.error()) + ")");
        }
        return kExitDone;
    } catch (const std::bad_alloc&) {
        return Fail(console, kExitBook, "out of memory");
    }
}  // namespace faxbook

}  // namespace faxbook
