// What start-up decides from the settings file and the password vault.

#include <gtest/gtest.h>

#include <random>

#include "FormSupport.h"
#include "TempDir.h"
#include "appcore/StartupPlan.h"

namespace {

using appcoretest::WriteSettings;

// Each test gets its own fixture and so an empty directory, with no settings file until
// WriteSettings makes one. The fixture shares its name with the type under test, so the tests must
// write app::StartupPlan in full.
class StartupPlan : public ::testing::Test {
  protected:
    testsupport::TempDir dir_;
    // A real store, not a fake, which is why the vault test makes up an account.
    const keyring::PasswordStore store_{std::chrono::seconds(2)};

    std::filesystem::path File() const { return dir_.Path() / "settings.ini"; }
};

TEST_F(StartupPlan, NoFileOpensTheDialogForAFirstRunQuietly) {
    const app::StartupPlan plan = app::PlanStartup(File(), store_, app::RunDirectly);
    // An ASSERT, because the lines below dereference the dialog.
    ASSERT_TRUE(plan.dialog);
    EXPECT_TRUE(plan.dialog->firstRun);
    EXPECT_FALSE(plan.dialog->error);  // nothing to mark on a first run
    EXPECT_FALSE(plan.dialog->running);
    // The plan still records why there are no settings; only the dialog's own error is left empty,
    // so no field is marked.
    EXPECT_TRUE(plan.problem);
    EXPECT_FALSE(plan.registerNow);
    EXPECT_EQ(plan.errorLine, "");
}

TEST_F(StartupPlan, AnUnusableFileOpensTheDialogFilledInAndSaysWhyOnStandardError) {
    // Only AccountSerial is spoilt by the added line, so the other values can be checked as
    // carried over into the dialog.
    WriteSettings(File(), appcoretest::kGoodFile + "AccountSerial=ABC\n");
    const app::StartupPlan plan = app::PlanStartup(File(), store_, app::RunDirectly);
    ASSERT_TRUE(plan.dialog && plan.problem);
    EXPECT_FALSE(plan.dialog->firstRun);
    EXPECT_EQ(plan.dialog->values.ServiceHost, "gateway.example.com");
    EXPECT_EQ(plan.dialog->values.AccountPassword, std::string_view("secret"));
    EXPECT_EQ(plan.dialog->place, keyring::PasswordPlace::File);
    ASSERT_TRUE(plan.dialog->error);
    EXPECT_NE(plan.dialog->error->ProblemWith("AccountSerial"), nullptr);
    EXPECT_EQ(plan.errorLine, fax::FormatSettingsError(*plan.problem));
    EXPECT_FALSE(plan.registerNow);  // registered once the dialog has saved

    fax::ServiceSettings saved;
    saved.ServiceNamespace = "http://example.org/fax/";
    // Nothing was registered before the dialog, so the namespace it saved is the one used. The
    // vault test ends the opposite way.
    EXPECT_EQ(app::AfterDialog(plan, saved).ServiceNamespace, "http://example.org/fax/");
}

TEST_F(StartupPlan, AGoodFileRunsAtOnceWithItsContractsRegistered) {
    WriteSettings(File(), appcoretest::kGoodFile);
    const app::StartupPlan plan = app::PlanStartup(File(), store_, app::RunDirectly);
    EXPECT_FALSE(plan.dialog);
    EXPECT_FALSE(plan.problem);
    EXPECT_TRUE(plan.registerNow);
    // The plan keeps the namespace from the file, the one that must stay in use once registered.
    EXPECT_EQ(plan.registeredNamespace, "http://tempuri.org/");
    EXPECT_EQ(plan.settings.AccountPassword, std::string_view("secret"));
    EXPECT_EQ(plan.errorLine, "");
}

TEST_F(StartupPlan, AVaultWithoutThePasswordOpensTheDialogSayingSoAndTheNamespaceStays) {
    // An account nobody keeps a password for.
    const std::string serial =
        "ABC-DEF-123-" + std::to_string(10000 + std::random_device()() % 90000);
    // A complete file but for AccountPassword, which sends start-up to the vault. The serial ends
    // in five digits from 10000 to 99999, as the remainder is at most 89999.
    WriteSettings(File(), "[ServiceSettings]\nAccountSerial=" + serial +
                              "\nServiceHost=gateway.example.com\n"
                              "ServiceNamespace=http://tempuri.org/\n"
                              "FaxDestination=01012345678\n");
    int blockingCalls = 0;
    // Counts each blocking call and then runs it on the spot; without call() the vault would never
    // be asked.
    const app::BlockingCall counting = [&](const std::function<void()>& call) {
        ++blockingCalls;
        call();
    };
    // The file alone loads: the vault is asked only in the second step.
    app::StartupPlan plan = app::PlanFromFile(File());
    EXPECT_FALSE(plan.dialog);
    EXPECT_TRUE(plan.registerNow);
    // Changes the plan in place: the dialog that was absent after PlanFromFile is now there.
    app::AskKeyring(plan, File(), store_, counting);
    EXPECT_EQ(blockingCalls, 1);
    ASSERT_TRUE(plan.dialog && plan.problem);
    EXPECT_NE(plan.dialog->keyringProblem, "");
    // Unlike on a first run, the file was good enough to register from, so the dialog opens beside
    // a running program.
    EXPECT_TRUE(plan.dialog->running);
    EXPECT_EQ(plan.dialog->place, keyring::PasswordPlace::Keyring);
    EXPECT_EQ(plan.dialog->values.AccountSerial, std::string_view(serial));
    ASSERT_TRUE(plan.dialog->error);
    EXPECT_NE(plan.dialog->error->ProblemWith("AccountPassword"), nullptr);
    EXPECT_EQ(plan.errorLine, "");  // the dialog says it in the user's words
    EXPECT_TRUE(plan.registerNow);

    fax::ServiceSettings saved;
    saved.ServiceNamespace = "http://example.org/fax/";
    // The contracts were already due under the file's namespace, so AfterDialog puts that one back
    // over the saved value.
    EXPECT_EQ(app::AfterDialog(plan, saved).ServiceNamespace, "http://tempuri.org/");
}

}  // namespace
