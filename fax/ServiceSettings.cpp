/*
 * Turns the text of a settings file into a ServiceSettings, or into a SettingsError that lists
 * what is wrong. LoadServiceSettings has ReadSettingsFile fetch the text along with the file's
 * ownership and access, refuses on those, then hands the text to ParseServiceSettings. That
 * gathers raw values by key through ReadSettingsEntries, checks them against the table kFields and
 * assigns them. Key lookups, checks, assignment and the key names in messages all draw on that one
 * table. Problems in the text are collected and thrown together, while a problem with the file
 * itself stops the load at once.
 */
#include "fax/ServiceSettings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "fax/Paths.h"
#include "fax/RegularFile.h"
#include "fax/ReplyExcerpt.h"
#include "fax/SettingsLines.h"
#include "fax/SystemWords.h"

namespace fax {
namespace {

// A field held as text: its value is the member, as a Secret.
template <std::string ServiceSettings::*Member>
constexpr SettingsField TextField(std::string_view key, SettingsCheck (*check)(std::string_view)) {
    // The two flags are optional and secret, both false here: the key must be present, and a
    // refused value may be quoted in the message. The member is a template argument, so the
    // lambdas need to capture nothing.
    return {
        key,
        false,
        false,
        check,
        [](ServiceSettings& settings, const Secret& value) { settings.*Member = value.Reveal(); },
        [](const ServiceSettings& settings) { return Secret(settings.*Member); }};
}

// The same for a member that is itself a Secret, copied without passing through a plain string.
// How the value is held and whether it may be shown are separate choices: AccountSerial is held as
// a Secret but passes false for `secret`, so a mistyped serial is quoted back to the user, while a
// password is not.
template <Secret ServiceSettings::*Member>
constexpr SettingsField SecretField(std::string_view key, bool secret,
                                    SettingsCheck (*check)(std::string_view)) {
    return {key,
            false,
            secret,
            check,
            [](ServiceSettings& settings, const Secret& value) { settings.*Member = value; },
            [](const ServiceSettings& settings) { return settings.*Member; }};
}

// One row for each setting, and the order matters: KeyList names the keys in it, and
// ParseServiceSettings reports missing and bad values in it. A new row is picked up by the lookup,
// the parser and the messages without further changes. A null check, as for AccountPassword, means
// that any value that is not empty is taken.
const std::array kFields{
    SecretField<&ServiceSettings::AccountSerial>("AccountSerial", false, &CheckAccountSerial),
    SecretField<&ServiceSettings::AccountPassword>("AccountPassword", true, nullptr),
    TextField<&ServiceSettings::ServiceHost>("ServiceHost", &CheckServiceHost),
    TextField<&ServiceSettings::ServiceNamespace>("ServiceNamespace", &CheckServiceNamespace),
    TextField<&ServiceSettings::FaxDestination>("FaxDestination", &CheckFaxDestination),
    SettingsField{"MaxDocumentMiB", true, false, &CheckMaxDocumentMiB,
                  [](ServiceSettings& settings, const Secret& value) {
                      // Relies on CheckMaxDocumentMiB having passed the value first: std::stoull
                      // throws on text that is not a number. The file counts in MiB and the member
                      // in bytes, so "12" is stored as 12 * kMiB.
                      settings.MaxDocumentBytes = std::stoull(std::string(value.Reveal())) * kMiB;
                  },
                  [](const ServiceSettings& settings) {
                      // The default reads back as an empty value, the same as a key left out, even
                      // when the file spelled that number out. Other sizes are divided back to
                      // MiB, so 12 * kMiB gives "12".
                      return settings.MaxDocumentBytes == kDefaultMaxDocumentBytes
                                 ? Secret()
                                 : Secret(std::to_string(settings.MaxDocumentBytes / kMiB));
                  }},
    SettingsField{"DuplicateWindowHours", true, false, &CheckDuplicateWindowHours,
                  [](ServiceSettings& settings, const Secret& value) {
                      settings.DuplicateWindowHours = std::stoi(std::string(value.Reveal()));
                  },
                  [](const ServiceSettings& settings) {
                      // As above, the default reads back as empty, so a caller cannot tell it from
                      // a key that was never given.
                      return settings.DuplicateWindowHours == kDefaultDuplicateWindowHours
                                 ? Secret()
                                 : Secret(std::to_string(settings.DuplicateWindowHours));
                  }},
};

// The keys in the loader's words: "A, B and C", the optional ones after
// "and, optionally,".
std::string KeyList(bool withOptional) {
    std::vector<std::string_view> required, optional;
    for (const SettingsField& field : kFields) {
        (field.optional ? optional : required).push_back(field.key);
    }
    const auto join = [](const std::vector<std::string_view>& keys, std::string_view last) {
        std::string text;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // `last` goes before the final key only, and a single key gets no separator. With "
            // and " as `last`, three keys become "A, B and C" and two become "A and B".
            text += i == 0 ? "" : i + 1 == keys.size() ? last : ", ";
            text += keys[i];
        }
        return text;
    };
    if (!withOptional || optional.empty()) {
        return join(required, " and ");
    }
    // The required keys are joined by commas alone because the "and" comes after them: "...,
    // ServiceNamespace, FaxDestination and, optionally, MaxDocumentMiB and DuplicateWindowHours".
    return join(required, ", ") + " and, optionally, " + join(optional, " and ");
}

// Compares with the ASCII range instead of calling std::isdigit, so the locale plays no part and a
// byte above 0x7F, negative where char is signed, is simply not a digit. IsLetter works the same
// way.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string Quoted(std::string_view value) {
    std::string out = "\"";
    out += value;
    out += '"';
    return out;
}

