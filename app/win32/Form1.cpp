/*
 * Runs the main window: Procedure finds the Form1 behind a message, Handle sorts the messages, and
 * Command turns buttons, menu items and shortcuts into actions. A single document goes to
 * session_, a list of numbers to batch_, and both draw back through the SendView overrides. Their
 * wake-up callbacks just post a message, so Woken runs on the window's thread. The two share one
 * progress timer and one progress window, and where either could be meant a running batch is
 * chosen first. The object must outlive the window, whose procedure calls into it.
 */
#include "Form1.h"

#include <commctrl.h>
#include <commdlg.h>

#include <vector>

#include "Box.h"
#include "JournalWindow.h"
#include "PhoneBookWindow.h"
#include "ProgressWindow.h"
#include "RecipientsWindow.h"
#include "SettingsWindow.h"
#include "appcore/JournalModel.h"
#include "appcore/StartupPlan.h"
#include "appcore/WindowPlace.h"
#include "fax/Paths.h"
#include "fax/SendDocument.h"

namespace win32 {
namespace {

constexpr wchar_t kClassName[] = L"TForm1";
// Posted by the send job's worker when there is news; handled on the
// window's thread.
constexpr UINT kSendNews = WM_APP + 1;
// The same for a batch's worker.
constexpr UINT kBatchNews = WM_APP + 4;
constexpr UINT_PTR kProgressTimer = 1;

struct Place {
    int id;
    int left, top, width, height;
};
// The controls' places in logical pixels.
constexpr Place kPlaces[] = {
    {kLabel2, 4, 30, 57, 13},
    {kEdit2, 58, 23, 335, 21},
    {kButton2, 400, 21, 89, 25},
    {kButton3, 168, 62, 113, 25},
};

// The frame at 463,197 scaled for `dpi`, moved onto the monitor's work area
// where it would not fit there.
RECT FrameRect(UINT dpi) {
    // The scaled corner picks the monitor: 463,197 becomes 926,394 at 192 DPI. A corner on no
    // monitor falls back to the primary one.
    const POINT corner{Scale(app::kFormFrame.left, dpi), Scale(app::kFormFrame.top, dpi)};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromPoint(corner, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    const app::Box placed = app::PlaceOnScreen(
        {corner.x, corner.y, Scale(app::kFormFrame.width, dpi), Scale(app::kFormFrame.height, dpi)},
        {area.left, area.top, area.right - area.left, area.bottom - area.top});
    return {placed.left, placed.top, placed.left + placed.width, placed.top + placed.height};
}

}  // namespace

// The wake-up callback reads window_ when it is called, not now, so the session can be built
// before the window exists.
Form1::Form1(fax::ServiceSettings settings)
    : settings_(std::move(settings)),
      title_(ApplicationTitle()),
      session_(
          *this, [this] { ::PostMessageW(window_, kSendNews, 0, 0); }, {},
          fax::DefaultJournalPath()) {}

// Batch and session are shut down while the members and overrides they call back into still exist;
// the credentials are cleared after that.
Form1::~Form1() {
    if (batch_ != nullptr) {
        batch_->Shutdown();
    }
    session_.Shutdown();
    settings_.Clear();
    if (accelerators_ != nullptr) {
        ::DestroyAcceleratorTable(accelerators_);
    }
}

HWND Form1::JournalDialog() const {
    return journal_ != nullptr ? journal_->Window() : nullptr;
}

HWND Form1::ProgressDialog() const {
    return progress_ != nullptr ? progress_->Window() : nullptr;
}

bool Form1::Create(int show) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Form1::Procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }
    // No window exists yet to ask for its DPI, so the system's is used for the first frame;
    // AddControls then lays the controls out for the window's own.
    const RECT frame = FrameRect(SystemDpi());
    // The last argument hands this object to Procedure. WM_CREATE is handled before the call
    // returns, so edit2_ exists by the time it gets the focus below.
    window_ = ::CreateWindowExW(0, kClassName, L"Form1", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                frame.left, frame.top, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (window_ == nullptr) {
        return false;
    }
    // The shortcuts arrive as WM_COMMAND with the same ids as the menu items, so Command serves
    // both.
    ACCEL keys[] = {{FCONTROL | FVIRTKEY, VK_OEM_COMMA, kOpenSettings},
                    {FCONTROL | FVIRTKEY, 'H', kOpenJournal},
                    {FCONTROL | FSHIFT | FVIRTKEY, VK_RETURN, kSendTo}};
    accelerators_ = ::CreateAcceleratorTableW(keys, 3);
    ::ShowWindow(window_, show);
    ::UpdateWindow(window_);
    ::SetFocus(edit2_);
    return true;
}

// Scales from the fixed logical places on every call, so repeated DPI changes add up no rounding
// errors. At 192 DPI Button3 lands at 336,124 and measures 226 x 50.
void Form1::Lay(UINT dpi) {
    font_ = MakeFont(dpi);
    for (const Place& place : kPlaces) {
        PlaceControl(::GetDlgItem(window_, place.id), place.left, place.top, place.width,
                     place.height, dpi);
    }
    SetFontOnAll(window_, font_.get());
}

LRESULT CALLBACK Form1::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* form = WindowObject<Form1>(window, message, lParam);
    // Set before CreateWindowExW returns, because Handle needs window_ for the messages sent
    // during creation, WM_CREATE among them.
    if (message == WM_NCCREATE) {
        form->window_ = window;
    }
    if (form == nullptr) {
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return form->Handle(message, wParam, lParam);
}

LRESULT Form1::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            AddControls();
            return 0;
        case WM_DPICHANGED: {
            // The window moves to a monitor of another DPI: Windows suggests
            // the frame there; the controls and the font follow.
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            Lay(HIWORD(wParam));
            return 0;
        }
        case WM_COMMAND:
            // The notification code is not looked at: what Edit2 reports about its text carries
            // kEdit2, which Command does not know, and goes on to the default handling.
            if (Command(LOWORD(wParam))) {
                return 0;
            }
            break;
        case WM_CONTEXTMENU:
            // The window's background only: the path box keeps its own menu.
            if (reinterpret_cast<HWND>(wParam) == window_) {
                ShowContextMenu(lParam);
                return 0;
            }
            break;
        case WM_ACTIVATE:
            // Default handling would put the focus on the window itself, so it is skipped once a
            // control has been given the focus back.
            if (Activated(LOWORD(wParam) != WA_INACTIVE)) {
                return 0;
            }
            break;
        case WM_TIMER:
            // A window timer repeats; killing it first makes the delay fire once.
            if (wParam == kProgressTimer) {
                ::KillTimer(window_, kProgressTimer);
                if (batch_ != nullptr && batch_->Running()) {
                    batch_->ProgressDue();
                } else {
                    session_.ProgressDue();
                }
                return 0;
            }
            break;
        case kSendNews:
            session_.Woken();
            return 0;
        case kBatchNews:
            // News can still be queued when StartBatch has already dropped the batch that posted
            // it.
            if (batch_ != nullptr) {
                batch_->Woken();
            }
            return 0;
        case WM_CLOSE:
            // Whatever is running decides whether the window may go now. On a refusal it stays
            // open, and CloseWindow can destroy it later.
            if (batch_ != nullptr && batch_->Running()) {
                if (batch_->CloseRequested()) {
                    ::DestroyWindow(window_);
                }
            } else if (session_.CloseRequested()) {
                ::DestroyWindow(window_);
            }
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

void Form1::AddControls() {
    const UINT dpi = DpiOf(window_);
    label2_ = AddControl(window_, L"STATIC", L"选择文件", SS_LEFT | SS_NOPREFIX, kLabel2, 0, 0, 1,
                         1, dpi);
    edit2_ = AddControl(window_, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, kEdit2, 0, 0, 1, 1, dpi,
                        WS_EX_CLIENTEDGE);
    button2_ = AddControl(window_, L"BUTTON", L"选择文件", BS_PUSHBUTTON | WS_TABSTOP, kButton2, 0,
                          0, 1, 1, dpi);
    button3_ = AddControl(window_, L"BUTTON", L"发送", BS_PUSHBUTTON | WS_TABSTOP, kButton3, 0, 0,
                          1, 1, dpi);
    Lay(dpi);
}

bool Form1::Command(int id) {
    switch (id) {
        case kButton2:
            Button2Click();
            return true;
        case IDOK:  // Enter where no button has the focus: the path box sends
        case kButton3:
            Button3Click();
            return true;
        case kOpenSettings:
            OpenSettings();
            return true;
        case kOpenJournal:
            OpenJournal();
            return true;
        case kSendTo:
            SendTo();
            return true;
        case kOpenPhoneBook:
            ShowPhoneBook(window_, fax::DefaultPhoneBookPath());
            return true;
        default:
            return false;
    }
}

void Form1::ShowContextMenu(LPARAM place) {
    // 发送给… is greyed while something is being sent; SendTo checks again, since the shortcut stays
    // active. The chosen item comes back as WM_COMMAND.
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING, kOpenSettings, L"设置…\tCtrl+,");
    ::AppendMenuW(menu, MF_STRING | (Sending() ? MF_GRAYED : 0), kSendTo,
                  L"发送给…\tCtrl+Shift+Enter");
    ::AppendMenuW(menu, MF_STRING, kOpenPhoneBook, L"通讯录…");
    ::AppendMenuW(menu, MF_STRING, kOpenJournal, L"传真记录…\tCtrl+H");
    // The words are signed: a monitor left of the primary gives negative coordinates, and the
    // keyboard's 0xFFFF must read as -1 for the test below.
    POINT at{static_cast<short>(LOWORD(place)), static_cast<short>(HIWORD(place))};
    if (at.x == -1 && at.y == -1) {  // from the keyboard
        at = {0, 0};
        ::ClientToScreen(window_, &at);
    }
    ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr);
    ::DestroyMenu(menu);
}

