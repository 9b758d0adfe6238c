/*
 * Turns a faxsend command line into one document sent to a single number or to several. The
 * numbers are gathered first, then the settings are loaded and the journal is opened, and the send
 * engine is called with hooks. Those hooks draw the progress line, look for an earlier send of the
 * same document and record an intent before anything goes out; the matching journal row is
 * completed once the outcome is known. A hook can only answer yes or no, so it leaves the exit
 * status and the reason in captured variables that are read after the engine returns.
 */
#include "faxsend/FaxsendCommand.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <future>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "fax/Paths.h"
#include "fax/ReplyExcerpt.h"
#include "fax/SendBatch.h"
#include "fax/SendCommand.h"
#include "fax/SendDocument.h"
#include "fax/ServiceSettings.h"
#include "fax/SystemWords.h"
#include "faxsend/Messages.h"
#include "faxsend/Recipients.h"
#include "journal/Journal.h"
#include "journal/SendLog.h"
#include "keyring/KeyringSettings.h"
#include "keyring/ToolWords.h"

namespace faxsend {
namespace {

constexpr const char* kName = "faxsend";

// The answer is the peer's text: cleaned for the terminal, never the digest.
std::string ForTerminal(const std::string& answer, const fax::ServiceSettings& settings) {
    // The password goes in beside the digest, so that neither shows if the peer echoes it. The
    // digest sits in a named local so that it outlives the call that uses it.
    const fax::Secret digest = fax::PasswordDigest(settings);
    return fax::CleanPeerText(answer, {digest.Reveal(), settings.AccountPassword.Reveal()},
                              fax::PeerTextForm::Lines);
}

// Hands back the status it was given, so a caller can give the reason and leave in one return
// statement. SendToEach also calls it just for the message and ignores the result.
int Fail(const Console& console, int status, const std::string& why) {
    console.err << kName << ": " << why << '\n';
    console.err.flush();
    return status;
}

// Redraws the progress line when the whole percentage changes.
class ProgressDisplay {
  public:
    // Keeps a reference, so the stream has to outlive the display.
    explicit ProgressDisplay(std::ostream& err) : err_(err) {}
    // A copy would carry shown_ along, and its destructor would end the same line a second time.
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;
    // Ends the line on every way out of the scope, an exception included, so a message from the
    // catch blocks in RunFaxsend does not land behind the figures.
    ~ProgressDisplay() { Finish(); }

    void Update(std::uint64_t sent, std::uint64_t total) {
        // Below the minimum nothing is drawn and shown_ stays false, so Finish() adds no empty
        // line either.
        if (total < kProgressMinBytes) {
            return;
        }
        const int percent = fax::ProgressPercent(sent, total);
        // lastPercent_ starts at 0, so without shown_ a first call at 0 percent would pass for a
        // repeat and draw nothing. With percentages 0, 0, 1 the first and third calls draw.
        if (shown_ && percent == lastPercent_) {
            return;
        }
        // The carriage return goes back to the start of the line but erases nothing. New text
        // covers the old as long as it is no shorter, which holds while prefix and total stay the
        // same and the sent count grows.
        err_ << '\r' << kName << ": " << prefix_ << ProgressLine(sent, total) << std::flush;
        shown_ = true;
        lastPercent_ = percent;
    }
    // Ends the line, so what follows starts on a fresh one.
    void Finish() {
        if (shown_) {
            // Clearing the flag makes a second call do nothing. SendToEach relies on this: it
            // finishes the line after each number and again at the end, and the destructor
            // follows.
            err_ << '\n' << std::flush;
            shown_ = false;
        }
    }

    // Said before the figures: which recipient of a batch.
    void SetPrefix(std::string prefix) { prefix_ = std::move(prefix); }