// The footer of a list of problems: the form every key must take.
std::string FileFormHint() {
    return "Each key goes on its own line as Key=value under the section [" +
           std::string(kSettingsSection) + "].";
}

// Leaves `given` empty. ParseServiceSettings fills it in later, once a check has failed and the
// field is known not to be secret.
SettingsProblem Problem(SettingsProblemKind kind, std::string key, std::string what,
                        std::string fix = {}) {
    return SettingsProblem{std::move(key), std::move(what), std::move(fix), std::nullopt, kind};
}

// The failing result of a check. The checks do not put the refused value into `what`, since they
// cannot know whether it may be shown; ParseServiceSettings decides that.
SettingsCheck Fails(std::string_view key, std::string what, std::string fix = {}) {
    return Unexpected(
        Problem(SettingsProblemKind::BadValue, std::string(key), std::move(what), std::move(fix)));
}

// Takes one value of the section, or says why the loader refuses it.
void TakeValue(std::string_view key, std::string_view value, SettingsEntries& entries,
               std::vector<SettingsProblem>& problems) {
    if (FindSettingsField(key) == nullptr) {
        problems.push_back(Problem(SettingsProblemKind::UnknownKey, std::string(key),
                                   "unknown key " + std::string(key),
                                   "the keys are " + KeyList(true)));
    } else if (entries.values.contains(key)) {
        // The first value stays in the map and each further one adds a problem, so a repeated key
        // makes the whole parse fail; neither the first nor the last wins quietly.
        problems.push_back(Problem(SettingsProblemKind::Repeated, std::string(key),
                                   std::string(key) + " is given more than once"));
    } else {
        entries.values.emplace(std::string(key), Secret(value));
    }
}

// Where the first NUL byte is, as "line L, byte B of the file".
std::optional<std::string> NulPlace(std::string_view text) {
    const std::size_t at = text.find('\0');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    // The search runs backwards from the NUL to the newline before it.
    const std::size_t lineStart = text.rfind('\n', at) + 1;  // npos + 1 is 0
    const std::size_t line = static_cast<std::size_t>(std::count(
                                 text.begin(), text.begin() + static_cast<long>(at), '\n')) +
                             1;
    return "line " + std::to_string(line) + ", byte " + std::to_string(at - lineStart + 1);
}

std::string NulProblem(const std::string& place) {
    return "a NUL byte on " + place + " cuts the line short; a settings file is text";
}

