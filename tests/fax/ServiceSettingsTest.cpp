/*
 * Checks how the settings text is read, judged and refused, from parsing a string up to loading a
 * file with its mode, owner and links. Most tests start from kGood, change one line with Replace,
 * and look for the message or the SettingsProblem that the change must cause. The SettingsFile
 * fixture writes the text to a temporary folder for the tests that need a real file. Throughout,
 * the password's marker "s3cr3t" must stay out of the messages. The last test walks the table of
 * fields itself, so it has to be kept in step with that table.
 */
#include "fax/ServiceSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "ThrowMessage.h"
#include "fax/SecureWipe.h"

namespace {

using ::testing::AllOf;
using ::testing::AllOfArray;
using ::testing::HasSubstr;
using ::testing::Matcher;
using ::testing::Not;
using testsupport::ScopedEnv;

const std::string kGood =
    "[ServiceSettings]\n"
    "AccountSerial=SDK-BBX-010-18057\n"
    "AccountPassword=s3cr3t-Pa55\n"
    "ServiceHost=gateway.example.com\n"
    "ServiceNamespace=http://tempuri.org/\n"
    "FaxDestination=01012345678\n";

// Starts with the line break and the dash of the list, so a match also proves that the problem
// opens a line of its own. The cases append the refused value.
const std::string kBareHost =
    "\n  - ServiceHost must be a bare host name or IP address such as gateway.example.com or "
    "192.0.2.10 (no http://, port, path, user or spaces)";

// Changes the first match only. If a test names text that is not there, the expectation reports it
// first; replace() then throws std::out_of_range, as npos lies past the end, so a mistyped case
// cannot pass on unchanged text.
std::string Replace(std::string text, const std::string& line, const std::string& with) {
    const std::size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    return text.replace(at, line.size(), with);
}

class SettingsFile : public ::testing::Test {
  protected:
    testsupport::TempDir temp_;
    // Refers into temp_, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    const std::filesystem::path& dir_ = temp_.Path();

