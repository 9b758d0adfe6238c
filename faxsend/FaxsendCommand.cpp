#include "faxsend/FaxsendCommand.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <new>
#include <string>

#include "fax/Paths.h"
#include "fax/ReplyExcerpt.h"
#include "fax/SendCommand.h"
#include "fax/SendDocument.h"
#include "fax/ServiceSettings.h"
#include "fax/SystemWords.h"
#include "faxsend/Messages.h"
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
    app.add_option("--settings", settingsPath,
                   "settings file (default: " + std::string(fax::words::kSettingsPlaces) + ")")
        ->option_text("FILE");
    app.add_option("--to", destination, "fax number to send to instead of FaxDestination")
        ->option_text("NUMBER");
    app.add_option("FILE", documentPath, "the document to send (sent under the name 1.doc)")
        ->required();
    app.set_version_flag("--version", std::string(kName) + " " + FAXCLIENT_VERSION);
    app.footer("Prints the gateway's answer on standard output. " +
               std::string(fax::words::kExitStatus) +
               ": 0 when an answer came back, 3 when that answer is a refusal (a negative code "
               "such as -1), 1 when the send failed, 2 for a bad command line, settings file or "
               "document.");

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
        fax::SendOutcome outcome;
        {
            ProgressDisplay display(console.err);
            fax::SendHooks hooks;
            if (console.errIsTerminal) {
                hooks.progress = [&display](std::uint64_t done, std::uint64_t total) {
                    display.Update(done, total);
                };
            }
            // The window's recipe, through the engine that also says why.
            outcome = fax::SendDocument(settings, documentPath, hooks);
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
