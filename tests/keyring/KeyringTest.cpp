// The keyring layer and the settings dialog against a real Secret Service
// (gnome-keyring-daemon on a private session bus), against a session bus
// where none exists, and against one whose Secret Service never answers.
// run-keyring-tests.sh starts and stops the services and runs each suite in
// the setting it needs: these tests are not for a bare run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/KeyringCalls.h"
#include "appcore/WindowText.h"
#include "app/SettingsDialog.h"
#include "fax/ServiceSettings.h"
#include "keyring/KeyringSettings.h"
#include "keyring/PasswordStore.h"
#include "keyring/ToolWords.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// The script looks for these in every output and leftover file.
constexpr std::string_view kPassword = "kr-Test-Pass-7391";
constexpr std::string_view kOtherPassword = "kr-Other-Pass-2046";
constexpr std::string_view kSerial = "KEY-RNG-123-45678";

// What the window's user reads when the keyring fails (app::KeyringProblemUtf8):
// kept in one place so a change of wording is made here only.
struct Words {
    keyring::Kind kind;
    std::string text;
};
const Words kLocked = {keyring::Kind::Locked,
                       "桌面密钥环已锁定；请先解锁它（例如在桌面的“密码和密钥”中）再试，或取消勾选“"
                       "将密码保存在桌面密钥环中”，把密码存到只有您本人可以读写的设置文件中。"};
const Words kNoAnswer = {
    keyring::Kind::TimedOut,
    "桌面密钥环没有及时应答（它可能已锁定，正在等待解锁密码）；请解锁密钥环后再试。"};