bool Form1::Activated(bool active) {
    // As a dialog does: the control that had the focus gets it back when the
    // window is activated again (after a box or the file dialog), rather than
    // the window itself, where Enter would send.
    if (!active) {
        // IsChild is false for the window itself, so only a control is remembered.
        if (HWND focus = ::GetFocus(); focus != nullptr && ::IsChild(window_, focus)) {
            focusBeforeDeactivate_ = focus;
        }
        return false;
    }
    if (focusBeforeDeactivate_ != nullptr && ::IsWindowEnabled(focusBeforeDeactivate_)) {
        ::SetFocus(focusBeforeDeactivate_);
        return true;
    }
    return false;
}

void Form1::Button2Click() {
    // One entry, "文件 (*.doc)" matching *.doc;, set on every click.
    static constexpr wchar_t kFilter[] = L"文件 (*.doc)\0*.doc;\0";
    // Zeroed, because the dialog reads the buffer as the initial file name; an empty one suggests
    // none.
    std::vector<wchar_t> chosen(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = kFilter;
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (::GetOpenFileNameW(&dialog)) {
        ::SetWindowTextW(edit2_, chosen.data());
    }
}

void Form1::OpenJournal() {
    // Closing the journal window hides it, so after the first opening this path brings the same
    // object back.
    if (journal_ != nullptr) {
        journal_->Raise();
        return;
    }
    // A window of its own beside Form1, not inside it.
    journal_ = std::make_unique<JournalWindow>(
        window_, fax::DefaultJournalPath(),
        app::JournalSends{
            [this](const journal::SendRecord& row) {
                // The row's file to the row's number, asking what a send asks;
                // one send at a time, a batch's included.
                if (Sending()) {
                    return;
                }
                // A copy, so the row's number serves this send and FaxDestination in settings_
                // stays as it was.
                fax::ServiceSettings settings = settings_;
                settings.FaxDestination = row.intent.destination;
                session_.Start(settings, {row.intent.documentPath, row.intent.documentPath});
            },
            [this](app::BatchRequest request) { return StartBatch(std::move(request)); },
            // The send controls are off from the moment a send or a batch starts.
            [this] { return Sending() || !::IsWindowEnabled(button3_); }},
        settings_);
}

// batch_ stays set after a batch has ended, so it is asked rather than just tested for null.
bool Form1::Sending() const {
    return session_.Running() || (batch_ != nullptr && batch_->Running());
}

void Form1::SendTo() {
    if (Sending()) {
        return;
    }
    const std::wstring typed = TextOf(edit2_);
    const std::optional<std::vector<std::string>> numbers =
        ChooseRecipients(window_, settings_, typed);
    if (!numbers) {
        return;
    }
    const std::string path = Utf8(typed);
    StartBatch({path, path, *numbers});
}

bool Form1::StartBatch(app::BatchRequest request) {
    if (Sending()) {
        return false;
    }
    // A batch is recorded in the journal; one that cannot be used is asked about.
    batch_.reset();
    // SendView is a private base, so make_unique could not convert a Form1 itself; the conversion
    // has to happen here, inside a member.
    app::SendView& view = *this;
    // The old batch must be gone by now: it may hold a pointer into batchJournal_, which is handed
    // over here to be filled.
    if (!app::OpenBatchJournal(view, batchJournal_)) {
        return false;
    }
    // Without a journal the batch gets a null pointer. batchJournal_ is declared before batch_, so
    // it is destroyed after it.
    batch_ = std::make_unique<app::BatchSession>(
        view, [this] { ::PostMessageW(window_, kBatchNews, 0, 0); },
        app::BatchRecording{batchJournal_ ? &*batchJournal_ : nullptr,
                            settings_.DuplicateWindowHours});
    return batch_->Start(settings_, std::move(request));
}

void Form1::Button3Click() {
    const std::string typed = Utf8(TextOf(edit2_));
    session_.Start(settings_, {typed, typed});
}

void Form1::SetSendControlsEnabled(bool enabled) {
    if (!enabled) {
        // Noted before the controls are disabled. A focus elsewhere is stored as null, so the end
        // of a send does not pull it over.
        HWND focus = ::GetFocus();
        focusBeforeSend_ =
            focus == edit2_ || focus == button2_ || focus == button3_ ? focus : nullptr;
    }
    for (HWND control : {edit2_, button2_, button3_}) {
        ::EnableWindow(control, enabled ? TRUE : FALSE);
    }
    // Comes after enabling, as a disabled control refuses the focus.
    if (enabled && focusBeforeSend_ != nullptr) {
        ::SetFocus(focusBeforeSend_);
    }
    // Told last: its busy test reads whether button3_ is enabled, so the controls must already
    // have changed.
    if (journal_ != nullptr) {
        journal_->SendingChanged();
    }
}

void Form1::StartProgressDelay(std::chrono::milliseconds delay) {
    ::SetTimer(window_, kProgressTimer, static_cast<UINT>(delay.count()), nullptr);
}

void Form1::StopProgressDelay() {
    ::KillTimer(window_, kProgressTimer);
}

// The first text creates the window, later ones update it until HideProgress drops it. Cancel
// looks up what is running at the moment it is pressed, so one window serves both kinds of send.
void Form1::ShowProgress(const app::ProgressText& text) {
    if (progress_ == nullptr) {
        progress_ = std::make_unique<ProgressWindow>(window_, title_, [this] {
            if (batch_ != nullptr && batch_->Running()) {
                batch_->CancelRequested();
            } else {
                session_.CancelRequested();
            }
        });
    }
    progress_->Show(text);
}

void Form1::HideProgress() {
    progress_.reset();
}

bool Form1::Ask(const std::string& question, bool defaultYes) {
    // A failed call returns 0 and so counts as no.
    return ::MessageBoxW(
               window_, Wide(question).c_str(), title_.c_str(),
               MB_YESNO | MB_ICONQUESTION | (defaultYes ? MB_DEFBUTTON1 : MB_DEFBUTTON2)) == IDYES;
}

void Form1::ShowNotice(const app::Notice& notice) {
    ShowBox(window_, title_, Wide(notice.text), notice.error);
}

void Form1::CloseWindow() {
    ::DestroyWindow(window_);
}

void Form1::OpenSettings() {
    if (std::optional<fax::ServiceSettings> saved = EditSettings(window_, settings_)) {
        // The contracts stay registered with the namespace the program started with.
        settings_ = app::KeepRegisteredNamespace(std::move(*saved), settings_.ServiceNamespace);
    }
}

}  // namespace win32