    // Writes the same file anew on each call and returns its path. The mode is set by chmod and
    // not left to the umask, so the file has exactly the bits the test asks for. Every mode passed
    // in this document lets the owner write, so a loop can call this again.
    std::filesystem::path Write(const std::string& text, mode_t mode) {
        const std::filesystem::path file = dir_ / "settings.ini";
        // The stream is a temporary, closed and flushed at the end of this statement, before the
        // mode changes. Binary mode and the length held by std::string carry a NUL byte through to
        // the file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        ::chmod(file.c_str(), mode);
        return file;
    }
};

TEST(ParseServiceSettings, ReadsTheFiveKeys) {
    // The AccountSerial under [Other] would either win or count as a duplicate if the reader did
    // not keep to its own section.
    const fax::ServiceSettings s = fax::ParseServiceSettings(
        "; comment\n[Other]\nAccountSerial=ignored\n" + kGood, "test.ini");
    EXPECT_EQ(s.AccountSerial, "SDK-BBX-010-18057");
    EXPECT_EQ(s.AccountPassword, "s3cr3t-Pa55");
    EXPECT_EQ(s.ServiceHost, "gateway.example.com");
    EXPECT_EQ(s.ServiceNamespace, "http://tempuri.org/");
    EXPECT_EQ(s.FaxDestination, "01012345678");
}

TEST(ParseServiceSettings, ReportsEveryBadValueByKeyWithoutThePassword) {
    struct Case {
        const char* name;
        std::string text;
        // Every one of these must be found in the message.
        std::vector<std::string> mentions;
    };
    // Most rows spoil a single value of kGood. In the rows with control characters, each ESC and
    // each bidirectional override is replaced by one U+FFFD, the bytes EF BF BD, so the one byte
    // 1B and the three bytes E2 80 AE both come out as one character, while the printable "[2J"
    // stays. The literals ending in a quote and a line break also prove that nothing follows the
    // echoed value.
    const Case cases[] = {
        {"empty file",
         "",
         {"AccountSerial is missing", "AccountPassword is missing", "ServiceHost is missing",
          "ServiceNamespace is missing", "FaxDestination is missing"}},
        {"missing password",
         Replace(kGood, "AccountPassword=s3cr3t-Pa55\n", ""),
         {"AccountPassword is missing"}},
        {"serial with & and =",
         Replace(kGood, "SDK-BBX-010-18057", "SDK-BBX-010-1&a=b"),
         {"AccountSerial must look like ABC-DEF-123-12345"}},
        {"serial too short",
         Replace(kGood, "SDK-BBX-010-18057", "SDK-BBX-010-1805"),
         {"\n  - AccountSerial must look like ABC-DEF-123-12345 (three letters, three letters, "
          "three digits, five digits), not \"SDK-BBX-010-1805\"\n"}},
        {"host with scheme",
         Replace(kGood, "gateway.example.com", "http://gateway.example.com"),
         {"ServiceHost must be a bare host name"}},
        {"host with path",
         Replace(kGood, "gateway.example.com", "gateway.example.com/x"),
         {kBareHost + ", not \"gateway.example.com/x\"\n"}},
        {"host with port",
         Replace(kGood, "gateway.example.com", "gateway.example.com:8060"),
         {kBareHost + ", not \"gateway.example.com:8060\"\n"}},
        {"host with user",
         Replace(kGood, "gateway.example.com", "me@gateway.example.com"),
         {kBareHost + ", not \"me@gateway.example.com\"\n"}},
        {"namespace without slash",
         Replace(kGood, "http://tempuri.org/", "http://tempuri.org"),
         {"ServiceNamespace must be", "ending in \"/\""}},
        {"namespace with a quote",
         Replace(kGood, "http://tempuri.org/", "http://a\"b/"),
         {"ServiceNamespace must not hold"}},
        {"destination with letters",
         Replace(kGood, "01012345678", "0101x345678"),
         {"FaxDestination must be the fax number in digits only"}},
        {"unknown key", kGood + "Passwort=x\n", {"unknown key Passwort"}},
        {"unknown key with ESC and RLO",
         kGood + "Pass\x1B[2J\xE2\x80\xAEwort=x\n",
         {"unknown key Pass\xEF\xBF\xBD[2J\xEF\xBF\xBDwort"}},
        {"host with an RLO",
         Replace(kGood, "gateway.example.com", "gw\xE2\x80\xAEmoc.example.com"),
         {"not \"gw\xEF\xBF\xBDmoc.example.com\""}},
        {"key twice",
         kGood + "ServiceHost=other.example.com\n",
         {"ServiceHost is given more than once"}},
        {"not key=value", kGood + "just words\n", {"line 7 is not of the form Key=value"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These three hold for every row, whatever is wrong: the message names the file and the
        // section, and does not show the password.
        std::vector<Matcher<std::string>> expected = {
            HasSubstr("\"/home/u/.config/faxclient/settings.ini\""), HasSubstr("[ServiceSettings]"),
            Not(HasSubstr("s3cr3t"))};
        for (const std::string& mention : c.mentions) {
            expected.push_back(HasSubstr(mention));
        }
        EXPECT_THROW_MSG(
            fax::ParseServiceSettings(c.text, "/home/u/.config/faxclient/settings.ini"),
            fax::SettingsError, AllOfArray(expected));
    }
}

// The reader takes lines of at most 198 bytes; a longer one is left out
// whole, so no part of a long password is read as a key or echoed.
TEST(ParseServiceSettings, LineLongerThanTheReaderTakesIsRefusedWhole) {
    // "AccountPassword=" takes 16 bytes, so 182 more make 198, the longest line that is read;
    // "AccountPassword=s3cr3t" takes 22, and 177 more make 199.
    const std::string password = "AccountPassword=s3cr3t-Pa55";
    const std::string fits = "AccountPassword=" + std::string(182, 'p');  // 198 bytes
    const fax::ServiceSettings read =
        fax::ParseServiceSettings(Replace(kGood, password, fits), "t");
    EXPECT_EQ(read.AccountPassword.Reveal(), std::string(182, 'p'));

    const std::string longer = "AccountPassword=s3cr3t" + std::string(177, 'p');  // 199 bytes
    // The empty tail is the tightest case, one byte over. The others would show up if the reader
    // carried on in the middle of the line: as an unknown key, as a second ServiceHost, or over
    // several reads for the 10000 bytes, which end in a CR before the line break.
    for (const std::string& tail :
         {std::string(), std::string("TopSecretTail=end"), std::string("ServiceHost=evil.test"),
          std::string(10000, 'q') + "\r"}) {
        SCOPED_TRACE(tail.size());
        const std::string text = Replace(kGood, password, longer + tail);
        // The message gives the line's number and the limit and none of its text: neither the
        // start, nor the filler "ppp", nor the tail.
        EXPECT_THROW_MSG(
            fax::ParseServiceSettings(text, "t"), fax::SettingsError,
            AllOf(HasSubstr("line 3 is longer than 198 bytes"), Not(HasSubstr("s3cr3t")),
                  Not(HasSubstr("TopSecret")), Not(HasSubstr("evil")), Not(HasSubstr("ppp"))));
    }
}

// The parts stay apart until a front end lays them out: a settings dialog can
// ask for one key's problem, faxsend for one line.
TEST(ParseServiceSettings, MaxDocumentMiBIsOptionalAndChecked) {
    // Without the key the default limit applies.
    EXPECT_EQ(fax::ParseServiceSettings(kGood, "t").MaxDocumentBytes,
              fax::kDefaultMaxDocumentBytes);
    struct Case {
        const char* value;
        std::uint64_t bytes;  // 0: refused
    };
    // The shift by 20 turns MiB into bytes: 65536 MiB are 68719476736 bytes, past 32 bits, hence
    // the cast before the shift. The refused values cover both ends of the range, a leading zero
    // ("010" is not read as 10), a sign, a unit, and a number too big for 64 bits.
    for (const Case& c :
         {Case{"1", 1024 * 1024}, Case{"2048", std::uint64_t{2048} << 20},
          Case{"65536", std::uint64_t{65536} << 20}, Case{"0", 0}, Case{"65537", 0}, Case{"010", 0},
          Case{"-1", 0}, Case{"1G", 0}, Case{"99999999999999999999", 0}}) {
        SCOPED_TRACE(c.value);
        const std::string text = kGood + "MaxDocumentMiB=" + c.value + "\n";
        if (c.bytes != 0) {
            EXPECT_EQ(fax::ParseServiceSettings(text, "t").MaxDocumentBytes, c.bytes);
            continue;
        }
        try {
            fax::ParseServiceSettings(text, "t");
            // A non-fatal failure, so the loop goes on to the remaining values.
            ADD_FAILURE() << "accepted";
        } catch (const fax::SettingsError& error) {
            // ProblemWith gives a null pointer for a key that has no problem, so it is checked
            // before use.
            const fax::SettingsProblem* problem = error.ProblemWith("MaxDocumentMiB");
            ASSERT_NE(problem, nullptr);
            EXPECT_EQ(problem->what,
                      "MaxDocumentMiB must be a whole number of MiB from 1 to 65536");
            EXPECT_EQ(problem->given, std::optional<std::string>(c.value));
        }
    }
}

TEST(SettingsError, KeepsEachProblemByKeyAndLaysThemOut) {
    // Three faults of two kinds: a serial of the wrong form, a FaxDestination line taken out, and
    // a password line left with nothing after its equals sign. The empty value is reported just
    // like an absent key, as missing.
    const std::string text = Replace(
        Replace(Replace(kGood, "SDK-BBX-010-18057", "SDK-1"), "FaxDestination=01012345678\n", ""),
        "s3cr3t-Pa55", "");
    try {
        fax::ParseServiceSettings(text, "/s.ini");
        FAIL() << "accepted";
    } catch (const fax::SettingsError& error) {
        EXPECT_EQ(error.File(), "/s.ini");
        EXPECT_FALSE(error.AboutTheFile());
        ASSERT_EQ(error.Problems().size(), 3u);
        const fax::SettingsProblem* serial = error.ProblemWith("AccountSerial");
        ASSERT_NE(serial, nullptr);
        EXPECT_EQ(serial->what, "AccountSerial must look like ABC-DEF-123-12345");
        // The hint is kept apart from the statement; the laid-out text puts it in brackets after
        // it, followed by the value given.
        EXPECT_EQ(serial->fix, "three letters, three letters, three digits, five digits");
        EXPECT_EQ(serial->given, "SDK-1");
        ASSERT_NE(error.ProblemWith("AccountPassword"), nullptr);
        EXPECT_EQ(error.ProblemWith("AccountPassword")->what, "AccountPassword is missing");
        EXPECT_EQ(error.ProblemWith("ServiceHost"), nullptr);

        const std::string lines =
            "Settings file \"/s.ini\" cannot be used:\n"
            "  - AccountSerial must look like ABC-DEF-123-12345 (three letters, three letters, "
            "three digits, five digits), not \"SDK-1\"\n"
            "  - AccountPassword is missing\n"
            "  - FaxDestination is missing\n"
            "Each key goes on its own line as Key=value under the section [ServiceSettings].";
        // what() is the text of the default layout, one problem to a line. OneLine holds the same
        // parts, joined by "; " and closed with a full stop before the closing advice.
        EXPECT_EQ(error.what(), lines);
        EXPECT_EQ(fax::FormatSettingsError(error), lines);
        EXPECT_EQ(fax::FormatSettingsError(error, fax::MessageLayout::OneLine),
                  "Settings file \"/s.ini\" cannot be used: AccountSerial must look like "
                  "ABC-DEF-123-12345 (three letters, three letters, three digits, five digits), "
                  "not \"SDK-1\"; AccountPassword is missing; FaxDestination is missing. Each key "
                  "goes on its own line as Key=value under the section [ServiceSettings].");
    }
}

TEST(CheckFaxDestination, NamesTheKeyAndLeavesTheValueOut) {
    // The check stands alone here, with no settings text. Its problem formats without the ", not
    // ..." part, while the loader does record the refused value of this key, as the test of all
    // fields shows.
    const fax::SettingsCheck checked = fax::CheckFaxDestination("12a");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().key, "FaxDestination");
    EXPECT_EQ(fax::FormatSettingsProblem(checked.error()),
              "FaxDestination must be the fax number in digits only");
    EXPECT_TRUE(fax::CheckFaxDestination("01012345678"));
}

TEST(CheckServiceHost, AcceptsNamesAndAddresses) {
    // An IPv6 address is taken only in square brackets, and capitals are allowed.
    for (const char* host :
         {"localhost", "127.0.0.1", "gw-1.example.com", "[::1]", "WS.Example.CN"}) {
        EXPECT_TRUE(fax::CheckServiceHost(host)) << host;
    }
    // One fault each: nothing at all, an empty label, a leading hyphen, a space, a bracket left
    // open, letters that are not hex, a port, and a percent escape.
    for (const char* host :
         {"", "a..b", "-a.com", "a b", "[::1", "[zz::1]", "a.com:80", "a%2e.com"}) {
        EXPECT_FALSE(fax::CheckServiceHost(host)) << host;
    }
}

TEST_F(SettingsFile, LoadsAPrivateFile) {
    const fax::ServiceSettings s = fax::LoadServiceSettings(Write(kGood, 0600));
    EXPECT_EQ(s.AccountSerial, "SDK-BBX-010-18057");
    EXPECT_EQ(s.FaxDestination, "01012345678");
}

TEST_F(SettingsFile, RefusesAFileOthersMayRead) {
    // 0640, 0620 and 0610 give the group one right each, and 0604, 0602 and 0601 do the same for
    // others, so any single bit beyond the owner's is enough for a refusal. The trace prints the
    // mode in decimal: 0640 shows as 416.
    for (const mode_t mode : {0640, 0604, 0660, 0644, 0620, 0602, 0610, 0601}) {
        SCOPED_TRACE(mode);
        const auto file = Write(kGood, mode);
        EXPECT_THROW_MSG(
            fax::LoadServiceSettings(file), fax::SettingsError,
            AllOf(HasSubstr(file.string()), HasSubstr("chmod 600"), Not(HasSubstr("s3cr3t"))));
        // Loads once more to get at the error object, as the macro above looks only at the type
        // and the message. When the file itself is the trouble, there is no list of keys to lay
        // out, and both layouts give the same text.
        try {
            fax::LoadServiceSettings(file);
        } catch (const fax::SettingsError& error) {
            EXPECT_TRUE(error.AboutTheFile());
            EXPECT_EQ(fax::FormatSettingsError(error, fax::MessageLayout::OneLine), error.what());
        }
    }
}

TEST_F(SettingsFile, MissingFileSaysWhatToCreate) {
    const auto file = dir_ / "absent.ini";
    // Besides the system's reason, the message names the section to write and the variable that
    // points to another file.
    EXPECT_THROW_MSG(fax::LoadServiceSettings(file), fax::SettingsError,
                     AllOf(HasSubstr(file.string()), HasSubstr("No such file"),
                           HasSubstr("[ServiceSettings]"), HasSubstr("FAX_SETTINGS")));
}

TEST_F(SettingsFile, ANulByteIsRefusedSayingWhere) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        std::string where;
    };
    const Case cases[] = {
        // Read as a C string, this sent the digest of "abc" and said nothing.
        {"in the password", Replace(kGood, "s3cr3t-Pa55", "abc\0def"s), "line 3, byte 20"},
        // ... and this one gave "ServiceHost is missing".
        {"before the keys", "\0"s + kGood, "line 1, byte 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = Write(c.text, 0600);
        // The refusal gives the place only. It must not blame a missing key, nor quote the part of
        // the password in front of the NUL.
        const Matcher<std::string> says = AllOf(HasSubstr("a NUL byte on " + c.where),
                                                Not(HasSubstr("missing")), Not(HasSubstr("abc")));
        EXPECT_THROW_MSG(fax::LoadServiceSettings(file), fax::SettingsError,
                         AllOf(says, HasSubstr(file.string())));
        // The parser refuses the same text by itself, so the rule does not hang on the text coming
        // from a file.
        EXPECT_THROW_MSG(fax::ParseServiceSettings(c.text, "t.ini"), fax::SettingsError, says);
    }
}

TEST_F(SettingsFile, ALinkIsFollowedAndTheAdviceNamesTheFileItself) {
    const auto file = Write(kGood, 0640);
    const auto link = dir_ / "link.ini";
    std::filesystem::create_symlink(file, link);
    // The mode that counts is the target's, so the chmod advice has to name the target, with the
    // link mentioned only as the way there. canonical() is used for the expected path because the
    // temporary folder may itself lie behind a link.
    EXPECT_THROW_MSG(
        fax::LoadServiceSettings(link), fax::SettingsError,
        AllOf(HasSubstr("\"" + link.string() + "\" (a link to \"" +
                        std::filesystem::canonical(file).string() + "\")"),
              HasSubstr("chmod 600 \"" + std::filesystem::canonical(file).string() + "\""),
              Not(HasSubstr("chmod 600 \"" + link.string()))));
    ::chmod(file.c_str(), 0600);
    // The same link loads once its target has the mode 0600.
    EXPECT_EQ(fax::LoadServiceSettings(link).FaxDestination, "01012345678");
}

TEST_F(SettingsFile, AFileOfAnotherUserIsRefusedRootIncluded) {
    const auto file = Write(kGood, 0600);
    // Only root may give a file away. The mode stays 0600, so the owner alone is the reason for
    // the refusal, although root could read the file.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);  // nobody
    } else {
        // Without root, a link to a file root owns stands in for another user's.
        std::filesystem::remove(file);
        // The file had to be removed first, since create_symlink fails on a name that exists. This
        // branch counts on /etc/hostname being there and owned by root.
        std::filesystem::create_symlink("/etc/hostname", file);
    }
    EXPECT_THROW_MSG(fax::LoadServiceSettings(file), fax::SettingsError,
                     AllOf(HasSubstr(file.string()), HasSubstr("belongs to another user"),
                           Not(HasSubstr("s3cr3t"))));
}

