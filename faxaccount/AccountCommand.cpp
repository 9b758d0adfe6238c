/*
 * Turns a command line into one call of a gateway operation and prints the typed reply.
 * RunFaxaccount declares the options and subcommands; the chosen subcommand's callback fills a
 * Request during parsing, and Run carries it out afterwards. Run loads the settings, registers the
 * operations, reads NAME=- values from the input stream, and lets ArgumentsFromText turn the texts
 * into typed arguments in parameter order before the Invoker sends them. Problems found on the way
 * end in Fail, which gives a line on err and the exit status; exceptions from Run become the same
 * in RunFaxaccount.
 */
#include "faxaccount/AccountCommand.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <new>

#include "fax/Paths.h"
#include "fax/SendCommand.h"
#include "fax/ServiceSettings.h"
#include "fax/SystemWords.h"
#include "faxaccount/Output.h"
#include "keyring/KeyringSettings.h"
#include "keyring/ToolWords.h"
#include "service/webservice.h"
#include "service/webservice1.h"
#include "soapclient/Invoker.h"
#include "soapclient/Utf.h"

namespace faxaccount {
namespace {

using soapclient::Argument;
using soapclient::CallResult;
using soapclient::ErrorKind;

constexpr const char* kName = "faxaccount";

int Fail(const Console& console, int status, const std::string& why) {
    console.err << kName << ": " << why << '\n';
    console.err.flush();
    return status;
}

// Text converted to a parameter's type, checked: the whole text, in range.
CallResult<Argument> Converted(const service::ParamInfo& param, std::string_view text) {
    const auto bad = [&](std::string_view what) {
        return soapclient::Fail(
            ErrorKind::BadArguments,
            std::string(param.name) + "=" + std::string(text) + " is not " + std::string(what));
    };
    const char* first = text.data();
    const char* last = text.data() + text.size();
    switch (param.type->kind) {
        case service::TypeKind::Text: {
            auto utf16 = soapclient::FromUtf8(text);
            if (!utf16) {
                return bad("UTF-8 text");
            }
            return Argument(std::move(*utf16));
        }
        case service::TypeKind::Integer: {
            service::Integer value{};
            // from_chars takes neither leading blanks nor a plus sign and stops at the first
            // character it cannot use, so the end must be compared with last: "12x" yields 12 but
            // stops before the x and is refused. "2147483648" is refused by the error code, being
            // out of range.
            const auto [end, error] = std::from_chars(first, last, value);
            if (text.empty() || error != std::errc() || end != last) {
                return bad("an int (a whole number from -2147483648 to 2147483647)");
            }
            return Argument(value);
        }
        case service::TypeKind::Int64: {
            service::Int64 value{};
            const auto [end, error] = std::from_chars(first, last, value);
            if (text.empty() || error != std::errc() || end != last) {
                return bad("a long (a whole number of at most 64 bits)");
            }
            return Argument(value);
        }
        case service::TypeKind::Double: {
            double value{};
            const auto [end, error] = std::from_chars(first, last, value);
            if (text.empty() || error != std::errc() || end != last) {
                return bad("a double");
            }
            return Argument(value);
        }
        case service::TypeKind::Class:
        case service::TypeKind::Array:
            break;
    }
    return bad("a value type");
}

struct Options {
    std::string settingsPath;
    std::string binding = "form";
    bool json = false;
};

// What a subcommand calls: the operation and its NAME=VALUE arguments
// besides sn and pwd.
struct Request {
    std::string operation;
    std::vector<std::string> assignments;
};

// Failures that come back as values are reported here, while exceptions such as fax::SettingsError
// pass through to RunFaxaccount, which gives them their exit status. The operation is looked up
// before any input is read, so a misspelt name fails without waiting for a line.
int Run(const Options& options, const Request& request, const Console& console,
        bool settingsGiven) {
    // A file without AccountPassword has it in the system's password vault.
    const fax::ServiceSettings settings =
        keyring::LoadSettings(
            settingsGiven ? fax::PathFromUtf8(options.settingsPath) : fax::DefaultSettingsPath(),
            keyring::PasswordStore(), &keyring::ToolWords)
            .settings;
    service::InvokeRegistry registry;
    service::webservice::RegisterWebservice(registry, settings.ServiceNamespace);
    service::webservice1::RegisterWebservice1(registry, settings.ServiceNamespace);

    const auto target =
        soapclient::FindOperation(registry, settings.ServiceNamespace, request.operation);
    if (!target) {
        return Fail(console, kExitUsage, target.error().message + " (see faxaccount call --help)");
    }
    // NAME=- takes its value from a line of standard input, so a secret
    // such as UDPPwd's newpwd never shows in the process list.
    std::vector<std::string> assignments = request.assignments;
    // Works on a copy, as the request is const. Only a value that is exactly "-" is replaced, so
    // x=-5 keeps its text, and several such arguments take successive lines in the order they were
    // given. A line that itself reads "-" is taken as the value, since each assignment is looked
    // at once.
    for (std::string& assignment : assignments) {
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos || assignment.substr(equals) != "=-") {
            continue;
        }
        std::string value;
        if (console.in == nullptr || !std::getline(*console.in, value)) {
            return Fail(console, kExitUsage,
                        "no line on standard input for " + assignment.substr(0, equals) + "=-");
        }
        // getline drops the newline but leaves the carriage return of a CRLF line ending, which
        // would otherwise be sent as part of the value.
        if (!value.empty() && value.back() == '\r') {
            value.pop_back();
        }
        // Keeps the name and the equals sign and drops the dash: for "newpwd=-", equals is 6 and
        // the seven characters "newpwd=" remain.
        assignment.resize(equals + 1);
        assignment += value;
        std::fill(value.begin(), value.end(), '\0');
    }
    const fax::Secret digest = fax::PasswordDigest(settings);
    auto arguments = ArgumentsFromText(*target->operation, assignments,
                                       settings.AccountSerial.Reveal(), digest.Reveal());
    // The texts are no longer needed once converted, and overwriting them before the check below
    // covers the refused case as well.
    for (std::string& assignment : assignments) {
        std::fill(assignment.begin(), assignment.end(), '\0');
    }
    if (!arguments) {
        return Fail(console, kExitUsage, arguments.error().message);
    }
    // The option's IsMember check lets through just form and soap, so whatever is not soap here is
    // form.
    const soapclient::Invoker invoker(
        registry, fax::GatewayEndpoint(settings), settings.ServiceNamespace,
        options.binding == "soap" ? soapclient::Binding::Soap : soapclient::Binding::Form);
    const auto result = invoker.Call(*target, *arguments);
    // Must come after Call, which reads these arguments, and before the result is examined, so
    // that it happens for a failed call too. Numbers are left alone; only the text alternative is
    // overwritten.
    for (Argument& argument : *arguments) {
        if (auto* text = std::get_if<service::Text>(&argument)) {
            std::fill(text->begin(), text->end(), u'\0');
        }
    }
    if (!result) {
        // An argument refused before anything was sent is a bad command line.
        return Fail(console,
                    result.error().kind == ErrorKind::BadArguments ? kExitUsage : kExitCallFailed,
                    request.operation + " failed: " + result.error().message);
    }
    // A hostile peer may echo the request: what it says never shows the digest.
    const Secrets secrets = {digest.Reveal(), settings.AccountPassword.Reveal()};
    if (options.json) {
        console.out << Json(*result, secrets) << '\n';
    } else {
        console.out << HumanText(*result, *target->operation->result, secrets);
    }
    console.out.flush();
    return kExitAnswered;
}

}  // namespace