void ExpectWords(const keyring::Answer& answer, const Words& words) {
    EXPECT_EQ(answer.kind, words.kind) << answer.detail;
    EXPECT_EQ(app::KeyringProblemUtf8(answer), words.text);
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class KeyringFixture : public ::testing::Test {
  protected:
    QTemporaryDir dir_;
    fs::path file_ = fs::path(dir_.path().toStdString()) / "faxclient" / "settings.ini";
    keyring::PasswordStore store_{10s};

    // An owner-only settings file for kSerial at `host`, its password elsewhere.
    void WriteFileWithoutPassword(std::string_view host) const {
        fs::create_directories(file_.parent_path());
        std::ofstream(file_) << "[ServiceSettings]\nAccountSerial=" << kSerial
                             << "\nServiceHost=" << host
                             << "\nServiceNamespace=http://tempuri.org/\n"
                                "FaxDestination=01234567890\n";
        fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    }

    // A first run's dialog filled in and confirmed with OK.
    std::unique_ptr<app::SettingsDialog> FillAndConfirm(std::string_view host) {
        app::SettingsFormStart start;
        start.firstRun = true;
        auto dialog = std::make_unique<app::SettingsDialog>(file_, store_, std::move(start));
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        QTest::keyClicks(dialog->Edit("AccountSerial"), QString::fromUtf8(kSerial.data()));
        QTest::keyClicks(dialog->Edit("AccountPassword"), QString::fromUtf8(kPassword.data()));
        QTest::keyClicks(dialog->Edit("ServiceHost"), QString::fromUtf8(host.data()));
        QTest::keyClicks(dialog->Edit("ServiceNamespace"), "http://tempuri.org/");
        QTest::keyClicks(dialog->Edit("FaxDestination"), "01234567890");
        EXPECT_TRUE(dialog->OkButton()->isEnabled());
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        return dialog;
    }
};

// ---- A Secret Service runs and is unlocked.

using KeyringPresent = KeyringFixture;

TEST_F(KeyringPresent, StoresReadsReplacesAndRemovesAPasswordPerSerialAndHost) {
    ASSERT_TRUE(store_.Available());
    EXPECT_EQ(store_.Read(kSerial, "a.example").status, keyring::Status::NotFound);

    ASSERT_TRUE(store_.Write(kSerial, "a.example", fax::Secret(kPassword)));
    ASSERT_TRUE(store_.Write(kSerial, "b.example", fax::Secret(kOtherPassword)));
    keyring::Answer a = store_.Read(kSerial, "a.example");
    ASSERT_TRUE(a) << a.detail;
    EXPECT_EQ(a.password, kPassword);
    EXPECT_EQ(store_.Read(kSerial, "b.example").password, kOtherPassword);

    ASSERT_TRUE(store_.Write(kSerial, "a.example", fax::Secret(kOtherPassword)));
    EXPECT_EQ(store_.Read(kSerial, "a.example").password, kOtherPassword);

    EXPECT_TRUE(store_.Remove(kSerial, "a.example"));
    EXPECT_EQ(store_.Read(kSerial, "a.example").status, keyring::Status::NotFound);
    EXPECT_TRUE(store_.Remove(kSerial, "b.example"));
}

// The form entries had before this library reached the Secret Service
// itself; people upgrading have theirs kept that way.
const SecretSchema& EarlierForm() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "org.qt.keychain";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[2] = {"type", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return schema;
}

TEST_F(KeyringPresent, AnEntryInTheEarlierFormReadsAndANewEntryKeepsThatForm) {
    const std::string old = keyring::EntryName(kSerial, "old.example");
    GError* error = nullptr;
    ASSERT_TRUE(secret_password_store_sync(&EarlierForm(), SECRET_COLLECTION_DEFAULT, "faxclient",
                                           kPassword.data(), nullptr, &error, "user", old.c_str(),
                                           "server", "faxclient", "type", "plaintext", nullptr));
    keyring::Answer read = store_.Read(kSerial, "old.example");
    ASSERT_TRUE(read) << read.detail;
    EXPECT_EQ(read.password, kPassword);
    EXPECT_TRUE(store_.Remove(kSerial, "old.example"));

    ASSERT_TRUE(store_.Write(kSerial, "new.example", fax::Secret(kOtherPassword)));
    const std::string added = keyring::EntryName(kSerial, "new.example");
    gchar* found =
        secret_password_lookup_sync(&EarlierForm(), nullptr, &error, "user", added.c_str(),
                                    "server", "faxclient", "type", "plaintext", nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string_view(found), kOtherPassword);
    secret_password_free(found);
    EXPECT_TRUE(store_.Remove(kSerial, "new.example"));
}

TEST_F(KeyringPresent, TheDialogKeepsThePasswordInTheKeyringAndTheFileHoldsNone) {
    const auto dialog = FillAndConfirm("gw1.example");
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->PasswordKeptIn(), keyring::PasswordPlace::Keyring);

    const std::string text = ReadAll(file_);
    EXPECT_THAT(text, Not(HasSubstr("AccountPassword")));
    EXPECT_THAT(text, Not(HasSubstr(kPassword)));
    EXPECT_THAT(text, HasSubstr("AccountSerial=KEY-RNG-123-45678\n"));
    // The plain loader refuses it; the keyring-aware one (Project1, faxsend)
    // takes the password from the keyring.
    EXPECT_THROW(fax::LoadServiceSettings(file_), fax::SettingsError);
    const keyring::LoadedSettings loaded =
        keyring::LoadSettings(file_, store_, &keyring::ToolWords);
    EXPECT_EQ(loaded.place, keyring::PasswordPlace::Keyring);
    EXPECT_EQ(loaded.settings.AccountPassword, kPassword);
    EXPECT_EQ(loaded.settings.ServiceHost, "gw1.example");
    store_.Remove(kSerial, "gw1.example");
}

