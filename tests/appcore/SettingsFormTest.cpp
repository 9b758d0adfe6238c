// The settings dialog's model on a real folder: what it shows before and as
// the user types, what it writes, and what it says when it cannot.

#include <gtest/gtest.h>

#include <array>

#include "FormSupport.h"
#include "TempDir.h"
#include "appcore/SettingsFile.h"
#include "appcore/SettingsForm.h"
#include "appcore/WindowText.h"
#include "keyring/PasswordStore.h"

namespace {

using appcoretest::LoadError;
using appcoretest::ProblemOfKind;
using appcoretest::WriteSettings;

// Positions in the settings table, which the form uses as row numbers; the order test further down
// compares that table with the core's.
constexpr std::size_t kSerialRow = 0;
constexpr std::size_t kDestinationRow = 4;
// Looked up by key, so it follows the table if rows are added before it.
const std::size_t kLimitRow = app::SettingsRow("MaxDocumentMiB");

// Each test gets its own folder, so no settings file is carried over from one test to the next.
class SettingsForm : public ::testing::Test {
  protected:
    testsupport::TempDir dir_;
    const keyring::PasswordStore store_{std::chrono::seconds(2)};

    std::filesystem::path File() const { return dir_.Path() / "faxclient" / "settings.ini"; }
};

// Covers two separate questions: whether the values would pass, which is no from the start, and
// whether a row complains, which waits until the user has typed in it.
TEST_F(SettingsForm, AFirstRunShowsHintsUntilAFieldIsTypedIn) {
    // Nothing has been written, so the load fails for lack of a file, and that is what makes this
    // a first run.
    const app::SettingsFormStart start = app::StartFromError(File(), LoadError(File()));
    ASSERT_TRUE(start.firstRun);
    app::SettingsForm form(File(), store_, start);
    EXPECT_EQ(form.Title(), "传真设置");
    EXPECT_EQ(form.Intro(),
              "首次运行：请填写传真服务的账号设置。按“确定”后保存到：\n" + fax::Utf8Of(File()));
    EXPECT_EQ(form.GeneralProblems(), "");
    EXPECT_FALSE(form.OfferMakePrivate());
    for (std::size_t row = 0; row < app::SettingsFields().size(); ++row) {
        SCOPED_TRACE(app::SettingsFields()[row].key);
        EXPECT_EQ(form.InitialValue(row), "");
        EXPECT_FALSE(form.RowNote(row).bad);
        EXPECT_EQ(form.RowNote(row).text, app::SettingsFields()[row].hint);
    }
    EXPECT_FALSE(form.AllValid());  // empty fields still fail their checks

    // The last argument tells typing from filling in. The same bad value is set twice, and only
    // the typed one turns the hint into a complaint.
    form.SetValue(kSerialRow, "ABC", false);  // filled in, not typed: still quiet
    EXPECT_FALSE(form.RowNote(kSerialRow).bad);
    form.SetValue(kSerialRow, "ABC", true);
    // The expected note is built from the core's own check, so the form must pass on that problem
    // and not word one of its own.
    const fax::SettingsCheck check = fax::CheckAccountSerial("ABC");
    ASSERT_FALSE(check);
    EXPECT_EQ(form.RowNote(kSerialRow).text, app::SettingsProblemUtf8(check.error()));
    EXPECT_TRUE(form.RowNote(kSerialRow).bad);
    EXPECT_TRUE(form.RowMarked(kSerialRow));
    EXPECT_FALSE(form.RowNote(kDestinationRow).bad);  // untouched rows stay quiet
    EXPECT_FALSE(form.RestartNeeded());
}

TEST_F(SettingsForm, SaveMakesTheFolderAndWritesAFileTheLoaderReadsBack) {
    app::SettingsForm form(File(), store_, app::StartFromError(File(), LoadError(File())));
    // Keeps the password in the file whatever vault the machine has, so the result is the same
    // everywhere and no real keyring is written to.
    form.SetUseKeyring(false);
    // In the order of the form's rows. The password holds a semicolon and a blank to show that
    // both survive being written and read back.
    const char* values[] = {"ABC-DEF-123-12345",
                            "pa;ss word",
                            "gateway.example.com",
                            "http://tempuri.org/",
                            "01012345678",
                            "3",
                            "0"};
    for (std::size_t row = 0; row < app::SettingsFields().size(); ++row) {
        form.SetValue(row, values[row], true);
        EXPECT_FALSE(form.RowNote(row).bad) << app::SettingsFields()[row].key;
    }
    ASSERT_TRUE(form.AllValid());
    ASSERT_TRUE(form.Save()) << form.GeneralProblems();
    EXPECT_EQ(form.PasswordKeptIn(), keyring::PasswordPlace::File);

    const fax::ServiceSettings loaded = fax::LoadServiceSettings(File());
    EXPECT_EQ(loaded.AccountSerial, std::string_view("ABC-DEF-123-12345"));
    EXPECT_EQ(loaded.AccountPassword, std::string_view("pa;ss word"));
    EXPECT_EQ(loaded.ServiceHost, "gateway.example.com");
    EXPECT_EQ(loaded.ServiceNamespace, "http://tempuri.org/");
    EXPECT_EQ(loaded.FaxDestination, "01012345678");
    // The field is typed in MiB and loaded in bytes: 3 becomes 3,145,728.
    EXPECT_EQ(loaded.MaxDocumentBytes, 3u * 1024 * 1024);
    EXPECT_EQ(loaded.DuplicateWindowHours, 0);  // the guard off, as typed
    // The values held by the form must agree with what the loader gets from the file.
    const fax::ServiceSettings entered = form.Values();
    EXPECT_EQ(entered.AccountPassword, loaded.AccountPassword);
    EXPECT_EQ(entered.MaxDocumentBytes, loaded.MaxDocumentBytes);
}

// The note belongs to the value the file had and not to the row's history. Typing that value again
// keeps the note, another value clears it, and going back to the first brings it back.
TEST_F(SettingsForm, TheLoadersProblemWithAValueStaysUntilTheValueIsChanged) {
    // Both destinations pass the value check; the loader refuses the repeat.
    std::filesystem::create_directories(File().parent_path());
    // The appended lines give the destination a second time and add a key the program does not
    // know, so one load reports two problems of different kinds.
    WriteSettings(File(), appcoretest::kGoodFile + "FaxDestination=02099999999\nColour=blue\n");
    const fax::SettingsError error = LoadError(File());
    const std::optional<fax::SettingsProblem> repeated =
        ProblemOfKind(error, fax::SettingsProblemKind::Repeated);
    const std::optional<fax::SettingsProblem> unknown =
        ProblemOfKind(error, fax::SettingsProblemKind::UnknownKey);
    // Both are dereferenced below, so the test must stop here if either is absent.
    ASSERT_TRUE(repeated && unknown);

    app::SettingsForm form(File(), store_, app::StartFromError(File(), error));
    EXPECT_EQ(form.Intro(), "设置文件：" + fax::Utf8Of(File()));
    EXPECT_EQ(form.InitialValue(kDestinationRow), "01012345678");  // the first one counts
    EXPECT_EQ(form.InitialValue(app::kPasswordRow), "secret");
    // The unknown key concerns no field: above them.
    EXPECT_EQ(form.GeneralProblems(), app::SettingsProblemUtf8(*unknown));
    // A problem that names a field goes to that field's row, while one that fits no row goes into
    // the general text.
    const app::FormNote loaded{app::SettingsProblemUtf8(*repeated), true};
    EXPECT_EQ(form.RowNote(kDestinationRow).text, loaded.text);
    EXPECT_TRUE(form.RowNote(kDestinationRow).bad);
    EXPECT_TRUE(form.AllValid());  // each value passes: OK writes the file anew

    form.SetValue(kDestinationRow, "01012345678", true);  // the same value
    EXPECT_EQ(form.RowNote(kDestinationRow).text, loaded.text);
    form.SetValue(kDestinationRow, "02012345678", true);
    EXPECT_FALSE(form.RowNote(kDestinationRow).bad);
    form.SetValue(kDestinationRow, "01012345678", true);  // back again: the loader's word
    EXPECT_TRUE(form.RowNote(kDestinationRow).bad);

    form.SetUseKeyring(false);
    ASSERT_TRUE(form.Save()) << form.GeneralProblems();
    // Save writes the destination once, so the loader no longer finds a repeat and accepts the
    // file.
    EXPECT_EQ(fax::LoadServiceSettings(File()).FaxDestination, "01012345678");
}

// The key's name comes from the file and is quoted in the message, so its control characters must
// not take effect there. ESC and U+202E each become U+FFFD, and the printable characters around
// them stay.
TEST_F(SettingsForm, AnUnknownKeyIsShownWithoutItsEscapesAndOverrides) {
    // ESC [ 31 m would colour a terminal; U+202E would show "LIVE" as "EVIL".
    std::filesystem::create_directories(File().parent_path());
    WriteSettings(File(), appcoretest::kGoodFile + "Co\x1b[31mlour\xe2\x80\xaeLIVE=blue\n");
    app::SettingsForm form(File(), store_, app::StartFromError(File(), LoadError(File())));
    EXPECT_EQ(form.GeneralProblems(),
              "设置文件中有本程序不认识的一项“Co\xef\xbf\xbd[31mlour\xef\xbf\xbdLIVE”；"
              "按“确定”保存后它会改为注释保留。");
}

TEST_F(SettingsForm, TheLimitIsShownAsTheFileHasIt) {
    // Each extra text makes the loader refuse the file, as the form is built from a load error. In
    // the first and last cases the serial is at fault, so the limit's row must stay quiet; in the
    // second it is the limit itself, and the refused 0 is still shown for the user to correct.
    const struct {
        const char* name;
        std::string extra;
        const char* shown;
        bool bad;
    } cases[] = {
        {"valid limit, file refused for the serial", "MaxDocumentMiB=12\nAccountSerial=x\n", "12",
         false},
        {"refused limit", "MaxDocumentMiB=0\n", "0", true},
        {"no limit", "AccountSerial=x\n", "", false},
    };
    std::filesystem::create_directories(File().parent_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the file of the previous case, so the problems do not add up.
        WriteSettings(File(), appcoretest::kGoodFile + c.extra);
        app::SettingsForm form(File(), store_, app::StartFromError(File(), LoadError(File())));
        EXPECT_EQ(form.InitialValue(kLimitRow), c.shown);
        EXPECT_EQ(form.RowNote(kLimitRow).bad, c.bad);
    }
}

TEST_F(SettingsForm, ASaveThatCannotWriteSaysWhyAndKeepsTheValues) {
    // A plain file under the folder's name stops the folder from being made. Unlike a folder
    // without write permission, this also holds for a privileged user.
    WriteSettings(dir_.Path() / "faxclient", "a file where the folder should be");
    app::SettingsForm form(File(), store_, app::StartFromError(File(), LoadError(File())));
    form.SetUseKeyring(false);
    appcoretest::TypeAll(form, {"ABC-DEF-123-12345", "secret", "gateway.example.com",
                                "http://tempuri.org/", "01012345678", ""});
    ASSERT_TRUE(form.AllValid());
    EXPECT_FALSE(form.Save());
    // Only the start of the message is fixed; the reason after it depends on the system, but it
    // has to name the file.
    EXPECT_EQ(form.GeneralProblems().rfind("无法保存设置：", 0), 0u) << form.GeneralProblems();
    EXPECT_NE(form.GeneralProblems().find(fax::Utf8Of(File())), std::string::npos);
    // A failed save must not cost the user what was typed.
    EXPECT_EQ(form.Values().FaxDestination, "01012345678");
}

// Restart is decided by comparing the form with the running settings, not by whether a row was
// touched: putting the old namespace back withdraws the need.
TEST_F(SettingsForm, TheRunningProgramNeedsARestartOnlyForAnotherNamespace) {
    std::filesystem::create_directories(File().parent_path());
    WriteSettings(File(), appcoretest::kGoodFile);
    const fax::ServiceSettings current = fax::LoadServiceSettings(File());
    // This start comes from settings that loaded well, so unlike the other forms here it carries
    // no problems to show.
    const app::SettingsFormStart start = app::StartFromRunning(File(), current);
    EXPECT_TRUE(start.running);
    EXPECT_EQ(start.place, keyring::PasswordPlace::File);
    app::SettingsForm form(File(), store_, start);
    EXPECT_EQ(form.GeneralProblems(), "");
    for (std::size_t row = 0; row < app::SettingsFields().size(); ++row) {
        EXPECT_FALSE(form.RowNote(row).bad) << app::SettingsFields()[row].key;
    }
    EXPECT_FALSE(form.RestartNeeded());
    form.SetValue(kDestinationRow, "02012345678", true);
    EXPECT_FALSE(form.RestartNeeded());
    form.SetValue(app::kNamespaceRow, "http://example.org/fax/", true);
    EXPECT_TRUE(form.RestartNeeded());
    form.SetValue(app::kNamespaceRow, "http://tempuri.org/", true);
    EXPECT_FALSE(form.RestartNeeded());
}

// The words table has one row per field of the core's table, in its order
// (the form fills and reads its rows by that order), and words for each.
TEST(SettingsFields, OneRowOfWordsPerFieldOfTheCore) {
    const auto core = fax::SettingsFields();
    // Must stop the test on a mismatch, because the loop uses one index for both tables.
    ASSERT_EQ(app::SettingsFields().size(), core.size());
    for (std::size_t row = 0; row < core.size(); ++row) {
        const app::SettingsField& words = app::SettingsFields()[row];
        SCOPED_TRACE(core[row].key);
        EXPECT_EQ(words.key, core[row].key);
        // The lookup by key has to lead back to the same row.
        EXPECT_EQ(app::SettingsRow(core[row].key), row);
        EXPECT_FALSE(words.label.empty());
        // A rule to say what is wrong wherever the core can find it wrong.
        EXPECT_EQ(words.rule.empty(), core[row].check == nullptr);
        // The password has no placeholder: nothing to copy by mistake.
        EXPECT_EQ(words.example.empty(), core[row].secret);
    }
    // An unknown key gives the table's size, one past the last row, so a caller has to compare the
    // result with the size before using it as an index.
    EXPECT_EQ(app::SettingsRow("Colour"), app::SettingsFields().size());
    EXPECT_EQ(app::SettingsFields()[app::kPasswordRow].key, "AccountPassword");
    EXPECT_EQ(app::SettingsFields()[app::kNamespaceRow].key, "ServiceNamespace");
    // The advanced heading stands over the optional keys, which come last.
    EXPECT_EQ(app::FirstAdvancedRow(), kLimitRow);
    // Every row from the first advanced one on must be optional and none before it, or the heading
    // would stand over the wrong fields.
    for (std::size_t row = 0; row < core.size(); ++row) {
        EXPECT_EQ(core[row].optional, row >= app::FirstAdvancedRow()) << core[row].key;
    }
}

TEST(VaultWords, TheVaultIsCalledByTheNameItHasOnThisSystem) {
    // The Credential Manager is no desktop keyring: a Windows user must be
    // able to find it by the name the window gives it.
    const bool windows = keyring::SystemVault() == keyring::Vault::CredentialManager;
    // The expected name follows the vault the store reports for this system, so the same test
    // holds on each platform.
    const std::string name = windows ? "Windows 凭据管理器" : "桌面密钥环";
    // A password value that was refused; its message is expected to name the vault as well.
    const fax::SettingsProblem unfit{
        "AccountPassword", "unfit", {}, std::nullopt, fax::SettingsProblemKind::BadValue};
    const std::string texts[] = {
        app::UseKeyringUtf8(),
        app::KeyringProblemUtf8(keyring::AnswerOf(keyring::Kind::NotFound)),
        app::KeyringProblemUtf8(keyring::AnswerOf(keyring::Kind::Other)),
        app::SettingsProblemUtf8(unfit),
    };
    for (const std::string& text : texts) {
        EXPECT_NE(text.find(name), std::string::npos) << text;
        // On Windows the word for a keyring must be wholly absent, not merely accompanied by the
        // right name.
        if (windows) {
            EXPECT_EQ(text.find("密钥环"), std::string::npos) << text;
        }
    }
}

}  // namespace

