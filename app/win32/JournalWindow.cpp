/*
 * Shows the send journal in a modeless dialog and starts repeat sends from it. Reload reads the
 * store into model_ under the current filter, the virtual list asks Notified for cells as it
 * draws, and Grow loads more rows ahead of scrolling. Two slow reads run on threads: Refresh's
 * gateway sync, finished by Synced, and the account balance, finished by BalanceArrived. A worker
 * stores its result and posts a message, and the window's thread joins it before reading that
 * result. A joinable thread therefore means the operation is still pending. Closing hides the
 * window; the object keeps its state.
 */
#include "JournalWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <fstream>
#include <utility>

#include "fax/Paths.h"

namespace win32 {
namespace {

constexpr int kWidth = 940;  // client size, logical pixels
constexpr int kHeight = 480;
constexpr COLORREF kMarked = RGB(255, 228, 225);
constexpr int kColumnWidths[] = {140, 180, 110, 210, 110, 150};  // the longest outcome whole
// Posted by the sync's worker once it has ended.
constexpr UINT kSynced = WM_APP + 2;
// Posted by the balance's worker for 仅重发失败的 once it has ended.
constexpr UINT kBalanceArrived = WM_APP + 5;

}  // namespace

JournalWindow::JournalWindow(HWND owner, std::filesystem::path journal, app::JournalSends sends,
                             fax::ServiceSettings settings)
    : journal_(std::move(journal)), sends_(std::move(sends)), settings_(std::move(settings)) {
    // WM_INITDIALOG is handled while the dialog is being created, so journal_ and settings_ must
    // already be in place: its handler reads the journal and starts the first sync.
    dialog_ = OpenDialog(
        owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
        &DialogProcedure<JournalWindow>, reinterpret_cast<LPARAM>(this));
    if (dialog_ != nullptr) {
        ::SetWindowTextW(dialog_, L"传真记录");
        CentreOnScreen(dialog_);
        ::ShowWindow(dialog_, SW_SHOW);
    }
}

JournalWindow::~JournalWindow() {
    // A sync or a balance read under way ends by its answer or time-out.
    for (std::thread* worker : {&worker_, &balanceReader_}) {
        // Both threads use members of this object and post to dialog_, so they must end before
        // either goes. Destroying a joinable std::thread would also end the process.
        if (worker->joinable()) {
            worker->join();
        }
    }
    if (dialog_ != nullptr) {
        ::DestroyWindow(dialog_);
    }
}

void JournalWindow::Raise() {
    if (dialog_ != nullptr) {
        Reload();
        Refresh();
        ::ShowWindow(dialog_, SW_SHOW);
        ::SetForegroundWindow(dialog_);
    }
}

void JournalWindow::AddControls() {
    const UINT dpi = DpiOf(dialog_);
    AddControl(dialog_, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, kJournalFilter, 0, 0, 1, 1, dpi,
               WS_EX_CLIENTEDGE);
    ::SendDlgItemMessageW(dialog_, kJournalFilter, EM_SETCUEBANNER, TRUE,
                          reinterpret_cast<LPARAM>(L"按文件名、号码或编号查找"));
    HWND outcome = AddControl(dialog_, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL,
                              kJournalOutcome, 0, 0, 1, 1, dpi);
    // Reload uses the box's index into OutcomeChoices, so the entries must keep that order,
    // without sorting.
    for (const auto& [label, value] : app::OutcomeChoices()) {
        ::SendMessageW(outcome, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(label).c_str()));
    }
    ::SendMessageW(outcome, CB_SETCURSEL, 0, 0);
    list_ = AddVirtualList(dialog_, kJournalList, LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP,
                           app::JournalColumns(), kColumnWidths, 0, 0, 1, 1, dpi);
    const std::pair<int, const wchar_t*> buttons[] = {{kJournalResend, L"再次发送"},
                                                      {kJournalResendFailed, L"仅重发失败的"},
                                                      {kJournalOpenFolder, L"打开所在文件夹"},
                                                      {kJournalExport, L"导出"},
                                                      {kJournalRefresh, L"刷新"}};
    for (const auto& [id, text] : buttons) {
        AddControl(dialog_, L"BUTTON", text, BS_PUSHBUTTON | WS_TABSTOP, id, 0, 0, 1, 1, dpi);
    }
    AddControl(dialog_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kJournalStatus, 0, 0, 1, 1, dpi);
    Lay();
    UpdateButtons();
}