TEST_F(KeyringPresent, APasswordInAnExistingFileIsOfferedAMoveIntoTheKeyring) {
    fs::create_directories(file_.parent_path());
    {
        std::ofstream out(file_);
        out << "[ServiceSettings]\nAccountSerial=" << kSerial << "\nAccountPassword=" << kPassword
            << "\nServiceHost=gw2.example\nServiceNamespace=http://tempuri.org/\n"
               "FaxDestination=01234567890\n";
    }
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    // It keeps working as it is.
    const keyring::LoadedSettings before =
        keyring::LoadSettings(file_, store_, &keyring::ToolWords);
    EXPECT_EQ(before.place, keyring::PasswordPlace::File);

    app::SettingsFormStart start;
    start.values = before.settings;
    start.place = before.place;
    start.running = true;
    app::SettingsDialog dialog(file_, store_, std::move(start));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.UseKeyring()->isVisible());
    EXPECT_FALSE(dialog.UseKeyring()->isChecked());
    EXPECT_THAT(dialog.StoreNote()->text().toStdString(), HasSubstr("移入桌面密钥环"));

    QTest::mouseClick(dialog.UseKeyring(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(dialog.UseKeyring()->isChecked());
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);

    EXPECT_THAT(ReadAll(file_), Not(HasSubstr(kPassword)));
    const keyring::LoadedSettings after =
        keyring::LoadSettings(file_, store_, &keyring::ToolWords);
    EXPECT_EQ(after.place, keyring::PasswordPlace::Keyring);
    EXPECT_EQ(after.settings.AccountPassword, kPassword);
    store_.Remove(kSerial, "gw2.example");
}

TEST_F(KeyringPresent, AFileWhoseAccountHasNoEntrySaysHowToPutItRightInEachFrontEndsWords) {
    WriteFileWithoutPassword("nobody.example");
    struct Case {
        const char* frontEnd;
        keyring::Wording words;
        std::string what;
        std::string fix;
    };
    const Case cases[] = {
        {"faxsend, faxaccount", &keyring::ToolWords,
         "AccountPassword is not in the file and the password vault holds no password for this "
         "account",
         "keep it there for server=faxclient user=SERIAL@HOST (on Windows: the generic credential "
         "faxclient:SERIAL@HOST), or put AccountPassword in the settings file"},
    };
    // The window asks the vault itself and says it in its own words.
    EXPECT_EQ(app::KeyringProblemUtf8(store_.Read(kSerial, "nobody.example")),
              "在桌面密钥环中没有找到这个账号的密码；请在“密码”一栏输入密码后按“确定”保存。");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frontEnd);
        try {
            keyring::LoadSettings(file_, store_, c.words);
            ADD_FAILURE() << "loaded without a password";
        } catch (const fax::SettingsError& error) {
            const fax::SettingsProblem* problem = error.ProblemWith("AccountPassword");
            ASSERT_NE(problem, nullptr);
            EXPECT_EQ(problem->what, c.what);
            EXPECT_EQ(problem->fix, c.fix);
        }
    }
}

TEST_F(KeyringPresent, TheEventLoopTurnsWhileTheWindowWaitsForACall) {
    bool turned = false;
    QTimer::singleShot(20ms, [&] { turned = true; });
    keyring::Answer answer;
    app::WhilePainting([&] {
        answer = store_.Read(kSerial, "paint.example");
        // A person taking a moment over the keyring's unlock prompt.
        std::this_thread::sleep_for(300ms);
    });
    EXPECT_EQ(answer.kind, keyring::Kind::NotFound);
    EXPECT_TRUE(turned);  // so the windows were painted meanwhile
}

// ---- The Secret Service is there but its collection is locked, and nobody
// can answer its unlock prompt. The entry is written before the lock.

TEST(KeyringBeforeLock, WritesTheEntryTheLockedTestsRead) {
    ASSERT_TRUE(
        keyring::PasswordStore(10s).Write(kSerial, "locked.example", fax::Secret(kPassword)));
}

using KeyringLocked = KeyringFixture;