// Works in two passes. The first files each value under its parameter's index, which checks the
// names and leaves the order of the assignments free; the second walks the parameters in declared
// order and converts. With parameters sn, pwd, maxid and the text "maxid=5", given holds nothing,
// nothing, "5", and the result is serial, digest, 5.
CallResult<std::vector<Argument>> ArgumentsFromText(const service::OperationInfo& operation,
                                                    const std::vector<std::string>& assignments,
                                                    std::string_view serial,
                                                    std::string_view digest) {
    std::vector<std::optional<std::string>> given(operation.params.size());
    for (const std::string& assignment : assignments) {
        // The first equals sign splits the text, so a value may contain more of them: "a=b=c"
        // gives a the value "b=c".
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos || equals == 0) {
            return soapclient::Fail(ErrorKind::BadArguments,
                                    "\"" + assignment + "\" is not NAME=VALUE");
        }
        const std::string name = assignment.substr(0, equals);
        if (name == "sn" || name == "pwd") {
            return soapclient::Fail(ErrorKind::BadArguments,
                                    name + " comes from the settings file and cannot be given");
        }
        std::size_t index = 0;
        while (index < operation.params.size() && operation.params[index].name != name) {
            ++index;
        }
        if (index == operation.params.size()) {
            std::string names;
            for (const service::ParamInfo& param : operation.params) {
                if (param.name != "sn" && param.name != "pwd") {
                    names += (names.empty() ? "" : ", ") + std::string(param.name);
                }
            }
            return soapclient::Fail(ErrorKind::BadArguments,
                                    std::string(operation.name) + " has no parameter \"" + name +
                                        "\" (it takes: " + (names.empty() ? "nothing" : names) +
                                        ")");
        }
        // Tests whether the slot is filled, not whether its text is non-empty: "ext=" followed by
        // "ext=5" is a repeat.
        if (given[index]) {
            return soapclient::Fail(ErrorKind::BadArguments, name + " is given twice");
        }
        // Nothing after the equals sign is stored as an empty text, which counts as given;
        // Converted then accepts it for a text parameter and refuses it for a number.
        given[index] = assignment.substr(equals + 1);
    }
    std::vector<Argument> arguments;
    for (std::size_t i = 0; i < operation.params.size(); ++i) {
        const service::ParamInfo& param = operation.params[i];
        std::string_view text;
        if (param.name == "sn") {
            text = serial;
        } else if (param.name == "pwd") {
            text = digest;
        } else if (given[i]) {
            text = *given[i];
        } else {
            return soapclient::Fail(
                ErrorKind::BadArguments,
                std::string(operation.name) + " needs " + std::string(param.name) + "=VALUE");
        }
        auto argument = Converted(param, text);
        if (!argument) {
            return fax::Unexpected(std::move(argument.error()));
        }
        arguments.push_back(std::move(*argument));
    }
    return arguments;
}

