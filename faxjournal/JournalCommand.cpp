/*
 * Turns a command line into one query of the send journal, or into a sync with the gateway, and an
 * exit status. Parsing fills Options and a command name; --since and --outcome then become a
 * ListFilter, and after that the journal is opened, which sync needs too. Rows read from the
 * journal are turned into text by the functions of Table.cpp and written in one piece. Errors the
 * journal returns end with status 5, while exceptions thrown by the work are caught at the bottom
 * and given their own status.
 */
#include "faxjournal/JournalCommand.h"

#include <CLI/CLI.hpp>

#include <new>
#include <optional>
#include <string>

#include "fax/Paths.h"
#include "fax/RegularFile.h"
#include "fax/ServiceSettings.h"
#include "fax/SystemWords.h"
#include "journalsync/Sync.h"
#include "faxjournal/Table.h"
#include "journal/Journal.h"
#include "journal/SendLog.h"
#include "keyring/KeyringSettings.h"
#include "keyring/ToolWords.h"

namespace faxjournal {
namespace {

constexpr const char* kName = "faxjournal";

int Fail(const Console& console, int status, const std::string& why) {
    console.err << kName << ": " << why << '\n';
    console.err.flush();
    return status;
}

// Words an error of the journal for the user. Where the kind suggests a remedy the sentence names
// it; the kinds without one leave the switch for the general sentence, which passes on
// error.detail.
std::string JournalProblem(const journal::Error& error) {
    const std::string file = "\"" + error.path + "\"";
    switch (error.kind) {
        case journal::ErrorKind::Corrupt:
            return "the journal " + file + " is damaged (" + error.detail +
                   "); move it aside, and the next send starts a new one";
        case journal::ErrorKind::NotADatabase:
            return file + " is not a journal; name the journal with --journal";
        case journal::ErrorKind::Locked:
            return "the journal " + file + " stays locked by another program; try again later";
        case journal::ErrorKind::Full:
            return "the disk holding the journal " + file + " is full; free some space";
        case journal::ErrorKind::ReadOnly:
            return "the journal " + file + " cannot be written (read-only file or disk)";
        case journal::ErrorKind::ForeignOwner:
            return "the journal " + file + " belongs to another user";
        case journal::ErrorKind::OpenToOthers:
            return "others may read the journal " + file + "; " + fax::OwnerOnlyAdvice(file).fix;
        case journal::ErrorKind::TooNew:
            return "the journal " + file + " was written by a newer version of this program";
        case journal::ErrorKind::CannotOpen:
        case journal::ErrorKind::Other:
            break;
    }
    return "cannot use the journal " + file + " (" + error.detail + ")";
}

struct Options {
    std::string journalPath;
    std::string settingsPath;
    // The default must be a name FormatFromName knows. It does not pass through the parser's
    // IsMember check, and the result is dereferenced without a test.
    std::string format = "table";
    std::string since;
    std::string outcome;
    std::int64_t id = 0;
};

}  // namespace

int RunFaxjournal(int argc, const char* const* argv, const Console& console) {
    CLI::App app{
        "Lists the faxes sent from this account's programs, with what the gateway "
        "answered and what its delivery reports say.",
        kName};
    Options options;
    app.add_option("--journal", options.journalPath,
                   "journal file (default: " + std::string(fax::words::kJournalPlaces) + ")")
        ->option_text("FILE");
    app.add_option(
           "--settings", options.settingsPath,
           "settings file for sync (default: " + std::string(fax::words::kSettingsPlaces) + ")")
        ->option_text("FILE");
    app.add_option("--format", options.format, "how list and export print rows")
        ->check(CLI::IsMember({"table", "tsv", "csv", "json"}))
        ->option_text("table|tsv|csv|json");
    app.add_option("--since", options.since,
                   "list: sends from this local time on (YYYY-MM-DD[ HH:MM[:SS]]) or this far "
                   "back (36h, 7d)")
        ->option_text("WHEN");
    app.add_option("--outcome", options.outcome, "list: only sends of this outcome")
        ->check(CLI::IsMember({"unknown", "accepted", "refused", "failed", "cancelled"}))
        ->option_text("OUTCOME");
    app.set_version_flag("--version", std::string(kName) + " " + FAXCLIENT_VERSION);
    // One subcommand is required, so the last branch below can treat whatever is left as sync. The
    // fallthrough call must come before the subcommands are added, since CLI11 hands the setting
    // down when it creates them.
    app.require_subcommand(1);
    // Options work before or after the subcommand, as in faxaccount.
    app.fallthrough();
    app.footer(
        std::string(fax::words::kExitStatus) +
        ": 0 when done, 1 when sync could not reach the gateway or it refused, 2 for "
        "a bad command line or settings file, 3 when show finds no such entry, 5 when the "
        "journal cannot be used. An entry of outcome unknown was cut short while it was sent: "
        "the gateway may have the fax, so check its delivery reports before sending again.");
    std::string command;
    app.add_subcommand("list",
                       "sends, newest first: time, document, number, outcome, id, "
                       "delivery")
        ->callback([&] { command = "list"; });
    app.add_subcommand("show", "every field of entry ID and its delivery reports")
        ->callback([&] { command = "show"; })
        ->add_option("ID", options.id, "the entry's number, as list --format json gives it")
        ->required();
    app.add_subcommand("sync",
                       "fetch the gateway's new delivery reports (REPORT) and tie them "
                       "to the sends")
        ->callback([&] { command = "sync"; });
    app.add_subcommand("export", "every send as CSV (or --format), newest first")->callback([&] {
        command = "export";
    });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version texts arrive as a ParseError with exit code 0 and are printed by CLI11
        // to out. Other parse errors are reported with kExitUsage, which keeps CLI11's own exit
        // codes out of the documented ones.
        if (error.get_exit_code() == 0) {  // --help or --version
            return app.exit(error, console.out, console.err);
        }
        return Fail(console, kExitUsage, std::string(error.what()) + " (see faxjournal --help)");
    }
    journal::ListFilter filter;
    // Checked for every subcommand, even one that does not use the filter, and before the journal
    // is opened. The current time is passed in because 36h or 7d counts back from it.
    if (!options.since.empty()) {
        filter.sinceMs = ParseSince(options.since, journal::NowMs());
        if (!filter.sinceMs) {
            return Fail(console, kExitUsage,
                        "--since \"" + options.since +
                            "\" is not a time (YYYY-MM-DD, YYYY-MM-DD HH:MM, 36h or 7d)");
        }
    }
    if (!options.outcome.empty()) {
        // The parser has let through only the five names given to IsMember, so those names have to
        // stay in step with OutcomeFromName.
        filter.outcome = journal::OutcomeFromName(options.outcome);
    }