// Words the problems in one of two ways. A problem about the file is a full sentence that already
// names it, so it stands alone, with no heading and no hint on the form of keys; `layout` has no
// effect on it. Other problems follow a heading with the file name, as a bulleted list or on one
// line.
std::string FormatSettings(const std::string& file, const std::vector<SettingsProblem>& problems,
                           bool aboutFile, MessageLayout layout) {
    if (aboutFile) {
        std::string text;
        for (const SettingsProblem& problem : problems) {
            text += problem.what;
            if (!problem.fix.empty()) {
                // Adds the full stop itself, so a `what` that comes with a `fix` must be written
                // without one.
                text += ". " + problem.fix;
            }
        }
        return text;
    }
    const bool lines = layout == MessageLayout::Lines;
    std::string text = "Settings file " + Quoted(file) + " cannot be used:";
    const char* separator = lines ? "\n  - " : " ";
    for (const SettingsProblem& problem : problems) {
        text += separator + FormatSettingsProblem(problem);
        // Only the first problem follows the colon after a plain space; on one line the later ones
        // are set apart by semicolons. In the Lines layout the separator stays the same.
        separator = lines ? "\n  - " : "; ";
    }
    text += lines ? "\n" : ". ";
    text += FileFormHint();
    return text;
}

}  // namespace

void ServiceSettings::Clear() noexcept {
    // Secrets wipe what a move takes from them; every member is covered.
    *this = ServiceSettings();
}

std::string FormatSettingsProblem(const SettingsProblem& problem) {
    // Key names and values come from the file: no escape sequence or
    // bidirectional override of theirs reaches a terminal.
    std::string text = CleanPeerText(problem.what, {}, PeerTextForm::OneLine);
    if (!problem.fix.empty()) {
        text += " (" + problem.fix + ")";
    }
    if (problem.given) {
        // The parts read in this order: AccountSerial must look like ABC-DEF-123-12345 (three
        // letters, three letters, three digits, five digits), not "ABC".
        text += ", not " + Quoted(CleanPeerText(*problem.given, {}, PeerTextForm::OneLine));
    }
    return text;
}

SettingsError::SettingsError(std::string file, std::vector<SettingsProblem> problems)
    : SettingsError(std::move(file), std::move(problems), false) {}

SettingsError SettingsError::AboutFile(std::string file, SettingsProblem problem) {
    // Passing true makes the message the problem's own sentence. The flag is kept in the error, so
    // FormatSettingsError later words it in the same way.
    return SettingsError(std::move(file), {std::move(problem)}, true);
}

SettingsError::SettingsError(std::string file, std::vector<SettingsProblem> problems,
                             bool aboutFile)
    // The base is made first, while the arguments still hold their values.
    : std::runtime_error(FormatSettings(file, problems, aboutFile, MessageLayout::Lines)),
      file_(std::move(file)),
      problems_(std::move(problems)),
      aboutFile_(aboutFile) {}

// Gives the first problem with the key. Those found while reading come before those of the checks,
// so a key that is both repeated and badly formed yields Repeated. Problems with a line or the
// file have an empty key. The pointer refers into this error and must not outlive it.
const SettingsProblem* SettingsError::ProblemWith(std::string_view key) const noexcept {
    for (const SettingsProblem& problem : problems_) {
        if (problem.key == key) {
            return &problem;
        }
    }
    return nullptr;
}

std::string FormatSettingsError(const SettingsError& error, MessageLayout layout) {
    return FormatSettings(error.File(), error.Problems(), error.AboutTheFile(), layout);
}

// The span, like the pointers from FindSettingsField, refers to the constant table, so it stays
// valid while the program runs.
std::span<const SettingsField> SettingsFields() noexcept {
    return kFields;
}

const SettingsField* FindSettingsField(std::string_view key) {
    for (const SettingsField& field : kFields) {
        if (field.key == key) {
            return &field;
        }
    }
    return nullptr;
}

SettingsCheck CheckAccountSerial(std::string_view value) {
    // Three letters, three letters, three digits, five digits, joined by "-".
    static constexpr std::string_view kShape = "AAA-AAA-999-99999";
    // The length is compared first and guards the loop: with equal sizes, kShape[i] is in range
    // for each i. Letters of either case match an A in the shape.
    bool ok = value.size() == kShape.size();
    for (std::size_t i = 0; ok && i < value.size(); ++i) {
        const char want = kShape[i];
        ok = want == '-' ? value[i] == '-' : want == 'A' ? IsLetter(value[i]) : IsDigit(value[i]);
    }
    if (ok) {
        return {};
    }
    return Fails("AccountSerial", "AccountSerial must look like ABC-DEF-123-12345",
                 "three letters, three letters, three digits, five digits");
}

