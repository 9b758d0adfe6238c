// Project1.exe's entry: the settings (the settings dialog first where there
// are none or they cannot be used), the contract registrations, Form1 and
// its message loop; the credentials are wiped at exit.

#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <optional>

#include "Form1.h"
#include "SettingsWindow.h"
#include "appcore/RegisterContracts.h"
#include "appcore/StartupPlan.h"
#include "fax/HttpExchange.h"
#include "fax/ProcessHardening.h"
#include "fax/ServiceSettings.h"
#include "keyring/PasswordStore.h"

namespace {

// The loop of the window and its modeless progress and journal dialogs: Tab, Enter and
// Space reach their controls through IsDialogMessageW, Ctrl+, the settings.
int RunLoop(const win32::Form1& form) {
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (::TranslateAcceleratorW(form.Window(), form.Accelerators(), &message)) {
            continue;
        }
        if (HWND progress = form.ProgressDialog();
            progress != nullptr && ::IsDialogMessageW(progress, &message)) {
            continue;
        }
        if (HWND journal = form.JournalDialog();
            journal != nullptr && ::IsDialogMessageW(journal, &message)) {
            continue;
        }
        if (::IsDialogMessageW(form.Window(), &message)) {
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    // Before anything holds the password: no fault dialog and no crash dump.
    fax::DisableCoreDumps();
    fax::InitHttpTransport();
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);

    const keyring::PasswordStore store;
    const std::filesystem::path file = fax::DefaultSettingsPath();
    app::StartupPlan plan = app::PlanStartup(file, store, win32::Blocking());
    // A file that loaded registers the contracts with its namespace; a
    // dialog opened after that changes it only for the next start.
    if (plan.registerNow) {
        app::RegisterContracts(plan.settings);
    }
    fax::ServiceSettings settings = std::move(plan.settings);
    if (plan.dialog) {
        std::optional<fax::ServiceSettings> saved =
            win32::RunSettingsDialog(nullptr, file, store, std::move(*plan.dialog));
        if (!saved) {
            return EXIT_SUCCESS;  // the user chose not to set up now
        }
        settings = app::AfterDialog(plan, std::move(*saved));
        if (!plan.registerNow) {
            app::RegisterContracts(settings);
        }
    }

    int status = EXIT_FAILURE;
    {
        win32::Form1 form1(std::move(settings));
        settings.Clear();
        if (form1.Create(show)) {
            status = RunLoop(form1);
        }
    }
    return status;
}