TEST_F(KeyringLocked, AReadOrWriteEndsWithinTheWaitAndSaysToUnlock) {
    const keyring::PasswordStore store(3s);
    // Still a keyring to offer: writing to it asks the user to unlock it.
    EXPECT_TRUE(store.Available());
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        const auto start = std::chrono::steady_clock::now();
        const keyring::Answer answer =
            write ? store.Write(kSerial, "other.example", fax::Secret(kOtherPassword))
                  : store.Read(kSerial, "locked.example");
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(answer);
        EXPECT_EQ(answer.status, keyring::Status::Failed);
        EXPECT_TRUE(answer.password.empty());
        ExpectWords(answer, kLocked);
        EXPECT_LT(took, 10s);
    }
}

TEST_F(KeyringLocked, TheDialogShowsTheWholeUnlockMessageAndWritesNoFile) {
    const auto dialog = FillAndConfirm("other.example");
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    QTest::qWait(50);  // the layout settles on the next turn of the event loop
    const QLabel* note = dialog->StoreNote();
    EXPECT_EQ(note->text().toStdString(), kLocked.text);
    // Shown whole: the label has the height its wrapped text needs.
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    EXPECT_FALSE(fs::exists(file_));
}

// ---- No Secret Service on the session bus.

using KeyringAbsent = KeyringFixture;

TEST_F(KeyringAbsent, TheDialogSaysThePasswordGoesToTheOwnerOnlyFileAndPutsItThere) {
    EXPECT_FALSE(store_.Available());
    const auto dialog = FillAndConfirm("gw3.example");
    EXPECT_FALSE(dialog->UseKeyring()->isVisible());
    EXPECT_EQ(dialog->StoreNote()->text(),
              QStringLiteral("未找到桌面密钥环（Secret Service），按“确定”后密码将保存在设置文件"
                             "中，该文件只有您本人可以读写。"));
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->PasswordKeptIn(), keyring::PasswordPlace::File);
    EXPECT_THAT(ReadAll(file_), HasSubstr("\nAccountPassword=" + std::string(kPassword) + "\n"));
    EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const keyring::LoadedSettings loaded =
        keyring::LoadSettings(file_, store_, &keyring::ToolWords);
    EXPECT_EQ(loaded.place, keyring::PasswordPlace::File);
    EXPECT_EQ(loaded.settings.AccountPassword, kPassword);
}

TEST_F(KeyringAbsent, AFileWithoutPasswordSaysTheKeyringIsMissingAndWhatToDo) {
    WriteFileWithoutPassword("gw4.example");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(store_.Read(kSerial, "gw4.example").kind, keyring::Kind::NoKeyring);
    for (const keyring::Wording words : {&keyring::ToolWords}) {
        try {
            keyring::LoadSettings(file_, store_, words);
            ADD_FAILURE() << "loaded without a password";
        } catch (const fax::SettingsError& error) {
            const fax::SettingsProblem* problem = error.ProblemWith("AccountPassword");
            ASSERT_NE(problem, nullptr);
            EXPECT_THAT(problem->what, HasSubstr("AccountPassword is not in the file and"));
            EXPECT_THAT(problem->fix, HasSubstr("AccountPassword in the settings file"));
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// ---- A peer owns the Secret Service's name and never answers: each call
// ends when its wait is over, not before and not much later.

using KeyringSilent = KeyringFixture;

TEST_F(KeyringSilent, AReadOrWriteEndsWhenTheWaitIsOverAndSaysSo) {
    const keyring::PasswordStore store(2s);
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        const auto start = std::chrono::steady_clock::now();
        const keyring::Answer answer =
            write ? store.Write(kSerial, "silent.example", fax::Secret(kOtherPassword))
                  : store.Read(kSerial, "silent.example");
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(answer.status, keyring::Status::Failed);
        EXPECT_TRUE(answer.password.empty());
        ExpectWords(answer, kNoAnswer);
        // Qt's coarse timer may end a wait up to 5% early; a busy machine, late.
        EXPECT_GE(took, 1900ms);
        EXPECT_LT(took, 2s + 5s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