TEST(DefaultSettingsPath, PrefersTheEnvironmentThenXdgThenHome) {
    // Each ScopedEnv lasts until its block ends, so the blocks peel the choices off one by one,
    // strongest first. HOME stays set throughout, to show that the others win over it.
    const ScopedEnv home("HOME", "/home/u");
    {
        const ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
        {
            // Taken as the whole path; the two other variables name folders, to which the rest of
            // the path is added.
            const ScopedEnv chosen("FAX_SETTINGS", "/tmp/chosen.ini");
            EXPECT_EQ(fax::DefaultSettingsPath(), "/tmp/chosen.ini");
        }
        // Unset on purpose: a value in the environment of whoever runs the tests would win
        // otherwise.
        const ScopedEnv unset("FAX_SETTINGS", std::nullopt);
        EXPECT_EQ(fax::DefaultSettingsPath(), "/xdg/faxclient/settings.ini");
    }
    const ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
    const ScopedEnv unsetChosen("FAX_SETTINGS", std::nullopt);
    EXPECT_EQ(fax::DefaultSettingsPath(), "/home/u/.config/faxclient/settings.ini");
}

TEST(SecureWipe, ZeroesTheWholeCapacityAndEmpties) {
    std::string secret(100, 'x');
    // resize() lowers the size but leaves the buffer alone, so about 90 old x bytes lie behind the
    // ten that still count. A wipe that stopped at size() would leave them.
    secret.resize(10);  // the old bytes past size() are still in the buffer
    const char* data = secret.data();
    const std::size_t capacity = secret.capacity();
    fax::SecureWipe(secret);
    EXPECT_TRUE(secret.empty());
    // The buffer must be the same one, or the loop would read memory the string no longer owns and
    // prove nothing about the old bytes.
    EXPECT_EQ(secret.data(), data);
    for (std::size_t i = 0; i < capacity; ++i) {
        ASSERT_EQ(data[i], '\0') << i;
    }
}

