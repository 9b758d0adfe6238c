/*
 * Runs the settings dialog modally around an app::SettingsForm, which holds the values and decides
 * what is valid, what can be saved and which notes apply. Build creates the controls from the
 * form; after that, a change goes through Command into the form, and Refresh draws the form's new
 * state and lays the dialog out again. The Dialog object on RunSettingsDialog's stack carries the
 * state shared by these functions. Closing with OK needs a successful save, and the values are
 * then taken from the form. Blocking lets a slow call run on a worker while the dialog's thread
 * keeps painting.
 */
#include "SettingsWindow.h"

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include <commctrl.h>

#include "Ui.h"
#include "fax/SecureWipe.h"

namespace win32 {
namespace {

// Each field has three controls whose ids are a base plus its row: row 3 has label 323, edit 343
// and note 363. The bases are 20 apart, so more than 20 fields would make the ranges overlap.
enum : int {
    kIntro = 300,
    kGeneral,
    kMakePrivate,
    kAdvanced,
    kShowPassword,
    kUseKeyring,
    kStoreNote,
    kRestartNote,
    kLabels = 320,  // + row
    kEdits = 340,   // + row
    kNotes = 360,   // + row
};

// Logical pixels.
constexpr int kWidth = 580;
constexpr int kMargin = 12;
constexpr int kLabelWidth = 150;
// Comes to 12 + 150 + 8 = 170, which leaves 580 - 170 - 12 = 398 for the field's width.
constexpr int kFieldLeft = kMargin + kLabelWidth + 8;
constexpr int kFieldWidth = kWidth - kFieldLeft - kMargin;
constexpr int kColumnWidth = 340;  // a column of fields when there are two
constexpr int kEditHeight = 23;
constexpr int kNoteHeight = 34;  // two lines, so fields do not move as notes come and go
constexpr int kLine = 20;
constexpr int kShowWidth = 90;  // the password's "show" check box
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr COLORREF kProblemColour = RGB(0xb0, 0x00, 0x20);

// The state of one run, reached by Procedure through a pointer. RunSettingsDialog fills it by
// position, so the order of the members matters there.
struct Dialog {
    app::SettingsForm form;
    HWND window = nullptr;
    Font font;
    std::vector<bool> badNote = std::vector<bool>(app::SettingsFields().size());
    bool storeBad = false;
    bool filling = true;  // the initial values are being put in the fields
};

// Whether the control is to be shown; IsWindowVisible is false for all of
// them while the dialog itself is not yet shown.
bool Shown(HWND window, int id) {
    return (::GetWindowLongPtrW(::GetDlgItem(window, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

// Returns logical pixels although the text is measured in physical ones: 30 measured at 144 DPI
// become 20, plus 4 to spare. An empty text gives 0, so it takes no room.
int TextHeight(const Dialog& dialog, int id, int width, UINT dpi) {
    const std::wstring text = TextOf(::GetDlgItem(dialog.window, id));
    if (text.empty()) {
        return 0;
    }
    return MeasureText(dialog.window, dialog.font.get(), text, Scale(width, dpi)).cy * 96 /
               static_cast<int>(dpi) +
           4;
}

// The work area's height of the dialog's monitor, in physical pixels.
int WorkHeight(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    // If the monitor cannot be queried the structure stays zero, the height is 0 and Lay chooses
    // two columns.
    return static_cast<int>(monitor.rcWork.bottom - monitor.rcWork.top);
}

// Places everything from the top down in `columns` columns of fields (each
// label above its field when two); texts that can grow take the room they
// need. Returns the frame's size in physical pixels.
SIZE LayOut(Dialog& dialog, int columns) {
    HWND window = dialog.window;
    const UINT dpi = DpiOf(window);
    const auto place = [&](int id, int left, int top, int width, int height) {
        PlaceControl(::GetDlgItem(window, id), left, top, width, height, dpi);
    };
    // Two columns come to 2 * 340 + 3 * 12 = 716 logical pixels, against 580 for one.
    const int width = columns == 1 ? kWidth : 2 * kColumnWidth + 3 * kMargin;
    const int textWidth = width - 2 * kMargin;
    int y = kMargin;
    const int intro = TextHeight(dialog, kIntro, textWidth, dpi);
    place(kIntro, kMargin, y, textWidth, intro);
    y += intro + 6;
    const int general = TextHeight(dialog, kGeneral, textWidth, dpi);
    place(kGeneral, kMargin, y, textWidth, general);
    // Without problems even the gap is left out, so the rows below move up.
    y += general + (general > 0 ? 6 : 0);
    // Optional controls count only if marked as shown, so Refresh has to show or hide them before
    // it lays out.
    if (Shown(window, kMakePrivate)) {
        place(kMakePrivate, kMargin, y, 120, kButtonHeight);
        y += kButtonHeight + 8;
    }
    // Rounded up, so an odd count puts the extra field in the first column: 9 fields split into 5
    // and 4.
    const std::size_t perColumn = (app::SettingsFields().size() + 1) / 2;
    const int fieldsTop = y;
    int bottom = y;
    for (std::size_t row = 0; row < app::SettingsFields().size(); ++row) {
        const int id = static_cast<int>(row);
        int left = kMargin;
        int fieldLeft = kFieldLeft;
        int fieldWidth = kFieldWidth;
        if (columns == 2) {
            // The second column starts again at the height where the first one did.
            if (row == perColumn) {
                y = fieldsTop;
            }
            left = row < perColumn ? kMargin : 2 * kMargin + kColumnWidth;
            fieldLeft = left;
            fieldWidth = kColumnWidth;
        }
        // The title goes directly above the first advanced field, in whichever column that row
        // falls.
        if (row == app::FirstAdvancedRow()) {
            place(kAdvanced, left, y, columns == 1 ? textWidth : kColumnWidth, kLine);
            y += kLine + 2;
        }
        if (columns == 1) {
            place(kLabels + id, left, y + 3, kLabelWidth, kLine);
        } else {
            place(kLabels + id, left, y, kColumnWidth, kLine);
            y += kLine;
        }
        // The password's "show" box sits beside it, so no row below moves.
        const bool password = row == app::kPasswordRow;
        // In one column the password's edit is 398 - 90 - 8 = 300 wide, and its check box starts
        // at 478.
        place(kEdits + id, fieldLeft, y, password ? fieldWidth - kShowWidth - 8 : fieldWidth,
              kEditHeight);
        if (password) {
            place(kShowPassword, fieldLeft + fieldWidth - kShowWidth, y + 2, kShowWidth, kLine);
        }
        y += kEditHeight + 2;
        place(kNotes + id, fieldLeft, y, fieldWidth, kNoteHeight);
        y += kNoteHeight;
        // Keeps the lower end of the two columns, so what follows clears the longer one.
        bottom = std::max(bottom, y);
    }
    y = bottom;
    if (Shown(window, kUseKeyring)) {
        place(kUseKeyring, kMargin, y, textWidth, kLine);
        y += kLine + 2;
    }
    const int store = TextHeight(dialog, kStoreNote, textWidth, dpi);
    place(kStoreNote, kMargin, y, textWidth, store);
    y += store + 4;
    if (Shown(window, kRestartNote)) {
        const int restart = TextHeight(dialog, kRestartNote, textWidth, dpi);
        place(kRestartNote, kMargin, y, textWidth, restart);
        y += restart + 4;
    }
    y += 6;
    // The buttons are placed from the right edge: in one column Cancel starts at 480 and OK at
    // 384.
    place(IDCANCEL, width - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight);
    place(IDOK, width - kMargin - 2 * kButtonWidth - 8, y, kButtonWidth, kButtonHeight);
    y += kButtonHeight + kMargin;

    return FrameForClient(window, Scale(width, dpi), Scale(y, dpi));
}

// One column where it fits the screen's height; two, half as tall, where it
// does not (a large DPI on a small screen), as the Qt dialog does.
void Lay(Dialog& dialog) {
    HWND window = dialog.window;
    // The font comes first, because LayOut measures the texts with it.
    dialog.font = MakeFont(DpiOf(window));
    SetFontOnAll(window, dialog.font.get());
    SIZE frame = LayOut(dialog, 1);
    if (frame.cy > WorkHeight(window)) {
        // The second pass places every control again, so nothing of the first one remains.
        frame = LayOut(dialog, 2);
    }
    ::SetWindowPos(window, nullptr, 0, 0, frame.cx, frame.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(window, nullptr, TRUE);
}

// Draws what the form says now.
void Refresh(Dialog& dialog) {
    HWND window = dialog.window;
    app::SettingsForm& form = dialog.form;
    for (std::size_t row = 0; row < app::SettingsFields().size(); ++row) {
        const app::FormNote note = form.RowNote(row);
        // A row can be marked without a bad note of its own. The flag is set before the text,
        // since Colour reads it when the changed note is painted.
        dialog.badNote[row] = note.bad || form.RowMarked(row);
        ::SetDlgItemTextW(window, kNotes + static_cast<int>(row), Wide(note.text).c_str());
    }
    ::SetDlgItemTextW(window, kGeneral, Wide(form.GeneralProblems()).c_str());
    ::ShowWindow(::GetDlgItem(window, kMakePrivate), form.OfferMakePrivate() ? SW_SHOW : SW_HIDE);
    ::ShowWindow(::GetDlgItem(window, kUseKeyring), form.KeyringAvailable() ? SW_SHOW : SW_HIDE);
    ::CheckDlgButton(window, kUseKeyring, form.UseKeyring() ? BST_CHECKED : BST_UNCHECKED);
    const app::FormNote store = form.StoreNote();
    dialog.storeBad = store.bad;
    ::SetDlgItemTextW(window, kStoreNote, Wide(store.text).c_str());
    ::ShowWindow(::GetDlgItem(window, kRestartNote), form.RestartNeeded() ? SW_SHOW : SW_HIDE);
    ::EnableWindow(::GetDlgItem(window, IDOK), form.AllValid() ? TRUE : FALSE);
    // Comes last: the layout depends on the texts and on which controls were just shown or hidden.
    Lay(dialog);
}

// The fields' texts pass through copies between the form and the edit
// controls; the password is among them, so each copy is wiped after use.
void Wipe(std::wstring& text) noexcept {
    ::SecureZeroMemory(text.data(), text.capacity() * sizeof(wchar_t));
    // Clearing alone would only set the length to zero and leave the characters in memory. The
    // wipe covers the whole capacity, so it also reaches remains of a longer earlier text.
    text.clear();
}

// Moves one edit's text into the form as UTF-8. This makes two copies, the wide one and the
// converted one, and both are wiped once the form has been given the value.
void PassOn(app::SettingsForm& form, std::size_t row, HWND edit) {
    std::wstring wide = TextOf(edit);
    std::string text = Utf8(wide);
    form.SetValue(row, text, true);
    Wipe(wide);
    fax::SecureWipe(text);
}

// The password field's own buffer is emptied as the dialog ends, as the form
// keeps the one copy.
void EndWithoutPassword(Dialog& dialog, INT_PTR result) {
    // Emptying the field raises EN_CHANGE. With filling set, Command ignores it; otherwise the
    // empty text would replace the password in the form, whose values are still to be returned.
    dialog.filling = true;
    ::SetDlgItemTextW(dialog.window, kEdits + static_cast<int>(app::kPasswordRow), L"");
    ::EndDialog(dialog.window, result);
}

void Build(Dialog& dialog) {
    HWND window = dialog.window;
    app::SettingsForm& form = dialog.form;
    const UINT dpi = DpiOf(window);
    ::SetWindowTextW(window, Wide(form.Title()).c_str());
    const auto add = [&](const wchar_t* kind, const std::wstring& text, DWORD style, int id,
                         DWORD extended = 0) {
        // Size and place are dummies here; Refresh lays everything out at the end.
        return AddControl(window, kind, text.c_str(), style, id, 0, 0, 1, 1, dpi, extended);
    };
    // SS_NOPREFIX shows an ampersand as it is, and SS_EDITCONTROL breaks lines as a multi-line
    // edit control does.
    constexpr DWORD kStatic = SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL;
    add(L"STATIC", Wide(form.Intro()), kStatic, kIntro);
    add(L"STATIC", L"", kStatic, kGeneral);
    add(L"STATIC", Wide(app::AdvancedTitleUtf8()), kStatic, kAdvanced);
    const auto& fields = app::SettingsFields();
    // Created in the order Tab visits them: the fields, then the choices,
    // then the buttons.
    for (std::size_t row = 0; row < fields.size(); ++row) {
        const int id = static_cast<int>(row);
        add(L"STATIC", Wide(fields[row].label) + L"：", kStatic, kLabels + id);
        const DWORD password = row == app::kPasswordRow ? ES_PASSWORD : 0;
        std::wstring wide = Wide(form.InitialValue(row));
        HWND edit = add(L"EDIT", wide, ES_AUTOHSCROLL | WS_TABSTOP | password, kEdits + id,
                        WS_EX_CLIENTEDGE);
        // The edit has its own copy by now, so this one, which may be the password, is not needed.
        Wipe(wide);
        ::SendMessageW(edit, EM_SETCUEBANNER, FALSE,
                       reinterpret_cast<LPARAM>(Wide(fields[row].example).c_str()));
        add(L"STATIC", L"", kStatic, kNotes + id);
    }
    add(L"BUTTON", Wide(app::ShowPasswordUtf8()), BS_AUTOCHECKBOX | WS_TABSTOP, kShowPassword);
    add(L"BUTTON", Wide(app::UseKeyringUtf8()), BS_AUTOCHECKBOX | WS_TABSTOP, kUseKeyring);
    add(L"STATIC", L"", kStatic, kStoreNote);
    add(L"STATIC", Wide(app::RestartNoteUtf8()), kStatic, kRestartNote);
    add(L"BUTTON", Wide(app::MakePrivateUtf8()), BS_PUSHBUTTON | WS_TABSTOP, kMakePrivate);
    add(L"BUTTON", Wide(app::OkUtf8()), BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK);
    add(L"BUTTON", Wide(app::CancelUtf8()), BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL);
    // From here on EN_CHANGE counts as the user's typing and reaches the form.
    dialog.filling = false;
    Refresh(dialog);
    // Centred after Refresh, which gives the window its final size.
    CentreOnScreen(window);
    ::SetFocus(::GetDlgItem(window, kEdits));
}

// The colours of a static control: problems in red, notes in grey; null for
// the system's own.
HBRUSH Colour(const Dialog& dialog, HDC dc, HWND control) {
    const int id = ::GetDlgCtrlID(control);
    // The range test also guards the index below: id 363 is row 3, and an id past the last field
    // never reaches badNote.
    const bool note = id >= kNotes && id < kNotes + static_cast<int>(app::SettingsFields().size());
    const bool bad = id == kGeneral || (id == kStoreNote && dialog.storeBad) ||
                     (note && dialog.badNote[static_cast<std::size_t>(id - kNotes)]);
    if (bad) {
        ::SetTextColor(dc, kProblemColour);
    } else if (note) {
        ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
    } else {
        // The null result makes the procedure return FALSE, and the system then paints the control
        // in its usual way.
        return nullptr;
    }
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    // This brush belongs to the system, so nobody here deletes it.
    return ::GetSysColorBrush(COLOR_BTNFACE);
}

// A control's command; false for one the dialog leaves to the system.
bool Command(Dialog& dialog, int id, int code, HWND control) {
    HWND window = dialog.window;
    app::SettingsForm& form = dialog.form;
    if (id >= kEdits && id < kEdits + static_cast<int>(app::SettingsFields().size())) {
        // Other notifications, and changes made while the dialog fills or empties a field itself,
        // do not reach the form.
        if (code != EN_CHANGE || dialog.filling) {
            return false;
        }
        PassOn(form, static_cast<std::size_t>(id - kEdits), control);
        Refresh(dialog);
        return true;
    }
    switch (id) {
        case kShowPassword: {
            // The box has already toggled itself when the command arrives, so its present state is
            // the one wanted. Character 0 turns masking off; only the display changes, not the
            // form's value.
            const bool shown = ::IsDlgButtonChecked(window, kShowPassword) == BST_CHECKED;
            HWND edit = ::GetDlgItem(window, kEdits + static_cast<int>(app::kPasswordRow));
            ::SendMessageW(edit, EM_SETPASSWORDCHAR, shown ? 0 : 0x25CF, 0);
            ::InvalidateRect(edit, nullptr, TRUE);
            return true;
        }
        case kUseKeyring:
            form.SetUseKeyring(::IsDlgButtonChecked(window, kUseKeyring) == BST_CHECKED);
            // Refresh sets the box from the form again, so it shows what the form holds even if
            // that differs from the click.
            Refresh(dialog);
            return true;
        case kMakePrivate:
            form.MakePrivate();
            Refresh(dialog);
            return true;
        case IDOK:
            // Enter reaches here also while OK is disabled.
            if (form.AllValid() && form.Save()) {
                // Save is tried only when every field is valid, and the dialog ends only if it
                // succeeds. Otherwise it stays open with the values as typed, and Refresh shows
                // what the form now reports.
                EndWithoutPassword(dialog, IDOK);
            } else {
                Refresh(dialog);
            }
            return true;
        case IDCANCEL:
            EndWithoutPassword(dialog, IDCANCEL);
            return true;
        default:
            return false;
    }
}

INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* dialog = DialogObject<Dialog>(window, message, lParam);
    // Messages can arrive before WM_INITDIALOG has brought the object's address; they are left to
    // the system.
    if (dialog == nullptr) {
        return FALSE;
    }
    switch (message) {
        case WM_INITDIALOG:
            dialog->window = window;
            Build(*dialog);
            return FALSE;  // the focus is set
        case WM_DPICHANGED:
            // The text heights and the choice of one or two columns are worked out anew for the
            // new DPI.
            Lay(*dialog);
            return TRUE;
        case WM_CTLCOLORSTATIC:
            // The WM_CTLCOLOR messages are an exception among dialog messages: the brush itself is
            // the procedure's return value.
            return reinterpret_cast<INT_PTR>(
                Colour(*dialog, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
        case WM_COMMAND:
            return Command(*dialog, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam))
                       ? TRUE
                       : FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

app::BlockingCall Blocking() {
    return [](const std::function<void()>& call) {
        HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Without an event there is nothing to wait on, so the call runs on this thread and the
        // window does not repaint meanwhile.
        if (done == nullptr) {
            call();
            return;
        }
        // The worker uses call and done by reference, which holds because this function does not
        // return before the join.
        std::thread worker([&] {
            call();
            ::SetEvent(done);
        });
        // Paint and answer messages sent by other windows; input waits.
        while (::MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_PAINT | QS_SENDMESSAGE) ==
               WAIT_OBJECT_0 + 1) {
            MSG message{};
            // Only paint messages are taken out, and sent messages are answered during the peek.
            // Keys and clicks stay queued until the call is over, so the user cannot change a
            // field in the middle of it.
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) {
                ::DispatchMessageW(&message);
            }
        }
        worker.join();
        ::CloseHandle(done);
    };
}

std::optional<fax::ServiceSettings> RunSettingsDialog(HWND owner, const std::filesystem::path& file,
                                                      const keyring::PasswordStore& store,
                                                      app::SettingsFormStart start) {
    // The members are given in the order of their declaration. The last one, filling, has to start
    // as true, because Build puts the initial values in the fields before it lets changes through.
    Dialog dialog{app::SettingsForm(file, store, std::move(start), Blocking()),
                  nullptr,
                  nullptr,
                  std::vector<bool>(app::SettingsFields().size()),  // a mark per field
                  false,
                  true};
    const INT_PTR result = RunDialog(owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                     &Procedure, reinterpret_cast<LPARAM>(&dialog));
    // Cancel, Escape, the close button and a dialog that failed to open all end here, and the
    // form's edits are dropped with it.
    if (result != IDOK) {
        return std::nullopt;
    }
    return dialog.form.Values();
}

std::optional<fax::ServiceSettings> EditSettings(HWND owner, const fax::ServiceSettings& current) {
    // Both the store and the path live here until the dialog has ended, so the form can use them
    // throughout the run.
    const keyring::PasswordStore store;
    const std::filesystem::path file = fax::DefaultSettingsPath();
    return RunSettingsDialog(owner, file, store, app::StartFromRunning(file, current));
}

}  // namespace win32
