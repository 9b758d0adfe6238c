#include "faxsend/FaxsendCommand.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "fax/Paths.h"
#include "fax/ReplyExcerpt.h"
#include "fax/SendCommand.h"
#include "fax/SendDocument.h"
#include "fax/ServiceSettings.h"
#include "fax/SystemWords.h"
#include "faxsend/Messages.h"
#include "journal/Journal.h"
#include "journal/SendLog.h"
#include "keyring/KeyringSettings.h"
#include "keyring/ToolWords.h"

namespace faxsend {
namespace {

constexpr const char* kName = "faxsend";

// The answer is the peer's text: cleaned for the terminal, never the digest.
std::string ForTerminal(const std::string& answer, const fax::ServiceSettings& settings) {
    const fax::Secret digest = fax::PasswordDigest(settings);
    return fax::CleanPeerText(answer, {digest.Reveal(), settings.AccountPassword.Reveal()},
                              fax::PeerTextForm::Lines);
}

int Fail(const Console& console, int status, const std::string& why) {
    console.err << kName << ": " << why << '\n';
    console.err.flush();
    return status;
}

// Redraws the progress line when the whole percentage changes.
class ProgressDisplay {
  public:
    explicit ProgressDisplay(std::ostream& err) : err_(err) {}
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;
    ~ProgressDisplay() { Finish(); }

    void Update(std::uint64_t sent, std::uint64_t total) {
        if (total < kProgressMinBytes) {
            return;
        }
        const int percent = fax::ProgressPercent(sent, total);
        if (shown_ && percent == lastPercent_) {
            return;
        }
        err_ << '\r' << kName << ": " << ProgressLine(sent, total) << std::flush;
        shown_ = true;
        lastPercent_ = percent;
    }
    // Ends the line, so what follows starts on a fresh one.
    void Finish() {
        if (shown_) {
            err_ << '\n' << std::flush;
            shown_ = false;
        }
    }

  private:
    std::ostream& err_;
    bool shown_ = false;
    int lastPercent_ = 0;
};

}  // namespace

int RunFaxsend(int argc, const char* const* argv, const Console& console) {
    CLI::App app{"Sends a document as a fax through the gateway named in the settings file.",
                 kName};
    std::string settingsPath;
    std::string destination;
    std::string documentPath;
    std::string journalPath;
    bool noJournal = false;
    bool again = false;
    app.add_option("--settings", settingsPath,
                   "settings file (default: " + std::string(fax::words::kSettingsPlaces) + ")")
        ->option_text("FILE");
    app.add_option("--to", destination, "fax number to send to instead of FaxDestination")
        ->option_text("NUMBER");
    app.add_option("--journal", journalPath,
                   "journal of sends (default: " + std::string(fax::words::kJournalPlaces) + ")")
        ->option_text("FILE");
    app.add_flag("--no-journal", noJournal, "send without recording the send in the journal")
        ->excludes("--journal");
    app.add_flag("--again", again,
                 "send even if the same document went to the same number in the last " +
                     std::to_string(journal::kDefaultDuplicateWindowHours) + " hours");
    app.add_option("FILE", documentPath, "the document to send (sent under the name 1.doc)")
        ->required();
    app.set_version_flag("--version", std::string(kName) + " " + FAXCLIENT_VERSION);
    app.footer("Prints the gateway's answer on standard output. " +
               std::string(fax::words::kExitStatus) +
               ": 0 when an answer came back, 3 when that answer is a refusal (a negative code "
               "such as -1), 1 when the send failed, 2 for a bad command line, settings file or "
               "document, 4 when the same document went to the same number before (not sent; "
               "--again sends it), 5 when the journal cannot be used (not sent; --no-journal "
               "sends it). Each send is recorded in the journal before the first byte goes out; "
               "a send cut short stays there with its outcome unknown.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {  // --help or --version
            return app.exit(error, console.out, console.err);
        }
        return Fail(console, kExitUsage, std::string(error.what()) + " (see faxsend --help)");
    }

    if (app.count("--to") > 0) {
        if (const fax::SettingsCheck checked = fax::CheckFaxDestination(destination); !checked) {
            return Fail(console, kExitUsage,
                        "--to \"" + destination + "\" is not a fax number: " +
                            fax::FormatSettingsProblem(checked.error()));
        }
    }

    try {
        // A file without AccountPassword has it in the system's password vault.
        fax::ServiceSettings settings =
            keyring::LoadSettings(app.count("--settings") > 0 ? fax::PathFromUtf8(settingsPath)
                                                              : fax::DefaultSettingsPath(),
                                  keyring::PasswordStore(), &keyring::ToolWords)
                .settings;
        if (app.count("--to") > 0) {
            settings.FaxDestination = destination;
        }
        std::optional<journal::Journal> log;
        if (!noJournal) {
            journal::Result<journal::Journal> opened =
                journal::Journal::Open(app.count("--journal") > 0 ? fax::PathFromUtf8(journalPath)
                                                                  : fax::DefaultJournalPath());
            if (!opened) {
                return Fail(console, kExitJournal, JournalProblem(opened.error()));
            }
            log.emplace(std::move(*opened));
        }
        fax::SendOutcome outcome;
        std::optional<std::int64_t> row;
        std::optional<int> heldBack;
        std::string heldBackWhy;
        std::int64_t started = 0;
        {
            ProgressDisplay display(console.err);
            fax::SendHooks hooks;
            if (console.errIsTerminal) {
                hooks.progress = [&display](std::uint64_t done, std::uint64_t total) {
                    display.Update(done, total);
                };
            }
            if (log) {
                // Checked and recorded once the document is read and hashed,
                // before its first byte goes out.
                hooks.beforeSend = [&](const fax::DocumentFacts& facts) {
                    started = journal::NowMs();
                    const int hours = settings.DuplicateWindowHours;
                    if (!again) {
                        const auto earlier = log->FindDuplicate(
                            facts.sha256, settings.FaxDestination, hours, started);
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
            case fax::SendOutcome::Kind::NotSent:
                break;
        }
        return Fail(console, kExitSendFailed,
                    "send failed: " + SendFailureReason(outcome.failure, outcome.excerpt));
    } catch (const fax::SettingsError& error) {
        return Fail(console, kExitUsage,
                    fax::FormatSettingsError(error, fax::MessageLayout::OneLine));
    } catch (const std::bad_alloc&) {
        return Fail(console, kExitSendFailed, "out of memory (is the document too large?)");
    } catch (const std::exception& error) {
        return Fail(console, kExitSendFailed, error.what());
    }
}

}  // namespace faxsend