void JournalWindow::Lay() {
    const UINT dpi = DpiOf(dialog_);
    font_ = MakeFont(dpi);
    RECT client{};
    ::GetClientRect(dialog_, &client);
    // PlaceControl scales by the DPI, so the client size is first turned back into logical pixels:
    // 1410 px at 144 DPI gives 940.
    const int width = MulDiv(client.right, 96, static_cast<int>(dpi));
    const int height = MulDiv(client.bottom, 96, static_cast<int>(dpi));
    PlaceControl(::GetDlgItem(dialog_, kJournalFilter), 8, 8, width - 200, 24, dpi);
    // A drop-down box's height includes its opened list, hence 200 in a row 24 high.
    PlaceControl(::GetDlgItem(dialog_, kJournalOutcome), width - 184, 8, 176, 200, dpi);
    // In a client area 480 high the list runs from 40 to 400, the buttons from 408 to 436 and the
    // status line from 442 to 476.
    PlaceControl(list_, 8, 40, width - 16, height - 120, dpi);
    // With 8 between them the buttons start at 8, 112, 232, 368 and 456.
    int left = 8;
    for (const auto& [id, buttonWidth] : {std::pair{kJournalResend, 96},
                                          {kJournalResendFailed, 112},
                                          {kJournalOpenFolder, 128},
                                          {kJournalExport, 80},
                                          {kJournalRefresh, 80}}) {
        PlaceControl(::GetDlgItem(dialog_, id), left, height - 72, buttonWidth, 28, dpi);
        left += buttonWidth + 8;
    }
    PlaceControl(::GetDlgItem(dialog_, kJournalStatus), 8, height - 38, width - 16, 34, dpi);
    SetFontOnAll(dialog_, font_.get());
}

void JournalWindow::Refresh() {
    // Stays joinable after the thread has ended, until Synced joins it, so a finished sync cannot
    // be overwritten before its result is shown.
    if (worker_.joinable()) {
        return;  // one sync at a time
    }
    ::EnableWindow(::GetDlgItem(dialog_, kJournalRefresh), FALSE);
    SetStatus("正在向网关查询状态报告…");
    // The gateway may take its time: the window stays usable meanwhile.
    worker_ = std::thread([this] {
        // synced_ is written here and read by Synced after the join, which orders the two threads
        // without a lock.
        synced_ = app::SyncJournal(journal_, settings_);
        ::PostMessageW(dialog_, kSynced, 0, 0);
    });
}

void JournalWindow::Synced() {
    worker_.join();
    ::EnableWindow(::GetDlgItem(dialog_, kJournalRefresh), TRUE);
    Reload();
    // Reload has just put its own text on the status line, the unmatched reports or an error. It
    // is read back and set below the sync's answer so that neither is lost.
    const std::string unmatched = Utf8(TextOf(::GetDlgItem(dialog_, kJournalStatus)));
    SetStatus(unmatched.empty() ? synced_ : synced_ + "\n" + unmatched);
}

void JournalWindow::SetStatus(const std::string& utf8) {
    ::SetDlgItemTextW(dialog_, kJournalStatus, Wide(utf8).c_str());
}