TEST(ServiceSettings, ClearWipesTheCredentials) {
    fax::ServiceSettings s = fax::ParseServiceSettings(kGood, "t");
    // The address and the length are taken before Clear(), as size() is 0 afterwards. Reading
    // through the old pointer relies on Clear() keeping the buffer, as SecureWipe does.
    const char* password = s.AccountPassword.Reveal().data();
    const std::size_t length = s.AccountPassword.size();
    s.Clear();
    EXPECT_TRUE(s.AccountPassword.empty());
    EXPECT_TRUE(s.AccountSerial.empty());
    EXPECT_EQ(std::string(password, length), std::string(length, '\0'));
}

}  // namespace

namespace {

// Each field as its description says, through the loader: a good value loads
// into its member and reads back, a bad one is refused at its key (echoed
// unless secret), and an absent one is missing unless optional.
TEST(SettingsFields, EachFieldLoadsChecksAndReadsBackAsDescribed) {
    struct Sample {
        std::string_view key;
        const char* good;
        const char* bad;  // nullptr: the field takes any value
    };
    // The rows follow the order of fax::SettingsFields(), because the loop pairs them by index; a
    // field added there needs its row here at the same place. The bad values differ by field: 0 is
    // refused for MaxDocumentMiB but is the good value for DuplicateWindowHours.
    const Sample samples[] = {
        {"AccountSerial", "SDK-BBX-010-18057", "SDK-010"},
        {"AccountPassword", "s3cr3t-Pa55", nullptr},
        {"ServiceHost", "gateway.example.com", "http://gateway.example.com"},
        {"ServiceNamespace", "http://tempuri.org/", "http://tempuri.org"},
        {"FaxDestination", "01012345678", "0101-2345"},
        {"MaxDocumentMiB", "12", "0"},
        {"DuplicateWindowHours", "0", "8761"},
    };
    const auto fields = fax::SettingsFields();
    ASSERT_EQ(fields.size(), std::size(samples));
    // Builds a full settings text from the good values, with the one key given the value passed
    // in. A null value leaves that key's line out, and an empty key matches no row, so all lines
    // stay good.
    const auto ini = [&](std::string_view key, const char* value) {
        std::string text = "[ServiceSettings]\n";
        for (const Sample& sample : samples) {
            const char* given = sample.key == key ? value : sample.good;
            if (given != nullptr) {
                text += std::string(sample.key) + "=" + given + "\n";
            }
        }
        return text;
    };
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const fax::SettingsField& field = fields[i];
        const Sample& sample = samples[i];
        SCOPED_TRACE(sample.key);
        ASSERT_EQ(field.key, sample.key);
        // Compares addresses: the lookup must return the entry of this very table, not one that
        // merely looks like it.
        ASSERT_EQ(fax::FindSettingsField(field.key), &field);
        EXPECT_EQ(field.check == nullptr, sample.bad == nullptr);

        const fax::ServiceSettings loaded =
            fax::ParseServiceSettings(ini(field.key, sample.good), "t");
        // The value reads back as it is written in the file: "12" for MaxDocumentMiB, not the
        // number of bytes it stands for.
        EXPECT_EQ(field.value(loaded).Reveal(), sample.good);

        if (sample.bad != nullptr) {
            try {
                (void)fax::ParseServiceSettings(ini(field.key, sample.bad), "t");
                ADD_FAILURE() << "a bad value loaded";
            } catch (const fax::SettingsError& error) {
                // All the other lines are good, so one bad value must lead to exactly one problem.
                ASSERT_EQ(error.Problems().size(), 1U);
                const fax::SettingsProblem* problem = error.ProblemWith(field.key);
                ASSERT_NE(problem, nullptr);
                EXPECT_EQ(problem->kind, fax::SettingsProblemKind::BadValue);
                EXPECT_EQ(problem->given,
                          field.secret ? std::nullopt : std::optional<std::string>(sample.bad));
            }
        }

        const std::string absent = ini(field.key, nullptr);
        if (field.optional) {
            // An absent optional key reads back as empty text and not as the default that applies.
            EXPECT_TRUE(field.value(fax::ParseServiceSettings(absent, "t")).empty());
        } else {
            try {
                (void)fax::ParseServiceSettings(absent, "t");
                ADD_FAILURE() << "loaded without a required key";
            } catch (const fax::SettingsError& error) {
                ASSERT_NE(error.ProblemWith(field.key), nullptr);
                EXPECT_EQ(error.ProblemWith(field.key)->kind, fax::SettingsProblemKind::Missing);
            }
        }
        // A secret may be kept elsewhere: the file loads without it.
        if (field.secret) {
            // The caller has to ask for this with FileOrElsewhere; the plain call above treats an
            // absent required key as missing.
            EXPECT_TRUE(
                field
                    .value(fax::ParseServiceSettings(absent, "t", fax::PasswordIn::FileOrElsewhere))
                    .empty());
        }
        // An unknown key is answered with every key the table knows.
        const fax::SettingsEntries entries =
            fax::ReadSettingsEntries(ini("", nullptr) + "Colour=red\n");
        ASSERT_EQ(entries.problems.size(), 1U);
        EXPECT_THAT(entries.problems[0].fix, HasSubstr(std::string(field.key)));
    }
}

}  // namespace