    try {
        auto store = journal::Journal::Open(app.count("--journal") > 0
                                                ? fax::PathFromUtf8(options.journalPath)
                                                : fax::DefaultJournalPath());
        if (!store) {
            return Fail(console, kExitJournal, JournalProblem(store.error()));
        }
        if (command == "list" || command == "export") {
            // Dereferenced without a test: the format is either the default or a name that
            // IsMember accepted. A name added to that list needs its case in FormatFromName as
            // well.
            Format format = *FormatFromName(options.format);
            if (command == "export") {
                // An export covers the whole journal, so --since and --outcome are dropped here.
                // The count tells a typed "--format table" from the default of the same value: the
                // first is obeyed, the second gives way to CSV.
                filter = {};
                format = app.count("--format") > 0 ? format : Format::Csv;
            }
            const auto rows = store->List(filter);
            if (!rows) {
                return Fail(console, kExitJournal, JournalProblem(rows.error()));
            }
            console.out << FormatRows(*rows, format) << std::flush;
            return kExitDone;
        }
        if (command == "show") {
            const auto row = store->Get(options.id);
            if (!row) {
                return Fail(console, kExitJournal, JournalProblem(row.error()));
            }
            // The result has two layers. The test above finds a failed read; this one finds a read
            // that worked but met no entry with that id, which has a status of its own. The two
            // stars below unwrap both layers.
            if (!row->has_value()) {
                return Fail(console, kExitNoSuchEntry,
                            "the journal has no entry " + std::to_string(options.id));
            }
            const auto reports = store->ReportsFor(options.id);
            if (!reports) {
                return Fail(console, kExitJournal, JournalProblem(reports.error()));
            }
            console.out << DescribeRow(**row, *reports) << std::flush;
            return kExitDone;
        }
        // sync
        const fax::ServiceSettings settings =
            keyring::LoadSettings(app.count("--settings") > 0
                                      ? fax::PathFromUtf8(options.settingsPath)
                                      : fax::DefaultSettingsPath(),
                                  keyring::PasswordStore(), &keyring::ToolWords)
                .settings;
        const auto synced = journalsync::Sync(*store, settings);
        if (!synced) {
            // A sync can fail on either side. When the error carries a journal error, the trouble
            // is in the local file and the status is 5; otherwise its message is shown with status
            // 1.
            if (synced.error().journal) {
                return Fail(console, kExitJournal, JournalProblem(*synced.error().journal));
            }
            return Fail(console, kExitSyncFailed, synced.error().message);
        }
        console.out << synced->added << " new report items, " << synced->unmatched.size()
                    << " of them tied to no send in this journal\n";
        // Report items without a matching send are listed but are no failure: the command still
        // ends with 0.
        for (const journal::ReportItem& item : synced->unmatched) {
            console.out << "unmatched: #" << item.itemId << " " << item.text << '\n';
        }
        console.out << std::flush;
        return kExitDone;
    } catch (const fax::SettingsError& error) {
        // A problem with the settings counts as the user's input, so it ends with status 2 like a
        // bad command line. This handler has to stay ahead of the one for std::exception, which
        // could otherwise take the error first.
        return Fail(console, kExitUsage,
                    fax::FormatSettingsError(error, fax::MessageLayout::OneLine));
    } catch (const std::bad_alloc&) {
        return Fail(console, kExitSyncFailed, "out of memory");
    } catch (const std::exception& error) {
        return Fail(console, kExitSyncFailed, error.what());
    }
}

}  // namespace faxjournal
