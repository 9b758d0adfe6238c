// The settings form where Linux's parts decide: a session without a Secret
// Service (the test's bus address leads nowhere), and mode bits.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "FormSupport.h"
#include "TempDir.h"
#include "appcore/SettingsFile.h"
#include "appcore/SettingsForm.h"

namespace {

using appcoretest::LoadError;
using appcoretest::WriteSettings;

// Both tests build their forms on a fresh temporary folder and one real password store, so whether
// a keyring is available is the store's own answer.
class PosixSettingsForm : public ::testing::Test {
  protected:
    testsupport::TempDir dir_;
    const keyring::PasswordStore store_{std::chrono::seconds(2)};

    // Only a path: the folder under the temporary one does not exist until a test creates it or
    // Save does.
    std::filesystem::path File() const { return dir_.Path() / "faxclient" / "settings.ini"; }

    // Keeps the permission, set-id and sticky bits and drops the file type, so a plain file's
    // 0100600 comes back as 0600. If stat fails, the check is recorded and the zeroed struct
    // yields 0, which matches no expected mode.
    static unsigned Mode(const std::filesystem::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return status.st_mode & 07777;
    }
};

TEST_F(PosixSettingsForm, WithoutAKeyringThePasswordGoesToTheOwnerOnlyFile) {
    app::SettingsForm form(File(), store_, app::StartFromError(File(), LoadError(File())));
    ASSERT_FALSE(form.KeyringAvailable());
    EXPECT_FALSE(form.UseKeyring());
    form.SetUseKeyring(true);  // there is none to use
    EXPECT_FALSE(form.UseKeyring());
    EXPECT_EQ(form.StoreNote().text,
              "未找到桌面密钥环（Secret Service），按“确定”后密码将保存在设置文件中，"
              "该文件只有您本人可以读写。");
    EXPECT_FALSE(form.StoreNote().bad);

    // The values go in by row, and the last one, the size limit, may stay empty.
    appcoretest::TypeAll(form, {"ABC-DEF-123-12345", "secret ", "gateway.example.com",
                                "http://tempuri.org/", "01012345678", ""});
    // The file's reader would drop the trailing blank: refused for the file.
    EXPECT_TRUE(form.RowNote(app::kPasswordRow).bad);
    EXPECT_FALSE(form.AllValid());
    form.SetValue(app::kPasswordRow, "secret", true);
    ASSERT_TRUE(form.AllValid());
    ASSERT_TRUE(form.Save()) << form.GeneralProblems();
    EXPECT_EQ(form.PasswordKeptIn(), keyring::PasswordPlace::File);
    EXPECT_TRUE(app::FileHoldsPassword(File()));
    EXPECT_EQ(Mode(File()), 0600u);
    EXPECT_EQ(Mode(File().parent_path()), 0700u);
}

TEST_F(PosixSettingsForm, MakePrivateTakesOthersAccessAwayOrSaysWhyNot) {
    std::filesystem::create_directories(File().parent_path());
    WriteSettings(File(), appcoretest::kGoodFile);
    // Set explicitly because the mode a new file gets depends on the umask. Read access for others
    // is what makes the loader refuse the file.
    ASSERT_EQ(::chmod(File().c_str(), 0644), 0);
    const fax::SettingsError error = LoadError(File());
    ASSERT_TRUE(error.AboutTheFile());

    app::SettingsForm form(File(), store_, app::StartFromError(File(), error));
    EXPECT_TRUE(form.OfferMakePrivate());
    EXPECT_NE(form.GeneralProblems(), "");
    EXPECT_EQ(form.MakePrivate(), "");
    EXPECT_EQ(Mode(File()), 0600u);
    EXPECT_FALSE(form.OfferMakePrivate());
    EXPECT_EQ(form.GeneralProblems(), "");  // the file was the problem
    EXPECT_EQ(fax::LoadServiceSettings(File()).FaxDestination, "01012345678");

    // Read access for the group alone is enough to bring the offer back.
    ASSERT_EQ(::chmod(File().c_str(), 0640), 0);
    app::SettingsForm again(File(), store_, app::StartFromError(File(), LoadError(File())));
    EXPECT_TRUE(again.OfferMakePrivate());
    // The form was built while the file was there, so its offer stands, but the change of mode now
    // has nothing to act on.
    std::filesystem::remove(File());
    const std::string why = again.MakePrivate();
    // rfind with position 0 matches only at the start, so this tests for a prefix; the system's
    // reason may follow it.
    EXPECT_EQ(why.rfind("无法更改设置文件的权限：", 0), 0u) << why;
    EXPECT_EQ(again.GeneralProblems(), why);
    EXPECT_TRUE(again.OfferMakePrivate());
}

}  // namespace