SettingsCheck CheckServiceHost(std::string_view value) {
    const auto bad = [] {
        return Fails("ServiceHost",
                     "ServiceHost must be a bare host name or IP address such as "
                     "gateway.example.com or 192.0.2.10",
                     "no http://, port, path, user or spaces");
    };
    // Brackets mark an IPv6 literal, whose colons the label rules below would refuse. Asking for
    // more than two characters keeps "[]" out, so the text inside is never empty.
    if (value.size() > 2 && value.front() == '[' && value.back() == ']') {
        return IsIpv6Literal(value.substr(1, value.size() - 2)) ? SettingsCheck() : bad();
    }
    // 253 characters for the name and 63 for a label are the limits of DNS.
    if (value.empty() || value.size() > 253) {
        return bad();
    }
    std::size_t labelStart = 0;
    // Runs one step past the end so that the last label, which no dot follows, is checked as well.
    // An IPv4 address passes as four labels of digits, while "a..b" and "host." each fail on an
    // empty label. The colon or slash of a port, scheme or path is refused as a character.
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i == value.size() || value[i] == '.') {
            const std::string_view label = value.substr(labelStart, i - labelStart);
            if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
                return bad();
            }
            labelStart = i + 1;
        } else if (!IsLetter(value[i]) && !IsDigit(value[i]) && value[i] != '-') {
            return bad();
        }
    }
    return {};
}

SettingsCheck CheckServiceNamespace(std::string_view value) {
    if (value.empty() || value.back() != '/') {
        return Fails("ServiceNamespace",
                     "ServiceNamespace must be the service's XML namespace URI ending in \"/\"");
    }
    for (const char c : value) {
        // Without the cast, bytes of UTF-8 text would be negative where char is signed and would
        // count as control characters.
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '"' || c == '<' || c == '>') {
            return Fails(
                "ServiceNamespace",
                "ServiceNamespace must not hold spaces, control characters, quotes or < >");
        }
    }
    return {};
}

SettingsCheck CheckFaxDestination(std::string_view value) {
    // One to 32 digits: a leading +, spaces and dashes are refused, not stripped.
    bool ok = !value.empty() && value.size() <= 32;
    for (const char c : value) {
        ok = ok && IsDigit(c);
    }
    if (ok) {
        return {};
    }
    return Fails("FaxDestination", "FaxDestination must be the fax number in digits only");
}

SettingsCheck CheckMaxDocumentMiB(std::string_view value) {
    // At most five digits and no leading zero, which refuses "0" and "007" alike. The length is
    // limited before the number is made, so the conversion below cannot overflow.
    bool ok = !value.empty() && value.size() <= 5 && value.front() != '0';
    for (const char c : value) {
        ok = ok && IsDigit(c);
    }
    // `ok` must come first: std::stoull would throw on an empty or non-numeric value, and && skips
    // it then.
    if (ok && std::stoull(std::string(value)) <= kMaxDocumentMiBLimit) {
        return {};
    }
    return Fails("MaxDocumentMiB", "MaxDocumentMiB must be a whole number of MiB from 1 to " +
                                       std::to_string(kMaxDocumentMiBLimit));
}

SettingsCheck CheckDuplicateWindowHours(std::string_view value) {
    // Here a lone "0" is valid, as it turns the check off, but "07" and "00" are not. Four digits
    // at most keep std::stoi within an int.
    bool ok = !value.empty() && value.size() <= 4 && (value.size() == 1 || value.front() != '0');
    for (const char c : value) {
        ok = ok && IsDigit(c);
    }
    if (ok && std::stoi(std::string(value)) <= kMaxDuplicateWindowHours) {
        return {};
    }
    return Fails("DuplicateWindowHours",
                 "DuplicateWindowHours must be a whole number of hours from 0 (no check) to " +
                     std::to_string(kMaxDuplicateWindowHours));
}