namespace {

// A rewrite keeps the file's line endings; a new file takes the system's
// (CRLF on Windows) and names the system's vault. The loader reads each.
TEST(SettingsIni, LinesEndAsTheFileDoesOrAsTheSystemWrites) {
    // Only the fields the test needs are set; the others keep their defaults.
    fax::ServiceSettings values;
    values.AccountSerial = fax::Secret(std::string_view("SDK-BBX-010-18057"));
    values.AccountPassword = fax::Secret(std::string_view("pw"));
    values.ServiceHost = "gateway.example.com";
    values.ServiceNamespace = "http://tempuri.org/";
    values.FaxDestination = "01012345678";
    struct Case {
        const char* name;
        std::string existing;
        std::string_view eol;
    };
    // The two existing files end without a line break and hold an old destination, a comment and
    // another section. The expected ending comes from the file itself, so an LF file keeps LF on
    // Windows too. With no existing text the system's ending applies.
    const Case cases[] = {
        {"new file", "", fax::SettingsLineEnd()},
        {"LF file", "; mine\n[ServiceSettings]\nFaxDestination=1\n[Other]\nx=1", "\n"},
        {"CRLF file", "; mine\r\n[ServiceSettings]\r\nFaxDestination=1\r\n[Other]\r\nx=1", "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied into a string because the revealed text belongs to a temporary that is gone after
        // this statement.
        const std::string text(app::SettingsIni(values, false, c.existing).Reveal());
        std::size_t lines = 0;
        for (std::size_t at = text.find('\n'); at != std::string::npos;
             at = text.find('\n', at + 1)) {
            ++lines;
            // Takes as many characters as the ending has, counted back from the line feed. With
            // CRLF and a line feed at 20, that is the pair at 19 and 20, so a bare line feed
            // fails.
            EXPECT_EQ(text.substr(at + 1 - c.eol.size(), c.eol.size()), c.eol) << "line " << lines;
        }
        // Without a minimum the loop above would also pass on a text with no line breaks at all.
        EXPECT_GE(lines, 5U);
        // The last line must be closed as well, even where the existing file left it open.
        EXPECT_TRUE(text.ends_with(c.eol));
        const fax::ServiceSettings loaded =
            fax::ParseServiceSettings(text, "t", fax::PasswordIn::FileOrElsewhere);
        // The old destination in the existing files is 1, so reading the new one shows that the
        // value was replaced.
        EXPECT_EQ(loaded.FaxDestination, "01012345678");
        EXPECT_EQ(loaded.ServiceHost, "gateway.example.com");
    }
    // Leaving out the existing text is how a new file is asked for; its text has to name the vault
    // of this system.
    const std::string fresh(app::SettingsIni(values, false).Reveal());
    EXPECT_NE(fresh.find(keyring::SystemVault() == keyring::Vault::CredentialManager
                             ? "Windows Credential Manager"
                             : "desktop keyring"),
              std::string::npos);
}

}  // namespace