  private:
    std::ostream& err_;
    std::string prefix_;
    // True while an unfinished progress line stands on the terminal.
    bool shown_ = false;
    // Means something only while shown_ is true.
    int lastPercent_ = 0;
};

// Which of two statuses a batch reports: the more serious, in the order
// --help gives.
int MoreSerious(int a, int b) {
    // Ranks by seriousness, not by the number of the status: a refusal ranks 1 and a failed send
    // 2, so a batch with one of each reports the failed send. SendToEach passes only the four
    // statuses told apart here.
    const auto rank = [](int status) {
        switch (status) {
            case kExitJournal:
                return 3;
            case kExitSendFailed:
                return 2;
            case kExitRefused:
                return 1;
            default:
                return 0;
        }
    };
    return rank(b) > rank(a) ? b : a;
}

// One document to each number: read once, one request per number, a line
// per number on standard output, the journal row of each under one batch id.
int SendToEach(const Console& console, const fax::ServiceSettings& settings,
               const std::string& documentPath, const std::vector<std::string>& listed,
               std::optional<journal::Journal>& log, bool again) {
    const fax::UniqueNumbers unique = fax::KeepEachOnce(listed);
    for (const std::string& repeated : unique.repeated) {
        console.err << kName << ": " << repeated << " is listed more than once; it is sent once\n";
    }
    const std::vector<std::string>& numbers = unique.numbers;
    // Made once for the whole call, so the rows of all the numbers can be found together.
    const std::string batchId = journal::NewBatchId();
    const int hours = settings.DuplicateWindowHours;
    // An exit status once beforeBatch has turned the whole batch away, empty otherwise. afterEach
    // and the code after SendBatch both read it.
    std::optional<int> heldBack;
    std::vector<std::string> heldBackWhy;
    // Filled by beforeBatch and dereferenced by beforeEach, so the batch hook has to run first.
    std::optional<fax::DocumentFacts> facts;
    // This vector and the two after it are indexed like numbers. An empty entry here means no
    // intent was recorded, so there is no row to complete.
    std::vector<std::optional<std::int64_t>> rows(numbers.size());
    std::vector<std::int64_t> started(numbers.size(), 0);
    // Text at an index tells afterEach that the journal, not the gateway, kept that number from
    // being sent.
    std::vector<std::string> unrecorded(numbers.size());
    int status = kExitAnswered;

    // The hooks below capture this and the other locals by reference, so they must not be called
    // after this function returns.
    ProgressDisplay display(console.err);
    std::size_t shownFor = 0;
    fax::BatchHooks hooks;
    if (console.errIsTerminal) {
        hooks.progress = [&](const fax::BatchProgress& at) {
            // Ends the previous number's line before the prefix changes, as a shorter prefix would
            // leave old characters behind.
            if (at.index != shownFor) {
                display.Finish();
                shownFor = at.index;
            }
            // The index counts from 0 and people from 1: index 1 of 3 reads "2 of 3".
            display.SetPrefix(std::to_string(at.index + 1) + " of " + std::to_string(at.count) +
                              ", " + std::string(at.number) + ": ");
            display.Update(at.sent, at.total);
        };
    }
    if (log) {
        // Every number checked at once: the batch is refused once, naming
        // each number the document already went to.
        hooks.beforeBatch = [&](const fax::DocumentFacts& read) {
            // Copied before the test of again, because beforeEach needs the facts even when the
            // duplicate check is skipped.
            facts = read;
            if (again) {
                return true;
            }
            // Read once, so each number is held against the same moment.
            const std::int64_t now = journal::NowMs();
            for (const std::string& number : numbers) {
                const auto earlier = log->FindDuplicate(read, number, hours, now);
                // Two levels: the outer value is missing when the journal could not be searched,
                // the inner one when no earlier send was found.
                if (!earlier) {
                    heldBack = kExitJournal;
                    // Assigning replaces duplicates collected so far. If the first number is a
                    // duplicate and the search for the second fails, the batch reports only the
                    // journal problem.
                    heldBackWhy = {JournalProblem(earlier.error())};
                    return false;
                }
                if (earlier->has_value()) {
                    heldBack = kExitDuplicate;
                    // The loop goes on after a duplicate, so the user sees all of them in one run.
                    heldBackWhy.push_back(
                        DuplicateReason(**earlier, hours, LocalTime((*earlier)->intent.startedMs)));
                }
            }
            // One duplicate holds back the whole batch: with three numbers of which one had the
            // document before, none is sent.
            return !heldBack;
        };
        hooks.beforeEach = [&](std::size_t i) {
            started[i] = journal::NowMs();
            journal::SendIntent intent =
                journal::IntentFor(settings, documentPath, *facts, started[i]);
            // The settings are shared by the whole batch, so the destination has to be set per
            // number; otherwise each row would name the one from the settings.
            intent.destination = numbers[i];
            intent.batchId = batchId;
            const auto id = log->RecordIntent(intent);
            if (!id) {
                // Kept for afterEach, which prints it on this number's line and counts it as a
                // journal failure.
                unrecorded[i] = JournalProblem(id.error());
                return false;
            }
            rows[i] = *id;
            return true;
        };
    }
    // Set with or without a journal. Without one no entry of rows is filled, so log is not touched
    // here.
    hooks.afterEach = [&](std::size_t i, const fax::SendOutcome& outcome) {
        display.Finish();
        if (heldBack || outcome.kind == fax::SendOutcome::Kind::DocumentError) {
            return;  // said once for the whole batch below
        }
        if (rows[i]) {
            // The last argument is the time in milliseconds since beforeEach stamped this number.
            const auto kept = log->RecordEnd(
                *rows[i], journal::EndOf(outcome, settings, journal::NowMs() - started[i]));
            // Only a warning: the number's line and status tell what became of the fax, whether or
            // not it could be written down.
            if (!kept) {
                console.err << kName << ": warning: the outcome for " << numbers[i]
                            << " was not recorded: " << JournalProblem(kept.error()) << '\n';
            }
        }
        std::string line;
        int own = kExitAnswered;
        switch (outcome.kind) {
            case fax::SendOutcome::Kind::Answered:
                line = ForTerminal(outcome.answer, settings);
                break;
            case fax::SendOutcome::Kind::Refused:
                line = ForTerminal(outcome.answer, settings);
                own = kExitRefused;
                // The explanation goes to standard error, while the answer itself still becomes
                // this number's line on standard output.
                console.err << kName << ": " << numbers[i] << ": "
                            << RefusalReason(outcome.refusalCode) << '\n';
                break;
            case fax::SendOutcome::Kind::NotSent:
                // NotSent with a journal reason gets its own wording and status; without one it
                // falls through and is reported as a failed send.
                if (!unrecorded[i].empty()) {
                    line = "not sent: " + unrecorded[i];
                    own = kExitJournal;
                    break;
                }
                [[fallthrough]];
            case fax::SendOutcome::Kind::Failed:
            case fax::SendOutcome::Kind::DocumentError:
                line = "send failed: " + SendFailureReason(outcome.failure, outcome.excerpt);
                own = kExitSendFailed;
                break;
        }
        // One line per number, whatever the answer holds.
        for (char& c : line) {
            // A tab separates number and text, and a newline ends the record. An answer of two
            // lines, "a" and "b", comes out as "a b", so a script can still read one record per
            // line.
            if (c == '\n' || c == '\t') {
                c = ' ';
            }
        }
        // Flushed per number, so a reader of a long batch sees each result when it is there.
        console.out << numbers[i] << '\t' << line << '\n' << std::flush;
        status = MoreSerious(status, own);
    };

    const std::vector<fax::SendOutcome> outcomes =
        fax::SendBatch(settings, documentPath, numbers, hooks);
    display.Finish();
    if (heldBack) {
        // Nothing went out; each duplicate number gets its line.
        for (const std::string& why : heldBackWhy) {
            // The return value is dropped on purpose; the one status for all reasons is returned
            // after the loop.
            Fail(console, *heldBack, why);
        }
        return *heldBack;
    }
    // The document is read once for the batch, so a document error in the first outcome speaks for
    // all. The empty() test comes first because front() needs an element.
    if (!outcomes.empty() && outcomes.front().kind == fax::SendOutcome::Kind::DocumentError) {
        return Fail(console, kExitUsage, outcomes.front().documentText);
    }
    return status;
}

// Whether reading the document takes longer than opening the journal; one
// whose size cannot be had counts as small.
bool LargeDocument(const std::string& documentPath) {
    // 4,194,304 bytes; a document of exactly this size counts as large.
    constexpr std::uintmax_t kLargeBytes = 4 * 1024 * 1024;
    std::error_code ignored;
    // With an error_code this overload does not throw but returns the largest uintmax_t on
    // failure. That would look like a huge document, hence the test of ignored before the size.
    const std::uintmax_t size =
        std::filesystem::file_size(fax::PathFromUtf8(documentPath), ignored);
    return !ignored && size >= kLargeBytes;
}

// The journal opening on a thread of its own; not valid when no thread
// could be had (it is then opened in line).
std::future<journal::Result<journal::Journal>> OpenBeside(const std::filesystem::path& path) {
    try {
        // The path is captured by value, so the thread does not depend on the caller's object. An
        // exception thrown while opening is kept in the future and comes out of get().
        return std::async(std::launch::async, [path] { return journal::Journal::Open(path); });
    } catch (const std::system_error&) {
        // A default future reports valid() as false, which the caller takes as the sign to open
        // the journal itself.
        return {};
    }
}

}  // namespace

// The order of the stages matters: a bad option or number returns before the settings are read,
// and bad settings before the journal is opened, so a mistyped command leaves the journal alone.
int RunFaxsend(int argc, const char* const* argv, const Console& console) {
    CLI::App app{"Sends a document as a fax through the gateway named in the settings file.",
                 kName};
    std::string settingsPath;
    std::vector<std::string> destinations;
    std::vector<std::string> listFiles;
    std::vector<std::string> groups;
    std::string bookPath;
    std::string documentPath;
    std::string journalPath;
    bool noJournal = false;
    bool again = false;
    app.add_option("--settings", settingsPath,
                   "settings file (default: " + std::string(fax::words::kSettingsPlaces) + ")")
        ->option_text("FILE");
    // Without allow_extra_args(false) a vector option may go on taking the words after its first
    // value, and the document's name could be read as another number. The same holds for --to-file
    // and --group.
    app.add_option("--to", destinations,
                   "fax number to send to instead of FaxDestination; repeat it to send to several")
        ->option_text("NUMBER")
        ->allow_extra_args(false);
    app.add_option("--to-file", listFiles,
                   "send to each fax number in FILE, one a line (blank lines and lines starting "
                   "with # are skipped), or in the number column of FILE.csv")
        ->option_text("FILE")
        ->allow_extra_args(false);
    app.add_option("--group", groups,
                   "send to each member of this group of the phone book; may be repeated")
        ->option_text("NAME")
        ->allow_extra_args(false);
    // Looked at only while resolving --group; without a group it is accepted and has no effect.
    app.add_option("--phonebook", bookPath,
                   "phone book to take --group from (default: the one named by FAX_PHONEBOOK, "
                   "else the one the window program keeps)")
        ->option_text("FILE");
    app.add_option("--journal", journalPath,
                   "journal of sends (default: " + std::string(fax::words::kJournalPlaces) + ")")
        ->option_text("FILE");
    app.add_flag("--no-journal", noJournal, "send without recording the send in the journal")
        ->excludes("--journal");
    // The help text can name only the default window, as no settings file is read yet. The check
    // itself uses DuplicateWindowHours from the settings.
    app.add_flag("--again", again,
                 "send even if the same document went to the same number in the last " +
                     std::to_string(journal::kDefaultDuplicateWindowHours) + " hours");
    app.add_option("FILE", documentPath, "the document to send (sent under the name 1.doc)")
        ->required();
    app.set_version_flag("--version", std::string(kName) + " " + FAXCLIENT_VERSION);
    // The order of seriousness told here is the one MoreSerious ranks by; the two have to change
    // together.
    app.footer(
        "Prints the gateway's answer on standard output. " + std::string(fax::words::kExitStatus) +
        ": 0 when an answer came back, 3 when that answer is a refusal (a negative code "
        "such as -1), 1 when the send failed, 2 for a bad command line, settings file or "
        "document, 4 when the same document went to the same number before (not sent; "
        "--again sends it), 5 when the journal cannot be used (not sent; --no-journal "
        "sends it). Each send is recorded in the journal before the first byte goes out; "
        "a send cut short stays there with its outcome unknown. To several numbers (--to "
        "repeated, --to-file, --group): the document is read once and sent to each number in "
        "turn, a number given twice is sent once, and each number gets a line on standard "
        "output: the number, a tab and the answer (or why it failed). The status is then "
        "the most serious among the numbers, from most to least serious: 5, 1, 3, 0; "
        "2, 4 and 5 before the first send mean nothing was sent.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help and --version by throwing as well, with exit code 0. app.exit
        // prints their text; real mistakes go through Fail and get the usage status.
        if (error.get_exit_code() == 0) {  // --help or --version
            return app.exit(error, console.out, console.err);
        }
        return Fail(console, kExitUsage, std::string(error.what()) + " (see faxsend --help)");
    }

    // Every number through the one rule, before anything is read or sent.
    std::vector<std::string> numbers;
    // Numbers are collected in the order --to, --to-file, --group, whatever their order on the
    // command line.
    for (const std::string& typed : destinations) {
        fax::Expected<std::string, fax::BadFaxNumber> number = fax::NormalizeFaxNumber(typed);
        if (!number) {
            return Fail(
                console, kExitUsage,
                "--to \"" + typed + "\" is not a fax number: " + BadNumberWords(number.error()));
        }
        // The normalized form is kept, not the text as typed.
        numbers.push_back(std::move(*number));
    }
    for (const std::string& file : listFiles) {
        fax::Expected<std::vector<std::string>, std::string> listed = NumbersFromFile(file);
        if (!listed) {
            return Fail(console, kExitUsage, "--to-file: " + listed.error());
        }
        numbers.insert(numbers.end(), listed->begin(), listed->end());
    }
    for (const std::string& group : groups) {
        // count() asks whether the option was given, so an empty path typed by the user is not
        // silently replaced by the default.
        fax::Expected<std::vector<std::string>, std::string> members =
            NumbersOfGroup(app.count("--phonebook") > 0 ? fax::PathFromUtf8(bookPath)
                                                        : fax::DefaultPhoneBookPath(),
                           group);
        if (!members) {
            return Fail(console, kExitUsage, "--group: " + members.error());
        }
        numbers.insert(numbers.end(), members->begin(), members->end());
    }
    // Decided by the options used, not by how many numbers came out: a list file with one number
    // still gives the "number, tab, answer" line, while a single --to prints the bare answer.
    const bool batch = destinations.size() > 1 || !listFiles.empty() || !groups.empty();
    // Without a batch an empty list is fine, since the send then goes to FaxDestination from the
    // settings.
    if (batch && numbers.empty()) {
        return Fail(console, kExitUsage,
                    "no fax number to send to: the lists and groups given hold none");
    }

    try {
        // A file without AccountPassword has it in the system's password vault.
        fax::ServiceSettings settings =
            keyring::LoadSettings(app.count("--settings") > 0 ? fax::PathFromUtf8(settingsPath)
                                                              : fax::DefaultSettingsPath(),
                                  keyring::PasswordStore(), &keyring::ToolWords)
                .settings;
        if (!batch && !numbers.empty()) {
            settings.FaxDestination = numbers.front();
        }
        std::optional<journal::Journal> log;
        // A large document takes longer to read than the journal to open: it
        // opens on a thread of its own meanwhile. For a small one, starting
        // the thread would cost about what it hid.
        std::future<journal::Result<journal::Journal>> opening;
        if (!noJournal) {
            const std::filesystem::path path = app.count("--journal") > 0
                                                   ? fax::PathFromUtf8(journalPath)
                                                   : fax::DefaultJournalPath();
            // A batch opens the journal in line, because SendToEach takes it already open.
            if (!batch && LargeDocument(documentPath)) {
                // A future from std::async waits for its thread when destroyed, so even a send
                // that ends before beforeSend runs does not leave this function until the open is
                // done.
                opening = OpenBeside(path);
            }
            // Reached for a small document, for a batch, and when no thread could be started.
            if (!opening.valid()) {
                journal::Result<journal::Journal> opened = journal::Journal::Open(path);
                if (!opened) {
                    return Fail(console, kExitJournal, JournalProblem(opened.error()));
                }
                log.emplace(std::move(*opened));
            }
        }
        if (batch) {
            return SendToEach(console, settings, documentPath, numbers, log, again);
        }
        fax::SendOutcome outcome;
        // Set only after the intent was recorded, which also means log holds an open journal.
        std::optional<std::int64_t> row;
        std::optional<int> heldBack;
        std::string heldBackWhy;
        std::int64_t started = 0;
        {
            // Lives in a block of its own, so the progress line is ended before any answer or
            // error is printed.
            ProgressDisplay display(console.err);
            fax::SendHooks hooks;
            if (console.errIsTerminal) {
                hooks.progress = [&display](std::uint64_t done, std::uint64_t total) {
                    display.Update(done, total);
                };
            }
            // While the journal opens on its thread log is still empty, so the pending future has
            // to count too, or the send would go unrecorded.
            if (log || opening.valid()) {
                // Checked and recorded once the document is read and hashed,
                // before its first byte goes out.
                hooks.beforeSend = [&](const fax::DocumentFacts& facts) {
                    if (opening.valid()) {
                        // Waits for the thread if it is not done. get() also makes the future
                        // invalid, so it can be called only once.
                        journal::Result<journal::Journal> opened = opening.get();
                        if (!opened) {
                            heldBack = kExitJournal;
                            heldBackWhy = JournalProblem(opened.error());
                            return false;
                        }
                        log.emplace(std::move(*opened));
                    }
                    // Taken after the journal is open, so the recorded duration leaves out reading
                    // the document and waiting for the journal.
                    started = journal::NowMs();
                    const int hours = settings.DuplicateWindowHours;
                    if (!again) {
                        const auto earlier =
                            log->FindDuplicate(facts, settings.FaxDestination, hours, started);
                        if (!earlier) {
                            heldBack = kExitJournal;
                            heldBackWhy = JournalProblem(earlier.error());
                            return false;
                        }
                        if (earlier->has_value()) {
                            heldBack = kExitDuplicate;
                            heldBackWhy = DuplicateReason(**earlier, hours,
                                                          LocalTime((*earlier)->intent.startedMs));
                            return false;
                        }
                    }
                    // Comes after the duplicate check, so a send that is held back leaves no row
                    // behind. If the intent cannot be written, the fax does not go out.
                    const auto id = log->RecordIntent(
                        journal::IntentFor(settings, documentPath, facts, started));
                    if (!id) {
                        heldBack = kExitJournal;
                        heldBackWhy = JournalProblem(id.error());
                        return false;
                    }
                    row = *id;
                    return true;
                };
            }
            // The window's recipe, through the engine that also says why.
            outcome = fax::SendDocument(settings, documentPath, hooks);
        }
        // Has to come before the switch, which would report a held-back send as an ordinary
        // failure and lose the real reason.
        if (heldBack) {
            return Fail(console, *heldBack, heldBackWhy);
        }
        if (row) {
            const auto kept =
                log->RecordEnd(*row, journal::EndOf(outcome, settings, journal::NowMs() - started));
            if (!kept) {
                // The fax went or not; the row stays with its outcome unknown.
                console.err << kName << ": warning: the outcome was not recorded: "
                            << JournalProblem(kept.error()) << '\n';
            }
        }
        switch (outcome.kind) {
            case fax::SendOutcome::Kind::Answered:
                console.out << ForTerminal(outcome.answer, settings) << '\n' << std::flush;
                return kExitAnswered;
            case fax::SendOutcome::Kind::Refused:
                // The answer stays on standard output, as any answer does.
                console.out << ForTerminal(outcome.answer, settings) << '\n' << std::flush;
                return Fail(console, kExitRefused, RefusalReason(outcome.refusalCode));
            case fax::SendOutcome::Kind::DocumentError:
                return Fail(console, kExitUsage, outcome.documentText);
            case fax::SendOutcome::Kind::Failed:
            // NotSent without a held-back reason is reported like any failed send.
            case fax::SendOutcome::Kind::NotSent:
                break;
        }
        return Fail(console, kExitSendFailed,
                    "send failed: " + SendFailureReason(outcome.failure, outcome.excerpt));
    } catch (const fax::SettingsError& error) {
        return Fail(console, kExitUsage,
                    fax::FormatSettingsError(error, fax::MessageLayout::OneLine));
    } catch (const std::bad_alloc&) {
        // Must stand before the std::exception handler, which would catch bad_alloc too and print
        // its bare what() text.
        return Fail(console, kExitSendFailed, "out of memory (is the document too large?)");
    } catch (const std::exception& error) {
        return Fail(console, kExitSendFailed, error.what());
    }
}

}  // namespace faxsend