void JournalWindow::Reload() {
    // The chosen row stays chosen wherever new rows put it: a row is known
    // by its id, never by its place.
    const journal::SendRecord* chosen = Selected();
    // Copied now, since replacing model_ below ends the life of the record chosen points to; 0
    // matches no row.
    const std::int64_t keep = chosen != nullptr ? chosen->id : 0;  // ids start at 1
    journal::Result<journal::Journal> store = journal::Journal::Open(journal_);
    if (!store) {
        // Rows and count go together: a list with a count left over would ask for rows the model
        // no longer has.
        model_ = {};
        SetRowCount(list_, 0);
        SetStatus(app::JournalUnavailableText(store.error()));
        return;
    }
    const LRESULT choice = ::SendDlgItemMessageW(dialog_, kJournalOutcome, CB_GETCURSEL, 0, 0);
    // Loaded aside, so that a failed read leaves the rows on screen as they were.
    app::JournalModel model;
    if (const auto loaded = model.Load(
            *store, Utf8(TextOf(::GetDlgItem(dialog_, kJournalFilter))),
            app::OutcomeChoices()[choice < 0 ? 0 : static_cast<std::size_t>(choice)].second);
        !loaded) {
        SetStatus(app::JournalUnavailableText(loaded.error()));
        return;
    }
    model_ = std::move(model);
    SetRowCount(list_, static_cast<std::int64_t>(model_.Rows().size()));
    // Empty when the filter hides the row or nothing was chosen; -1 then stands for no row.
    const std::optional<std::size_t> row = model_.IndexOf(keep);
    SelectOnly(list_, row ? static_cast<LRESULT>(*row) : -1);
    UpdateButtons();
    const auto unmatched = store->UnmatchedReports();
    SetStatus(unmatched ? app::UnmatchedReportsText(*unmatched) : std::string());
}

