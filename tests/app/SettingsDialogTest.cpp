// The settings dialog with real widgets, with no keyring reachable (the test
// environment points D-Bus nowhere): the checks as the user types, the file
// written on OK, nothing on Cancel, an unusable file opened filled in, and
// the window's ways to open it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppTestSupport.h"
#include "LoopbackServer.h"
#include "TempDir.h"
#include "app/SettingsDialog.h"
#include "app/Unit1.h"
#include "appcore/SettingsFile.h"
#include "appcore/WindowText.h"
#include "fax/ReplyText.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Drives the settings dialog with simulated typing and clicks, then checks its widgets, the file
// on disk and what the loader reads back. The fixture gives a test a fresh temporary folder and a
// settings path in it, and a dialog opens on that path from one of three starts: an empty first
// run, the loader's error about an existing file, or the values of a running program. The
// rewriting of existing text is also checked as plain text in and text out, without a dialog. The
// last two tests leave the fixture: one joins the main window to recorded dialogs and a loopback
// server, the other starts the real program on a private display.
constexpr const char* kPassword = "p#a ss=w;rd";

// Reads in binary so that CRLF and other bytes compare exactly. A file that cannot be opened gives
// an empty string and no failure here, so it shows up as a mismatch in the caller's comparison.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky bits,
// so the result compares directly with 0600 or 0700. If stat fails, the test is marked failed and
// the zeroed info gives 0.
unsigned Mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The unnamed stream is destroyed at the end of its statement, so the text is on disk before the
// mode changes. The mode is set explicitly because a new file's mode depends on the umask: 0620
// would lose its group write bit under a umask of 022.
void WriteFile(const fs::path& file, const std::string& text, unsigned mode) {
    std::ofstream(file, std::ios::binary) << text;
    fs::permissions(file, static_cast<fs::perms>(mode));
}

// What the loader says about the file; nothing when it loads.
std::optional<fax::SettingsError> LoadError(const fs::path& file) {
    // Only a SettingsError becomes a value. Another exception passes through and fails the test
    // that called.
    try {
        fax::LoadServiceSettings(file);
    } catch (const fax::SettingsError& thrown) {
        // Returns a copy, so the error outlives the handler and can be handed to StartFromError
        // later.
        return thrown;
    }
    return std::nullopt;
}

// Each test gets its own instance, and with it an empty folder. The dialogs are locals of the test
// bodies, so they are gone before store_ and dir_ are destroyed.
class SettingsDialogTest : public ::testing::Test {
  protected:
    // Must stay declared before file_, whose initializer reads this folder's path. The folder and
    // its content are deleted when the fixture is destroyed.
    QTemporaryDir dir_;
    // Two folders that do not exist yet, as on a first run.
    fs::path file_ = fs::path(dir_.path().toStdString()) / "config" / "faxclient" / "settings.ini";
    keyring::PasswordStore store_{2s};

    // Waits until the window is really on screen, because the tests ask for visibility and
    // geometry, which mean little before that. The check is an EXPECT, since an ASSERT cannot be
    // used in a function that returns a value.
    std::unique_ptr<app::SettingsDialog> Open(app::SettingsFormStart start) {
        auto dialog = std::make_unique<app::SettingsDialog>(file_, store_, std::move(start));
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    // Sets nothing but the flag, so the form has no values to show.
    static app::SettingsFormStart FirstRun() {
        app::SettingsFormStart start;
        start.firstRun = true;
        return start;
    }
    // Types key by key, so the dialog's checks run on each intermediate text as they do for a
    // user. Selecting all first lets one Backspace clear the old text; without it the new text
    // would be added to the old. An empty text just clears the field.
    static void Fill(app::SettingsDialog& dialog, std::string_view key, const QString& text) {
        QLineEdit* edit = dialog.Edit(key);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // Leaves MaxDocumentMiB alone, so a test that needs it must fill it itself. The tests that
    // press OK compare the file with these literals, so a change here must be made there too.
    static void FillGood(app::SettingsDialog& dialog) {
        Fill(dialog, "AccountSerial", "ABC-DEF-123-12345");
        // This password has #, =, ; and an inner space, characters that could end or split a value
        // in an ini file. Its semicolon follows a letter, not a space, so it can be kept in the
        // file; "pass ;word" further down is refused.
        Fill(dialog, "AccountPassword", kPassword);
        Fill(dialog, "ServiceHost", "127.0.0.1");
        Fill(dialog, "ServiceNamespace", "http://tempuri.org/");
        Fill(dialog, "FaxDestination", "01234567890");
    }
};

// A field is marked by a style sheet on its edit, so an empty style sheet means no mark. OK is
// disabled all the same: an untouched form is incomplete, but it does not greet the user with
// complaints.
TEST_F(SettingsDialogTest, AnEmptyStartShowsEachFieldWithItsExampleAndNoMarks) {
    const auto dialog = Open(FirstRun());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("传真设置"));
    // The password row has no example. Its null QString compares equal to the label's empty text.
    const std::pair<const char*, QString> hints[] = {
        {"AccountSerial", QStringLiteral("例如：ABC-DEF-123-12345")},
        {"AccountPassword", QString()},
        {"ServiceHost", QStringLiteral("例如：gateway.example.com")},
        {"ServiceNamespace", QStringLiteral("例如：http://tempuri.org/")},
        {"FaxDestination", QStringLiteral("例如：01012345678")},
    };
    for (const auto& [key, hint] : hints) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(dialog->Edit(key)->text().isEmpty());
        EXPECT_EQ(dialog->Note(key)->text(), hint);
        EXPECT_TRUE(dialog->Edit(key)->styleSheet().isEmpty());
    }
    EXPECT_FALSE(dialog->OkButton()->isEnabled());
    EXPECT_TRUE(dialog->CancelButton()->isEnabled());
    EXPECT_FALSE(dialog->FileProblems()->isVisible());
    EXPECT_FALSE(dialog->MakePrivateButton()->isVisible());
    EXPECT_FALSE(dialog->RestartNote()->isVisible());