// Sorts the lines into values and problems without judging the values or noticing missing keys;
// that is left to ParseServiceSettings. With a NUL in the text, it returns that one problem and no
// values.
SettingsEntries ReadSettingsEntries(std::string_view iniText) {
    SettingsEntries entries;
    if (const std::optional<std::string> place = NulPlace(iniText)) {
        entries.problems.push_back(Problem(SettingsProblemKind::HoldsNul, {}, NulProblem(*place)));
        return entries;
    }
    // A line longer than the reader takes is left out whole and named; its
    // content never is, as it may be the password. These come first, then
    // the values' problems, then the first line that is not Key=value.
    std::vector<SettingsProblem> valueProblems;
    // 0 means that no line was refused, which works because lines are numbered from 1.
    std::size_t firstRefused = 0;
    for (const SettingsLine& line : ReadSettingsLines(iniText)) {
        switch (line.kind) {
            case SettingsLineKind::TooLong:
                entries.problems.push_back(
                    Problem(SettingsProblemKind::NotKeyValue, {},
                            "line " + std::to_string(line.number) + " is longer than " +
                                std::to_string(kLongestSettingsLine) +
                                " bytes, the most a settings line may hold"));
                break;
            case SettingsLineKind::Refused:
                // Keeps the first such line only, so a file of another kind yields one problem
                // instead of one for each line. The section is not looked at here.
                firstRefused = firstRefused == 0 ? line.number : firstRefused;
                break;
            case SettingsLineKind::KeyValue:
            case SettingsLineKind::Continuation:
                // Other sections belong to other programs sharing the file.
                if (line.section == kSettingsSection) {
                    TakeValue(line.key, line.value, entries, valueProblems);
                }
                break;
            default:
                break;
        }
    }
    entries.problems.insert(entries.problems.end(), std::make_move_iterator(valueProblems.begin()),
                            std::make_move_iterator(valueProblems.end()));
    if (firstRefused != 0) {
        entries.problems.push_back(
            Problem(SettingsProblemKind::NotKeyValue, {},
                    "line " + std::to_string(firstRefused) + " is not of the form Key=value"));
    }
    return entries;
}

// Goes on past each problem so that the user sees them all at once, and returns settings only when
// there are none. `origin` is used just to name the source in the error.
ServiceSettings ParseServiceSettings(std::string_view iniText, std::string_view origin,
                                     PasswordIn password) {
    SettingsEntries raw = ReadSettingsEntries(iniText);
    if (iniText.find('\0') != std::string_view::npos) {
        // Nothing was read: "AccountSerial is missing" and the like would mislead.
        throw SettingsError(std::string(origin), std::move(raw.problems));
    }

    ServiceSettings settings;
    for (const SettingsField& field : kFields) {
        const auto it = raw.values.find(field.key);
        if (it == raw.values.end() && field.optional) {
            continue;  // absent: the default applies
        }
        // An empty value counts as missing only for a required key. An optional key that is
        // present but empty goes on to its check, which refuses it as a bad value; it does not
        // fall back to the default.
        if (it == raw.values.end() || (it->second.empty() && !field.optional)) {
            if (field.secret && password == PasswordIn::FileOrElsewhere) {
                continue;  // kept elsewhere; the caller fetches it
            }
            raw.problems.push_back(Problem(SettingsProblemKind::Missing, std::string(field.key),
                                           std::string(field.key) + " is missing"));
            continue;
        }
        if (field.check != nullptr) {
            if (SettingsCheck checked = field.check(it->second.Reveal()); !checked) {
                raw.problems.push_back(std::move(checked).error());
                // A secret is never echoed; the other values help the user spot the slip.
                if (!field.secret) {
                    raw.problems.back().given = std::string(it->second.Reveal());
                }
                continue;
            }
        }
        // Reached only by values that passed their check, which the number conversions in the
        // table depend on.
        field.assign(settings, it->second);
    }
    // Includes the problems from reading, so one unknown key or malformed line is enough to refuse
    // a file whose values are all good.
    if (!raw.problems.empty()) {
        throw SettingsError(std::string(origin), std::move(raw.problems));
    }
    return settings;
}