// Loads further rows when the last visible one comes within kAhead of the end. With 500 rows
// loaded, row 299 returns early (499 < 500) and row 300 loads. The list then gets the new count
// without a redraw or a jump.
void JournalWindow::Grow(int lastShown) {
    // A page ahead of the view, so scrolling never waits at the end.
    constexpr int kAhead = 200;
    if (!model_.MayHaveMore() || lastShown + kAhead < static_cast<int>(model_.Rows().size())) {
        return;
    }
    journal::Result<journal::Journal> store = journal::Journal::Open(journal_);
    const journal::Result<void> grown =
        store ? model_.LoadMore(*store) : fax::Unexpected(store.error());
    if (!grown) {
        SetStatus(app::JournalUnavailableText(grown.error()));
        return;
    }
    ::SendMessageW(list_, LVM_SETITEMCOUNT, model_.Rows().size(),
                   LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

// The pointer leads into model_ and is good until the model next changes. Null when nothing is
// selected or the index lies beyond the loaded rows.
const journal::SendRecord* JournalWindow::Selected() const {
    const LRESULT index = NextSelected(list_);
    if (index < 0 || static_cast<std::size_t>(index) >= model_.Rows().size()) {
        return nullptr;
    }
    return &model_.Rows()[static_cast<std::size_t>(index)];
}

void JournalWindow::Tell(const std::string& text, UINT icon) {
    ::MessageBoxW(dialog_, Wide(text).c_str(), ApplicationTitle().c_str(), MB_OK | icon);
}

bool JournalWindow::Ask(const std::string& question, bool defaultYes) {
    return ::MessageBoxW(
               dialog_, Wide(question).c_str(), ApplicationTitle().c_str(),
               MB_YESNO | MB_ICONQUESTION | (defaultYes ? MB_DEFBUTTON1 : MB_DEFBUTTON2)) == IDYES;
}

void JournalWindow::ResendSelected() {
    const journal::SendRecord* row = Selected();
    if (row == nullptr) {
        SetStatus("请先在表中选中一行，再按“再次发送”。");
        return;
    }
    const bool go = app::ConfirmResend(
        *row, [this](const std::string& text) { Tell(text, MB_ICONWARNING); },
        [this](const std::string& question) { return Ask(question, false); });
    if (go && sends_.resend) {
        sends_.resend(*row);
    }
}

// Form1 calls this at both the start and the end of a send, after switching its controls; the rows
// are reread just at the end.
void JournalWindow::SendingChanged() {
    UpdateButtons();
    if (sends_.busy && !sends_.busy()) {
        Reload();  // the rows it added, with their outcomes
    }
}

void JournalWindow::UpdateButtons() {
    // Off as well while a balance is being read, because one resend is prepared at a time in
    // resending_ and balance_.
    const bool on = !balanceReader_.joinable() && app::OfferResendFailed(Selected(), sends_);
    ::EnableWindow(::GetDlgItem(dialog_, kJournalResendFailed), on ? TRUE : FALSE);
}

void JournalWindow::ResendFailedSelected() {
    const journal::SendRecord* row = Selected();
    // Also guards the assignment to balanceReader_ below: assigning to a std::thread that is still
    // joinable ends the process.
    if (balanceReader_.joinable() || !app::OfferResendFailed(row, sends_)) {
        return;
    }
    journal::Result<journal::Journal> store = journal::Journal::Open(journal_);
    journal::Result<app::FailedOfBatch> failed =
        store ? app::FindFailedOfBatch(*store, *row) : fax::Unexpected(store.error());
    if (!failed) {
        SetStatus(app::JournalUnavailableText(failed.error()));
        return;
    }
    const bool go = app::ConfirmResendFailed(
        *failed, [this](const std::string& text) { Tell(text, MB_ICONINFORMATION); },
        [this](const std::string& question) { return Ask(question, false); });
    if (!go) {
        return;
    }
    // The balance as before any batch, read off the window's thread.
    resending_ = std::move(*failed);
    // Emptied before the thread starts, which is then the only one to touch it until the join.
    balance_.reset();
    SetStatus("正在读取账户余额…");
    balanceReader_ = std::thread([this] {
        balance_.emplace(app::ReadBalance(settings_));
        ::PostMessageW(dialog_, kBalanceArrived, 0, 0);
    });
    UpdateButtons();
}

void JournalWindow::BalanceArrived() {
    balanceReader_.join();
    const app::FailedOfBatch failed = std::move(*resending_);
    const app::BalanceRead balance = std::move(*balance_);
    // Emptied before Ask, whose box runs its own message loop in which other handlers can run.
    resending_.reset();
    balance_.reset();
    SetStatus("");
    const bool yes =
        Ask(app::ResendFailedQuestion(failed, balance), app::ResendFailedDefault(balance));
    if (const std::string wait = app::StartResendFailed(failed, yes, sends_); !wait.empty()) {
        SetStatus(wait);
    }
    UpdateButtons();
}

void JournalWindow::OpenFolder() {
    if (const journal::SendRecord* row = Selected()) {
        // The folder itself is opened: no command line is built from the path.
        ::ShellExecuteW(dialog_, L"open", app::DocumentFolder(*row).wstring().c_str(), nullptr,
                        nullptr, SW_SHOWNORMAL);
    }
}

void JournalWindow::Export() {
    std::vector<wchar_t> chosen(32768, L'\0');
    const std::wstring suggested = L"传真记录.csv";
    // Copies no terminator; the zeroed buffer supplies it.
    suggested.copy(chosen.data(), suggested.size());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = dialog_;
    dialog.lpstrFilter = L"CSV 文件 (*.csv)\0*.csv\0";
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    dialog.lpstrDefExt = L"csv";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!::GetSaveFileNameW(&dialog)) {
        return;
    }
    const std::filesystem::path file(chosen.data());
    journal::Result<journal::Journal> store = journal::Journal::Open(journal_);
    const journal::Result<std::string> all =
        store ? model_.Csv(*store) : fax::Unexpected(store.error());
    // Tested before the file is opened, since opening truncates it: a failed read leaves an
    // existing file whole.
    if (!all) {
        SetStatus(app::JournalUnavailableText(all.error()));
        return;
    }
    const std::string& csv = *all;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(csv.data(), static_cast<std::streamsize>(csv.size()));
    // Closed before out is tested, because a full disk may show up at the last flush.
    out.close();
    SetStatus(out ? "已导出到“" + fax::Utf8Of(file) + "”。"
                  : "无法写入“" + fax::Utf8Of(file) + "”。请换一个位置再导出。");
}

LRESULT JournalWindow::Notified(const NMHDR& header) {
    if (header.idFrom != kJournalList) {
        return 0;
    }
    // The virtual list stores no text and asks for a cell's contents when it draws it.
    if (GiveRequestedCell(
            header, static_cast<std::int64_t>(model_.Rows().size()), [this](std::int64_t row) {
                return app::JournalCells(model_.Rows()[static_cast<std::size_t>(row)]);
            })) {
        return 0;
    }
    if (header.code == LVN_ITEMCHANGED) {
        UpdateButtons();  // the chosen row decides 仅重发失败的
        return 0;
    }
    if (header.code == LVN_ODCACHEHINT) {
        Grow(reinterpret_cast<const NMLVCACHEHINT&>(header).iTo);
        return 0;
    }
    if (header.code == NM_CUSTOMDRAW) {
        // The colour is handed back by writing into the notification's own structure, hence the
        // const_cast. The list asks per row because CDDS_PREPAINT was answered with
        // CDRF_NOTIFYITEMDRAW.
        auto& draw = const_cast<NMLVCUSTOMDRAW&>(reinterpret_cast<const NMLVCUSTOMDRAW&>(header));
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
            return CDRF_NOTIFYITEMDRAW;
        }
        if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            const std::size_t index = draw.nmcd.dwItemSpec;
            if (index < model_.Rows().size() && app::IsMarked(model_.Rows()[index])) {
                draw.clrTextBk = kMarked;
            }
            return CDRF_DODEFAULT;
        }
    }
    return 0;
}