    // The password is masked until the user asks to see it.
    QLineEdit* password = dialog->Edit("AccountPassword");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // Clicks near the top left corner instead of the widget's centre, which is the default. A
    // check box stretched wider than its label does not react over the empty part, where the
    // centre could fall.
    QTest::mouseClick(dialog->ShowPassword(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(dialog->ShowPassword(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    // No keyring answers here: the dialog says where the password goes.
    EXPECT_FALSE(dialog->UseKeyring()->isVisible());
    EXPECT_EQ(
        dialog->StoreNote()->text(),
        QStringLiteral("未找到桌面密钥环（Secret Service），按“确定”后密码将保存在设置文件中，"
                       "该文件只有您本人可以读写。"));
}

// Each case takes a new dialog from all good to one bad value and back. Starting from a valid form
// means that a disabled OK or a mark can only come from the value under test.
TEST_F(SettingsDialogTest, EachBadValueIsMarkedInChineseAtItsFieldAndNoFieldMoves) {
    struct Case {
        const char* key;
        QString typed;
        const char* message;
    };
    // The numeric cases sit just outside the limits: 183 letters are one byte over the 182 named
    // in the message, and 0 and 65537 are the neighbours of the range 1 to 65536. An empty text
    // and a wrong text in the same field must give different messages.
    const Case cases[] = {
        {"AccountSerial", "ABC-DEF-123",
         "“账号序列号”应为三个字母-三个字母-三个数字-五个数字，例如 ABC-DEF-123-12345。"},
        {"AccountSerial", "", "请填写“账号序列号”。"},
        {"AccountPassword", "", "请填写“密码”。"},
        {"AccountPassword", "pass ;word",
         "此密码无法写入设置文件（含换行、首尾空格或“ ;”，或长于 182 "
         "字节）；请改存到桌面密钥环，或换一个密码。"},
        {"AccountPassword", " pass",
         "此密码无法写入设置文件（含换行、首尾空格或“ ;”，或长于 182 "
         "字节）；请改存到桌面密钥环，或换一个密码。"},
        {"AccountPassword", QString(183, 'p'),
         "此密码无法写入设置文件（含换行、首尾空格或“ ;”，或长于 182 "
         "字节）；请改存到桌面密钥环，或换一个密码。"},
        {"ServiceHost", "http://gw.example.com",
         "“服务主机”只填主机名或 IP 地址（例如 gateway.example.com），不带 "
         "http://、端口、路径或空格。"},
        {"ServiceHost", "gw.example.com:8060",
         "“服务主机”只填主机名或 IP 地址（例如 gateway.example.com），不带 "
         "http://、端口、路径或空格。"},
        {"ServiceNamespace", "http://tempuri.org",
         "“服务命名空间”应为以“/”结尾的网址（例如 http://tempuri.org/），不含空格、引号或 < >。"},
        {"FaxDestination", "010-1234",
         "“目标传真号码”应只含数字（最多 32 位），例如 01012345678。"},
        {"MaxDocumentMiB", "0", "“最大文件大小（MiB）”应为 1 到 65536 之间的整数。"},
        {"MaxDocumentMiB", "65537", "“最大文件大小（MiB）”应为 1 到 65536 之间的整数。"},
    };
    for (const Case& c : cases) {
        // The inner parentheses make a std::string first. Without them the expression would start
        // by adding two character pointers, which does not compile.
        SCOPED_TRACE(c.key + (": " + c.typed.toStdString()));
        const auto dialog = Open(FirstRun());
        FillGood(*dialog);
        ASSERT_TRUE(dialog->OkButton()->isEnabled());
        // Takes the positions anew at each call, in the order of SettingsFields, so two results
        // compare field by field.
        const auto places = [&dialog] {
            std::vector<QRect> found;
            for (const app::SettingsField& field : app::SettingsFields()) {
                found.push_back(dialog->Edit(field.key)->geometry());
            }
            return found;
        };
        const std::vector<QRect> before = places();
        ASSERT_EQ(before.size(), app::SettingsFields().size());
        Fill(*dialog, c.key, c.typed);
        // Layout changes are carried out by posted events. Without this call a field that is about
        // to move would still report its old place and the comparison below would prove nothing.
        QApplication::processEvents();
        EXPECT_EQ(dialog->Note(c.key)->text(), QString::fromUtf8(c.message));
        EXPECT_FALSE(dialog->Edit(c.key)->styleSheet().isEmpty());
        EXPECT_FALSE(dialog->OkButton()->isEnabled());
        for (const app::SettingsField& field : app::SettingsFields()) {
            if (field.key != c.key) {
                EXPECT_TRUE(dialog->Edit(field.key)->styleSheet().isEmpty()) << field.key;
            }
        }
        // The message is shown whole in the room kept for it: no field moved.
        const QLabel* note = dialog->Note(c.key);
        // heightForWidth gives the height the wrapped message needs at the label's present width.
        // If it were larger than the label's height, the end of the message would be cut off.
        EXPECT_LE(note->heightForWidth(note->width()), note->height());
        EXPECT_EQ(places(), before);
        // And it goes again without moving them.
        Fill(*dialog, c.key, "");
        // For MaxDocumentMiB this types nothing new, so the blank left by the line above is what
        // makes OK available again: an empty size limit is accepted, while the other five fields
        // need a value.
        FillGood(*dialog);
        QApplication::processEvents();
        EXPECT_TRUE(dialog->OkButton()->isEnabled());
        EXPECT_EQ(places(), before);
    }
}

// OK is checked before each step, so the five disabled checks cover zero to four filled fields.
// Only the fifth value may enable it.
TEST_F(SettingsDialogTest, OkIsEnabledOnlyOnceEveryFieldIsValid) {
    const auto dialog = Open(FirstRun());
    const std::pair<const char*, QString> steps[] = {
        {"AccountSerial", "ABC-DEF-123-12345"}, {"AccountPassword", "secret"},
        {"ServiceHost", "gateway.example.com"}, {"ServiceNamespace", "http://tempuri.org/"},
        {"FaxDestination", "01234567890"},
    };
    for (const auto& [key, text] : steps) {
        EXPECT_FALSE(dialog->OkButton()->isEnabled()) << "before " << key;
        Fill(*dialog, key, text);
    }
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
    // The cursor is still at the end of the number, so the key makes it 01234567890a, which is not
    // all digits. The Backspace below removes that one letter and must bring OK back.
    QTest::keyClick(dialog->Edit("FaxDestination"), Qt::Key_A);
    EXPECT_FALSE(dialog->OkButton()->isEnabled());
    QTest::keyClick(dialog->Edit("FaxDestination"), Qt::Key_Backspace);
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
}

// The dialog is shown, not run in a modal loop, so when the simulated click returns, its result is
// set and the file is in place. The checks below need no waiting.
TEST_F(SettingsDialogTest, OkWritesAnOwnerOnlyFileAtomicallyThatTheLoaderReadsBack) {
    const auto dialog = Open(FirstRun());
    FillGood(*dialog);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->PasswordKeptIn(), keyring::PasswordPlace::File);
    // The whole text is compared, so key order and the heading comment count. The password stands
    // there without quotes or escapes, and there is no MaxDocumentMiB line because that field was
    // left alone.
    EXPECT_EQ(ReadAll(file_),
              "; Written by the fax client's settings dialog.\n"
              "[ServiceSettings]\n"
              "AccountSerial=ABC-DEF-123-12345\n"
              "AccountPassword=p#a ss=w;rd\n"
              "ServiceHost=127.0.0.1\n"
              "ServiceNamespace=http://tempuri.org/\n"
              "FaxDestination=01234567890\n");
    EXPECT_EQ(Mode(file_), 0600u);
    // Neither folder existed before the click. Both levels must be closed to others, not just the
    // one that holds the file.
    EXPECT_EQ(Mode(file_.parent_path()), 0700u);
    EXPECT_EQ(Mode(file_.parent_path().parent_path()), 0700u);
    // Only the file itself: the temporary one was renamed, not left behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file_.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"settings.ini"});

    // The loader is the real reader of this file, so this shows that the raw password is not cut
    // at its # or ; and not split at its second equals sign.
    const fax::ServiceSettings loaded = fax::LoadServiceSettings(file_);
    EXPECT_EQ(loaded.AccountSerial, std::string_view("ABC-DEF-123-12345"));
    EXPECT_EQ(loaded.AccountPassword, std::string_view(kPassword));
    EXPECT_EQ(loaded.ServiceHost, "127.0.0.1");
    EXPECT_EQ(loaded.ServiceNamespace, "http://tempuri.org/");
    EXPECT_EQ(loaded.FaxDestination, "01234567890");
    // After OK the dialog's own values agree with the file, so a caller can go on with them
    // without loading it again.
    const fax::ServiceSettings values = dialog->Values();
    EXPECT_EQ(values.AccountPassword, loaded.AccountPassword);
    EXPECT_EQ(values.FaxDestination, loaded.FaxDestination);
}

// Two names for one inode tell the ways of saving apart. Writing in place would change the text
// under both names, while renaming a new file onto settings.ini changes that name alone and leaves
// the other with the former content.
TEST_F(SettingsDialogTest, AnExistingFileIsReplacedWholeNeverRewrittenInPlace) {
    fs::create_directories(file_.parent_path());
    WriteFile(file_, "[ServiceSettings]\nAccountSerial=bad\nMaxDocumentMiB=64\n", 0600);
    const fs::path other = file_.parent_path() / "hard-link";
    fs::create_hard_link(file_, other);  // the old inode keeps the old text

    // The error lists no problems, as it serves here only to start the form from a file that
    // exists. FillGood then replaces the bad serial and supplies the four missing values.
    const auto dialog = Open(app::StartFromError(file_, fax::SettingsError(file_.string(), {})));
    FillGood(*dialog);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);

    EXPECT_EQ(ReadAll(other), "[ServiceSettings]\nAccountSerial=bad\nMaxDocumentMiB=64\n");
    EXPECT_THAT(ReadAll(file_), HasSubstr("AccountSerial=ABC-DEF-123-12345\n"));
    EXPECT_THAT(ReadAll(file_), HasSubstr("\nMaxDocumentMiB=64\n"));  // not in the dialog, kept
    EXPECT_EQ(Mode(file_), 0600u);
}

// Rewriting a file the user already has: the dialog's five keys change,
// everything else in it stays, and the result loads.
TEST(SettingsIni, KeepsWhatTheDialogDoesNotShowAndTheResultLoads) {
    // MaxDocumentBytes is not set here, so a limit other than the default in a result can only
    // come from the existing text.
    fax::ServiceSettings values;
    values.AccountSerial = std::string_view("ABC-DEF-123-12345");
    values.AccountPassword = std::string_view("new-pw");
    values.ServiceHost = "gw.example.com";
    values.ServiceNamespace = "http://tempuri.org/";
    values.FaxDestination = "01234567890";
    // The lines expected when the password is not written. In each case below they stand as one
    // block directly under the section heading, wherever the old keys were.
    const std::string keys =
        "AccountSerial=ABC-DEF-123-12345\nServiceHost=gw.example.com\n"
        "ServiceNamespace=http://tempuri.org/\nFaxDestination=01234567890\n";
    const std::string crlfKeys =
        "AccountSerial=ABC-DEF-123-12345\r\nServiceHost=gw.example.com\r\n"
        "ServiceNamespace=http://tempuri.org/\r\nFaxDestination=01234567890\r\n";
    struct Case {
        const char* name;
        std::string existing;
        std::string written;
        std::uint64_t maxDocumentBytes;
    };
    // In the first case the indented line continues old-pw and goes away with it; left behind, it
    // would join the value above it. The limit of 64 MiB loads as 64 << 20, or 67108864 bytes. In
    // the second case 0 is refused and turned into a comment, 8 is the first usable limit and
    // stands, and the later 9 becomes a comment as a repeat. Its last line had no line end and
    // gains CRLF. In the last case the unfinished comment line is ended before the heading is
    // added.
    const Case cases[] = {
        {"the size limit, comments and another program's section stay",
         "# "
         "mine\n[Other]\nAccountSerial=theirs\n\n[ServiceSettings]\nAccountSerial=OLD-OLD-000-"
         "00000\n"
         "MaxDocumentMiB = 64 ; enough\nAccountPassword=old-pw\n  continued\nServiceHost=old\n"
         "ServiceNamespace=http://old/\nFaxDestination=1\n",
         "# mine\n[Other]\nAccountSerial=theirs\n\n[ServiceSettings]\n" + keys +
             "MaxDocumentMiB = 64 ; enough\n",
         64ULL << 20},
        {"lines the loader refuses are kept as comments; CRLF lines stay CRLF",
         "[ServiceSettings]\r\nFaxNumber=1\r\nMaxDocumentMiB=0\r\nnot a key\r\nMaxDocumentMiB=8\r\n"
         "MaxDocumentMiB=9",
         "[ServiceSettings]\r\n" + crlfKeys +
             "; FaxNumber=1\r\n; MaxDocumentMiB=0\r\n; not a key\r\nMaxDocumentMiB=8\r\n"
             "; MaxDocumentMiB=9\r\n",
         8ULL << 20},
        {"repeated keys and sections give one value each",
         "[ServiceSettings]\nFaxDestination=1\n[ServiceSettings]\nFaxDestination=2\n",
         "[ServiceSettings]\n" + keys + "[ServiceSettings]\n", fax::kDefaultMaxDocumentBytes},
        {"a file without the section gets it at the end", "; only a comment",
         "; only a comment\n[ServiceSettings]\n" + keys, fax::kDefaultMaxDocumentBytes},
    };
    // One folder serves all cases, since each one overwrites the same file.
    const testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With false the password is left out, although values holds one. The old password in the
        // first case must go too, not stay as a comment.
        const fax::Secret text = app::SettingsIni(values, false, c.existing);
        EXPECT_EQ(text.Reveal(), c.written);
        const fs::path file = dir.Path() / "settings.ini";
        WriteFile(file, std::string(text.Reveal()), 0600);
        // The written file has no password, so the loader is told that it may be kept elsewhere.
        // The checks below then find it empty instead of reported as missing.
        const fax::ServiceSettings loaded =
            fax::LoadServiceSettings(file, fax::PasswordIn::FileOrElsewhere);
        EXPECT_EQ(loaded.AccountSerial, values.AccountSerial);
        EXPECT_TRUE(loaded.AccountPassword.empty());
        EXPECT_EQ(loaded.FaxDestination, values.FaxDestination);
        EXPECT_EQ(loaded.MaxDocumentBytes, c.maxDocumentBytes);
    }
    // With the password, it goes with the keys, and an old one is never kept.
    const fax::Secret withPassword = app::SettingsIni(
        values, true, "[ServiceSettings]\nAccountPassword=old-pw\nMaxDocumentMiB=64\n");
    // The fragment spans two lines on purpose: it fixes the place of the password directly after
    // the serial, as in a newly written file.
    EXPECT_THAT(std::string(withPassword.Reveal()),
                HasSubstr("AccountSerial=ABC-DEF-123-12345\nAccountPassword=new-pw\n"));
    EXPECT_THAT(std::string(withPassword.Reveal()), Not(HasSubstr("old-pw")));
    EXPECT_THAT(std::string(withPassword.Reveal()), HasSubstr("MaxDocumentMiB=64\n"));
}

// Looks two levels up from the file, so even an empty folder left by a cancelled dialog would fail
// the test.
TEST_F(SettingsDialogTest, CancelWritesNothing) {
    const auto dialog = Open(FirstRun());
    FillGood(*dialog);
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(fs::exists(file_.parent_path().parent_path()));
}

TEST_F(SettingsDialogTest, AnUnusableFileOpensFilledInWithItsProblemsMarked) {
    fs::create_directories(file_.parent_path());
    WriteFile(file_,
              "[ServiceSettings]\nAccountSerial=ABC-DEF-123-12345\nAccountPassword=old secret\n"
              "ServiceHost=http://gw.example.com\nServiceNamespace=http://tempuri.org/\n"
              "FaxDestination=01234567890\nFaxNumber=1\n",
              0600);
    // The error comes from the loader itself, so the dialog is tested with the problems it really
    // reports. It must be checked before it is dereferenced below.
    const std::optional<fax::SettingsError> error = LoadError(file_);
    ASSERT_TRUE(error.has_value());
    // The start is inspected first because Open takes it over by move; it must not be read after
    // that.
    app::SettingsFormStart start = app::StartFromError(file_, *error);
    EXPECT_FALSE(start.firstRun);
    EXPECT_EQ(start.place, keyring::PasswordPlace::File);
    const auto dialog = Open(std::move(start));

    // Refused values are shown as they stand in the file, the bad host included, so the user can
    // correct one instead of typing it again.
    EXPECT_EQ(dialog->Edit("AccountSerial")->text(), "ABC-DEF-123-12345");
    EXPECT_EQ(dialog->Edit("AccountPassword")->text(), "old secret");
    EXPECT_EQ(dialog->Edit("ServiceHost")->text(), "http://gw.example.com");
    EXPECT_EQ(dialog->Edit("FaxDestination")->text(), "01234567890");
    // The loader's problem, worded for the field.
    EXPECT_EQ(dialog->Note("ServiceHost")->text(),
              QStringLiteral("“服务主机”只填主机名或 IP 地址（例如 gateway.example.com），不带 "
                             "http://、端口、路径或空格。"));
    EXPECT_EQ(dialog->Note("AccountSerial")->text(), QStringLiteral("例如：ABC-DEF-123-12345"));
    EXPECT_TRUE(dialog->FileProblems()->isVisible());
    EXPECT_EQ(
        dialog->FileProblems()->text(),
        QStringLiteral("设置文件中有本程序不认识的一项“FaxNumber”；按“确定”保存后它会改为注释保"
                       "留。"));
    EXPECT_FALSE(dialog->OkButton()->isEnabled());

    // Correcting the host is enough to enable OK. The unknown key does not block it, because
    // saving turns that key into a comment.
    Fill(*dialog, "ServiceHost", "gw.example.com");
    EXPECT_EQ(dialog->Note("ServiceHost")->text(), QStringLiteral("例如：gateway.example.com"));
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
}

TEST_F(SettingsDialogTest, AKeyringThatGaveNoPasswordIsExplainedAtThePasswordInChinese) {
    struct Case {
        keyring::Kind kind;
        const char* says;  // a part of what it says to do
    };
    // Each row holds just a fragment that tells the user what to do, so the rest of the wording
    // can change. Denied and Other lead to the same advice.
    const Case cases[] = {
        {keyring::Kind::NotFound, "请在“密码”一栏输入密码"},
        {keyring::Kind::NoKeyring, "可能还没有创建，或创建时被取消"},
        {keyring::Kind::Locked, "请先解锁它"},
        {keyring::Kind::Dismissed, "在提示出现时解锁密钥环"},
        {keyring::Kind::TimedOut, "没有及时应答"},
        {keyring::Kind::NoCollection, "创建一个后再试"},
        {keyring::Kind::Denied, "请解锁密钥环并允许访问后再试"},
        {keyring::Kind::Other, "请解锁密钥环并允许访问后再试"},
    };
    // The file lacks nothing but the password. It is written once for all cases, because no round
    // presses OK and so none changes it.
    fs::create_directories(file_.parent_path());
    WriteFile(file_,
              "[ServiceSettings]\nAccountSerial=ABC-DEF-123-12345\nServiceHost=127.0.0.1\n"
              "ServiceNamespace=http://tempuri.org/\nFaxDestination=01234567890\n",
              0600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // The vault's technical detail never reaches the window.
        const keyring::Answer answer = keyring::AnswerOf(
            c.kind, "no desktop keyring could be reached: /org/freedesktop/secrets");
        const std::string text = app::KeyringProblemUtf8(answer);
        EXPECT_THAT(text, HasSubstr(c.says));
        EXPECT_THAT(text, Not(HasSubstr("freedesktop")));

        // The error is built by hand and names the password alone. The form takes the other four
        // values from the file, which is why typing the password below is enough to enable OK.
        fax::SettingsError missing(file_.string(), {{"AccountPassword", "", "", std::nullopt,
                                                     fax::SettingsProblemKind::Missing}});
        app::SettingsFormStart start = app::StartFromError(file_, missing);
        // Must be set before the start is moved into the dialog. The form then shows this text as
        // the file's problem, word for word.
        start.keyringProblem = text;
        const auto dialog = Open(std::move(start));
        EXPECT_TRUE(dialog->FileProblems()->isVisible());
        EXPECT_EQ(dialog->FileProblems()->text().toStdString(), text);
        EXPECT_EQ(dialog->Note("AccountPassword")->text(), QStringLiteral("请填写“密码”。"));
        Fill(*dialog, "AccountPassword", kPassword);
        // The password has no example to fall back to, so a valid one leaves its note empty.
        EXPECT_TRUE(dialog->Note("AccountPassword")->text().isEmpty());
        EXPECT_TRUE(dialog->OkButton()->isEnabled());
    }
}

// The text of the file is valid, so its mode is the only reason for the loader to refuse it. The
// five modes add one bit each to 0600: group read, group write, others write, group execute and
// others execute.
TEST_F(SettingsDialogTest, AFileGroupOrOthersMayAccessIsOfferedMakeItPrivateNeverChangedSilently) {
    fs::create_directories(file_.parent_path());
    const std::string text =
        "[ServiceSettings]\nAccountSerial=ABC-DEF-123-12345\nAccountPassword=secret\n"
        "ServiceHost=127.0.0.1\nServiceNamespace=http://tempuri.org/\n"
        "FaxDestination=01234567890\n";
    // Any group or other bit counts, not only the read bits.
    for (const unsigned mode : {0640u, 0620u, 0602u, 0610u, 0601u}) {
        SCOPED_TRACE(mode);
        // Also resets the file for the next round, since the button left it at 0600 in the round
        // before.
        WriteFile(file_, text, mode);
        const std::optional<fax::SettingsError> error = LoadError(file_);
        ASSERT_TRUE(error.has_value());
        const auto dialog = Open(app::StartFromError(file_, *error));
        EXPECT_EQ(dialog->Edit("AccountPassword")->text(), "secret");
        EXPECT_TRUE(dialog->MakePrivateButton()->isVisible());
        EXPECT_EQ(dialog->MakePrivateButton()->text(), QStringLiteral("设为私有"));
        EXPECT_EQ(dialog->FileProblems()->text(),
                  QStringLiteral("设置文件含有密码，但其他用户也可以访问它；请按“设为私有”，只允"
                                 "许您本人读写。"));
        EXPECT_EQ(Mode(file_), mode);  // opening the dialog changed nothing

        // The button acts at once, without OK. Only the mode may change, so the text is compared
        // as well, and with the sole problem gone both the button and its explanation disappear.
        QTest::mouseClick(dialog->MakePrivateButton(), Qt::LeftButton);
        EXPECT_EQ(Mode(file_), 0600u);
        EXPECT_EQ(ReadAll(file_), text);
        EXPECT_FALSE(dialog->MakePrivateButton()->isVisible());
        EXPECT_FALSE(dialog->FileProblems()->isVisible());
        EXPECT_NO_THROW(fax::LoadServiceSettings(file_));
    }
}

// The note depends on the comparison with the namespace the dialog was opened with, not on whether
// the field was edited: typing the first value again hides it.
TEST_F(SettingsDialogTest, InTheRunningProgramAChangedNamespaceSaysItNeedsARestart) {
    app::SettingsFormStart start;
    start.values = apptest::TestSettings();
    start.running = true;
    const auto dialog = Open(std::move(start));
    EXPECT_EQ(dialog->Edit("AccountPassword")->text(), "secret");
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
    EXPECT_FALSE(dialog->RestartNote()->isVisible());
    Fill(*dialog, "ServiceNamespace", "http://example.org/fax/");
    EXPECT_TRUE(dialog->RestartNote()->isVisible());
    EXPECT_EQ(dialog->RestartNote()->text(),
              QStringLiteral("更改服务命名空间需要重新启动程序才能生效。"));
    Fill(*dialog, "ServiceNamespace", "http://tempuri.org/");
    EXPECT_FALSE(dialog->RestartNote()->isVisible());
}

// The window opens the dialog with Ctrl+, and from its background's context
// menu; what the dialog saves goes into the next send, but the namespace the
// contracts were registered with stays.
TEST(SettingsHooks, CtrlCommaAndTheContextMenuOpenTheDialogAndTheNextSendUsesItsSettings) {
    using testsupport::LoopbackServer;
    const auto server = LoopbackServer::AtGatewayPort(LoopbackServer::Answer(
        LoopbackServer::Response(200, "OK", fax::AnswerBody("http://tempuri.org/", "已提交 7"))));
    ASSERT_NE(server, nullptr);
    // Takes the place of the real dialogs. It notes the settings, parents and messages it is given
    // and hands back settingsAnswer as if the user had pressed OK; an empty one stands for Cancel.
    apptest::DialogRecorder dialogs;
    fax::ServiceSettings changed = apptest::TestSettings();
    changed.AccountSerial = "XYZ-UVW-987-54321";
    changed.ServiceHost = server->Address();
    changed.FaxDestination = "09876543210";
    changed.ServiceNamespace = "http://example.org/other/";
    dialogs.settingsAnswer = changed;

    fax::ServiceSettings first = apptest::TestSettings();
    first.ServiceHost = "192.0.2.1";  // replaced by the dialog's ServiceHost
    app::TForm1 form(first, dialogs.Dialogs());
    form.show();
    form.activateWindow();
    // A window shortcut fires only while its window is active, so the key press below would be
    // lost without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    // The four controls are where they were; the actions live on the window.
    EXPECT_EQ(form.contextMenuPolicy(), Qt::ActionsContextMenu);
    // The actions are found by object name, and a name that does not match gives null. That is why
    // both are asserted before use.
    const QList<QAction*> actions = {form.findChild<QAction*>(QStringLiteral("SettingsAction")),
                                     form.findChild<QAction*>(QStringLiteral("JournalAction"))};
    ASSERT_NE(actions[0], nullptr);
    ASSERT_NE(actions[1], nullptr);
    EXPECT_EQ(form.actions().indexOf(actions[0]), 0);  // first in the context menu
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(actions[0]->text(), QStringLiteral("设置…"));
    EXPECT_EQ(actions[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("传真记录…"));
    EXPECT_EQ(form.Button3->geometry(), QRect(168, 62, 113, 25));

    QTest::keyClick(&form, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_EQ(dialogs.settingsShown.size(), 1u);
    EXPECT_EQ(dialogs.settingsShown[0].AccountSerial, std::string_view("ABC-DEF-123-12345"));
    EXPECT_EQ(dialogs.parents.back(), &form);

    dialogs.settingsAnswer.reset();  // Cancel changes nothing
    actions[0]->trigger();           // as the context menu's item does
    ASSERT_EQ(dialogs.settingsShown.size(), 2u);
    // The second opening shows what the first one saved, so the window did take the answer over.
    // The namespace is the exception: the saved one is dropped and the form still shows the one it
    // started with.
    EXPECT_EQ(dialogs.settingsShown[1].AccountSerial, std::string_view("XYZ-UVW-987-54321"));
    EXPECT_EQ(dialogs.settingsShown[1].ServiceHost, server->Address());
    EXPECT_EQ(dialogs.settingsShown[1].ServiceNamespace, "http://tempuri.org/");

    QTemporaryDir dir;
    const QString document = dir.filePath("a.doc");
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    // Closing flushes the byte to disk; until then the send could find an empty file.
    file.close();
    form.Edit2->setText(document);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    // The outcome arrives later as a message. qWaitFor keeps the event loop running meanwhile, and
    // gives up after 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 10000));
    const auto requests = server->Requests();
    // Exactly one request: opening and cancelling the dialog sent nothing.
    ASSERT_EQ(requests.size(), 1u);
    // The ampersand after each value proves that the value ends there and is not just the start of
    // a longer one.
    EXPECT_THAT(requests[0], HasSubstr("sn=XYZ-UVW-987-54321&"));
    EXPECT_THAT(requests[0], HasSubstr("&mobile=09876543210&"));
    // Read with the registered namespace: the answer came through.
    EXPECT_EQ(dialogs.messages.back().text, QStringLiteral("已提交 7"));
}

// With a display but no settings file, Project1 opens the dialog and waits,
// instead of an error box and exit 1; it writes nothing by itself.
TEST(FirstRun, Project1OpensTheSettingsDialogInsteadOfEnding) {
    QTemporaryDir dir;
    // The folder is missing as well as the file, so the check at the end also notices a file
    // created too early.
    const QString settings = dir.filePath("faxclient/settings.ini");
    const apptest::PrivateDisplay display;
    ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb did not start";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAX_SETTINGS", settings);
    display.Target(environment);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(PROJECT1_PATH, {});
    ASSERT_TRUE(process.waitForStarted(10000));
    EXPECT_TRUE(display.WaitForWindow(QStringLiteral("传真设置"), 15000))
        << process.readAllStandardError().toStdString();
    // Returning false is the good result here: the program was still running after 1.5 seconds. A
    // passing test therefore takes that long.
    EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().toStdString();
    process.kill();
    // Waits for the killed process to be gone, so that nothing can still write the file or add
    // error output when the two are checked below.
    process.waitForFinished(5000);
    EXPECT_FALSE(QFile::exists(settings));
    EXPECT_THAT(process.readAllStandardError().toStdString(), Not(HasSubstr("Cannot read")));
}

}  // namespace