// Reads the whole file and reports who owns it and who may access it, but does not refuse on
// either; LoadServiceSettings does that. Its failures are thrown as errors about the file.
SettingsFileText ReadSettingsFile(const std::filesystem::path& file) {
    const std::string name = Utf8Of(file);
    const auto fileError = [&name](SettingsProblemKind kind, std::string what,
                                   std::string fix = {}) {
        return SettingsError::AboutFile(name, Problem(kind, {}, std::move(what), std::move(fix)));
    };
    const Expected<RegularFile, FileProblem> opened = RegularFile::Open(name);
    // Two failures are told apart: when opening failed, the message gives the system's reason and
    // tells how to create the file; a failure at a later step means that it is not a regular file.
    if (!opened && opened.error().step == FileProblem::Step::Open) {
        throw fileError(SettingsProblemKind::FileUnreadable,
                        "Cannot read settings file " + Quoted(name) + ": " +
                            DescribeError(opened.error().error),
                        std::string(words::kCreatePrivate) + " with the section [" +
                            std::string(kSettingsSection) + "] and the keys " + KeyList(false) +
                            ", or name another file in FAX_SETTINGS.");
    }
    if (!opened) {
        throw fileError(SettingsProblemKind::FileNotRegular,
                        "Settings file " + Quoted(name) + " is not a regular file.");
    }
    // Checked before the buffer is made, so a huge file named by mistake is not read into memory.
    if (opened->Size() > kMaxSettingsFileBytes) {
        throw fileError(
            SettingsProblemKind::FileTooLarge,
            "Settings file " + Quoted(name) + " is larger than 64 KiB; it is not a settings file.");
    }
    SettingsFileText loaded;
    loaded.text = Secret::OfSize(opened->Size());
    if (const auto got = opened->ReadExactly(loaded.text.Data(), loaded.text.size(), &ReadFromFile);
        !got) {
        const int err = got.error().error;
        // An error of 0 means that the system reported nothing wrong but fewer bytes came than the
        // size promised.
        throw fileError(SettingsProblemKind::FileUnreadable,
                        "Cannot read settings file " + Quoted(name) + ": " +
                            (err != 0 ? DescribeError(err) : "it shrank while being read"));
    }
    if (const std::optional<std::string> place = NulPlace(loaded.text.Reveal())) {
        // Caught here as well as in ReadSettingsEntries, so that the message speaks of the file
        // and leaves out the hint on the form of keys.
        throw fileError(SettingsProblemKind::HoldsNul,
                        "Settings file " + Quoted(name) + " holds " + NulProblem(*place) + ".");
    }
    std::error_code unresolved;
    const std::filesystem::path real = std::filesystem::canonical(file, unresolved);
    // Empty when the path cannot be resolved. That is no reason to fail, as the text is already
    // read; LoadServiceSettings then uses the name it was given.
    loaded.realFile = unresolved ? std::string() : Utf8Of(real);
    loaded.openToOthers = opened->OpenToOthers();
    loaded.ownedByUser = opened->OwnedByUser();
    return loaded;
}

ServiceSettings LoadServiceSettings(const std::filesystem::path& file, PasswordIn password) {
    const std::string name = Utf8Of(file);
    SettingsFileText loaded = ReadSettingsFile(file);
    // Advice names the file itself, not a link to it: the user must see
    // which file a chmod would change.
    std::error_code unknown;
    // Looks at the last part of the path only: a file reached through a linked directory is still
    // shown under the given name. An error while asking counts as no link.
    const bool link = std::filesystem::is_symlink(file, unknown) && !loaded.realFile.empty();
    const std::string real = Quoted(link ? loaded.realFile : name);
    const std::string shown = link ? Quoted(name) + " (a link to " + real + ")" : Quoted(name);
    // Ownership comes before access, so a file with both problems gets the advice on ownership;
    // nothing of the text is parsed until both tests have passed.
    if (!loaded.ownedByUser) {
        // As ssh does: another user could have written the gateway and the password.
        throw SettingsError::AboutFile(
            name, Problem(SettingsProblemKind::FileNotOwned, {},
                          "Settings file " + shown + " belongs to another user",
                          std::string(words::kOwnFile)));
    }
    if (loaded.openToOthers) {
        const OwnerOnlyWords words = OwnerOnlyAdvice(real);
        throw SettingsError::AboutFile(
            name, Problem(SettingsProblemKind::FileTooOpen, {},
                          "Settings file " + shown +
                              " holds a password but group or others may access it; " + words.rule,
                          words.fix));
    }
    // The parser gets a view into `loaded`, which lives until the settings have taken their own
    // copies.
    return ParseServiceSettings(loaded.text.Reveal(), name, password);
}

}  // namespace fax