INT_PTR JournalWindow::Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // The constructor has not yet received the handle, and the calls below need it.
            dialog_ = dialog;
            SetClientSize(dialog_, Scale(kWidth, DpiOf(dialog_)), Scale(kHeight, DpiOf(dialog_)));
            AddControls();
            Reload();
            Refresh();
            return TRUE;
        case kSynced:
            Synced();
            return TRUE;
        case kBalanceArrived:
            BalanceArrived();
            return TRUE;
        case WM_SIZE:
            // SetClientSize above can already send WM_SIZE, before AddControls has made the list.
            if (list_ != nullptr) {
                Lay();
            }
            return TRUE;
        case WM_NOTIFY:
            // A dialog procedure's own return value does not reach the sender of WM_NOTIFY, so the
            // answer goes through AnswerNotify.
            return AnswerNotify(dialog_, Notified(*reinterpret_cast<const NMHDR*>(lParam)));
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kJournalFilter:
                    if (HIWORD(wParam) == EN_CHANGE) {
                        Reload();
                    }
                    return TRUE;
                case kJournalOutcome:
                    if (HIWORD(wParam) == CBN_SELCHANGE) {
                        Reload();
                    }
                    return TRUE;
                case kJournalResend:
                    ResendSelected();
                    return TRUE;
                case kJournalResendFailed:
                    ResendFailedSelected();
                    return TRUE;
                case kJournalOpenFolder:
                    OpenFolder();
                    return TRUE;
                case kJournalExport:
                    Export();
                    return TRUE;
                case kJournalRefresh:
                    Refresh();
                    return TRUE;
                // Hidden rather than destroyed, so a worker's message still has a window to reach
                // and Form1 can raise it again.
                case IDCANCEL:  // Escape or the close box
                    ::ShowWindow(dialog_, SW_HIDE);
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

}  // namespace win32