// The callbacks run inside app.parse and capture by reference, so request and the strings the
// options are bound to must be declared in this scope and outlive the parse. Run starts after
// parsing has succeeded, when the request is complete.
int RunFaxaccount(int argc, const char* const* argv, const Console& console) {
    CLI::App app{
        "Asks the gateway named in the settings file about the account: its balance, "
        "its details, status reports and received messages, or any operation of the "
        "service's contract.",
        kName};
    Options options;
    Request request;
    app.add_option("--settings", options.settingsPath,
                   "settings file (default: " + std::string(fax::words::kSettingsPlaces) + ")")
        ->option_text("FILE");
    app.add_option("--binding", options.binding,
                   "form: HTTP POST form fields, as the fax is sent (default); soap: SOAP 1.1")
        ->check(CLI::IsMember({"form", "soap"}))
        ->option_text("form|soap");
    app.add_flag("--json", options.json, "print the result as one line of JSON");
    app.set_version_flag("--version", std::string(kName) + " " + FAXCLIENT_VERSION);
    app.require_subcommand(1);
    // The program's options work before or after the subcommand, as in git
    // or apt: a subcommand hands what it does not know to the program.
    app.fallthrough();
    app.footer(std::string(fax::words::kExitStatus) +
               ": 0 when a result came back, 1 when the call failed, 2 for a bad command "
               "line, settings file or argument.");

    app.add_subcommand("balance", "the account's balance (operation balance)")->callback([&] {
        request.operation = "balance";
    });
    app.add_subcommand("info", "the account's details as NAME: value lines (GetAllInfo)")
        ->callback([&] { request.operation = "GetAllInfo"; });
    std::string fromId = "0";
    CLI::App* report = app.add_subcommand(
        "report", "status reports after a report id, as the gateway words them (report)");
    report->add_option("--from", fromId, "the last report id already seen (default 0)")
        ->option_text("ID");
    report->callback([&] { request = {"report", {"maxid=" + fromId}}; });
    std::string ext;
    std::string node = "0";
    CLI::App* reportTable = app.add_subcommand(
        "REPORT", "status reports as a table of id, recvtel, sender, content, recdate (REPORT)");
    reportTable->add_option("--ext", ext, "the extension number to ask about (default none)");
    reportTable->add_option("--node", node, "the node to ask about (default 0)");
    // report and REPORT are separate subcommands and operations that differ in case alone, so
    // matching must stay case-sensitive. Without options the request carries "ext=" and "node=0".
    reportTable->callback([&] { request = {"REPORT", {"ext=" + ext, "node=" + node}}; });
    app.add_subcommand("received", "received messages, as a table (RECSMS_UTF8)")->callback([&] {
        request.operation = "RECSMS_UTF8";
    });
    CLI::App* call = app.add_subcommand(
        "call",
        "any operation: call OPERATION NAME=VALUE ...; sn and pwd come from the settings; "
        "NAME=- reads the value from a line of standard input, for a secret such as UDPPwd's "
        "newpwd or ChargUp's cardpwd, which other users could see on the command line");
    std::string operation;
    std::vector<std::string> assignments;
    call->add_option("OPERATION", operation, "the operation's exact name")->required();
    call->add_option("ARGUMENTS", assignments,
                     "NAME=VALUE for each parameter but sn and pwd; NAME=- reads VALUE from a "
                     "line of standard input");
    call->callback([&] { request = {operation, assignments}; });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports help and version requests as exceptions with exit code 0; app.exit prints
        // their text on out and returns 0.
        if (error.get_exit_code() == 0) {  // --help or --version
            return app.exit(error, console.out, console.err);
        }
        // Not passed to app.exit, which would return CLI11's own code for the error in place of
        // kExitUsage.
        return Fail(console, kExitUsage, std::string(error.what()) + " (see faxaccount --help)");
    }

    // std::bad_alloc derives from std::exception, so its handler must stay ahead of the general
    // one. A settings problem counts as usage, the other two as a failed call.
    try {
        return Run(options, request, console, app.count("--settings") > 0);
    } catch (const fax::SettingsError& error) {
        return Fail(console, kExitUsage,
                    fax::FormatSettingsError(error, fax::MessageLayout::OneLine));
    } catch (const std::bad_alloc&) {
        return Fail(console, kExitCallFailed, "out of memory");
    } catch (const std::exception& error) {
        return Fail(console, kExitCallFailed, error.what());
    }
}

}  // namespace faxaccount
