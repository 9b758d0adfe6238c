/*
 * Runs the recipients dialog for one choice and returns the numbers, or nothing unless it ended
 * with IDOK. Contacts and groups picked from the book are appended as text to the numbers box, so
 * that box is the single source that Refresh hands to the model. The balance is read on a worker
 * thread, which stores its result and posts kBalanceRead; controls and model are touched on the
 * dialog's thread alone. Sending needs both the end of that read and a model that is ready.
 */
#include "RecipientsWindow.h"

#include <commctrl.h>

#include <utility>

#include "PhoneBookWindow.h"
#include "fax/Paths.h"

namespace win32 {
namespace {

constexpr int kWidth = 780;  // client size, logical pixels
constexpr int kHeight = 460;
// Given to the list together with app::ContactColumns(); they add up to 460, inside the list's
// width of 474.
constexpr int kColumnWidths[] = {90, 110, 110, 70, 80};
// Posted by the balance's worker once it has read.
constexpr UINT kBalanceRead = WM_APP + 3;

// Serves one run of the dialog. It cannot be copied, because the dialog and the worker both hold
// its address.
class RecipientsWindow {
  public:
    RecipientsWindow(const fax::ServiceSettings& settings, std::wstring document)
        : settings_(settings), document_(std::move(document)) {}
    ~RecipientsWindow() {
        // A std::thread destroyed while joinable ends the program, so a dialog closed before
        // kBalanceRead was handled waits here. The settings are cleared only after the join, as
        // the worker reads them.
        if (reader_.joinable()) {
            reader_.join();  // a read under way ends by its answer or time-out
        }
        settings_.Clear();
    }
    RecipientsWindow(const RecipientsWindow&) = delete;
    RecipientsWindow& operator=(const RecipientsWindow&) = delete;

    std::optional<std::vector<std::string>> Run(HWND owner) {
        const INT_PTR ended =
            RunDialog(owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                      &DialogProcedure<RecipientsWindow>, reinterpret_cast<LPARAM>(this));
        // Anything but IDOK counts as cancelled, including a dialog that could not be opened.
        if (ended != IDOK) {
            return std::nullopt;
        }
        // The model still holds the text that Send gave it just before ending the dialog.
        return model_.Numbers();
    }

  private:
    friend INT_PTR CALLBACK DialogProcedure<RecipientsWindow>(HWND, UINT, WPARAM, LPARAM);
    INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_INITDIALOG:
                dialog_ = dialog;
                ::SetWindowTextW(dialog_, L"发送给多个号码");
                SetClientSize(dialog_, Scale(kWidth, DpiOf(dialog_)),
                              Scale(kHeight, DpiOf(dialog_)));
                // The order matters: LoadBook fills controls that AddControls creates, and the
                // worker needs dialog_ set to post its message. Refresh then draws the state in
                // which the balance is still awaited.
                AddControls();
                LoadBook();
                StartBalance();
                Refresh();
                CentreOnScreen(dialog_);
                ::SetFocus(::GetDlgItem(dialog_, kRecipientsTyped));
                return FALSE;  // the focus was set here
            case kBalanceRead:
                // The join comes before read_ is touched: it ensures the worker has finished with
                // it, so no lock is needed. It also leaves reader_ not joinable, and the
                // destructor then has nothing to wait for.
                reader_.join();
                model_.SetBalance(std::move(*read_));
                read_.reset();
                balanceRead_ = true;
                Refresh();
                return TRUE;
            case WM_NOTIFY:
                // A dialog procedure's own return value does not carry the answer to WM_NOTIFY, so
                // Notified's result goes through AnswerNotify.
                return AnswerNotify(dialog_, Notified(*reinterpret_cast<const NMHDR*>(lParam)));
            case WM_COMMAND:
                return Command(LOWORD(wParam), HIWORD(wParam));
            default:
                return FALSE;
        }
    }

    INT_PTR Command(int id, int code) {
        switch (id) {
            case kRecipientsTyped:
                if (code == EN_CHANGE) {
                    Refresh();
                }
                return TRUE;
            case kRecipientsSearch:
                if (code == EN_CHANGE) {
                    ShowContacts();
                }
                return TRUE;
            case kRecipientsGroup:
                if (code == CBN_SELCHANGE) {
                    ShowContacts();
                }
                return TRUE;
            case kRecipientsAddContacts:
                AddSelected();
                return TRUE;
            case kRecipientsAddGroup:
                AddGroup();
                return TRUE;
            case kRecipientsOpenBook:
                // Contacts added or changed there are offered here at once.
                ShowPhoneBook(dialog_, fax::DefaultPhoneBookPath());
                // Reloading selects all contacts again, while the search text stays and still
                // filters the list.
                LoadBook();
                return TRUE;
            case IDOK:
                Send();
                return TRUE;
            case IDCANCEL:
                ::EndDialog(dialog_, IDCANCEL);
                return TRUE;
            default:
                return FALSE;
        }
    }

    void AddControls() {
        const UINT dpi = DpiOf(dialog_);
        const std::wstring document = document_.empty()
                                          ? L"还没有选择文件：请先在主窗口选择要发送的文件。"
                                          : L"要发送的文件：" + document_;
        AddControl(dialog_, L"STATIC", document.c_str(), SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS,
                   kRecipientsDocument, 8, 8, kWidth - 16, 20, dpi);
        // The phone book side.
        AddControl(dialog_, L"STATIC", L"从通讯录选择（分组）：", SS_LEFT | SS_NOPREFIX,
                   kRecipientsGroupLabel, 8, 38, 150, 20, dpi);
        // The height of 200 includes the list that drops down, not just the closed box.
        AddControl(dialog_, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL,
                   kRecipientsGroup, 158, 34, 150, 200, dpi);
        AddControl(dialog_, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, kRecipientsSearch, 316, 34,
                   166, 24, dpi, WS_EX_CLIENTEDGE);
        ::SendDlgItemMessageW(dialog_, kRecipientsSearch, EM_SETCUEBANNER, TRUE,
                              reinterpret_cast<LPARAM>(L"输入姓名、号码或单位搜索"));
        // LVS_SHOWSELALWAYS keeps the chosen rows visible when the focus moves to another control,
        // such as the button that adds them.
        list_ = AddVirtualList(dialog_, kRecipientsContacts, LVS_SHOWSELALWAYS | WS_TABSTOP,
                               app::ContactColumns(), kColumnWidths, 8, 64, 474, 300, dpi);
        // This text has the same rectangle as the list; LoadBook shows one of the two and hides
        // the other.
        AddControl(dialog_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kRecipientsBookProblem, 8, 64,
                   474, 300, dpi);
        ::ShowWindow(::GetDlgItem(dialog_, kRecipientsBookProblem), SW_HIDE);
        AddControl(dialog_, L"BUTTON", L"加入所选联系人", BS_PUSHBUTTON | WS_TABSTOP,
                   kRecipientsAddContacts, 8, 372, 130, 28, dpi);
        AddControl(dialog_, L"BUTTON", L"加入整个分组", BS_PUSHBUTTON | WS_TABSTOP,
                   kRecipientsAddGroup, 146, 372, 120, 28, dpi);
        AddControl(dialog_, L"BUTTON", L"打开通讯录…", BS_PUSHBUTTON | WS_TABSTOP,
                   kRecipientsOpenBook, 362, 372, 120, 28, dpi);
        // The numbers side.
        AddControl(dialog_, L"STATIC", L"发往这些号码（每行一个，或用逗号分隔）：",
                   SS_LEFT | SS_NOPREFIX, kRecipientsNumbersLabel, 494, 38, 278, 20, dpi);
        // ES_WANTRETURN makes Enter start a new line here instead of pressing the default button.
        AddControl(dialog_, L"EDIT", L"",
                   ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                   kRecipientsTyped, 494, 64, 278, 180, dpi, WS_EX_CLIENTEDGE);
        AddControl(dialog_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kRecipientsProblems, 494, 250,
                   278, 76, dpi);
        AddControl(dialog_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kRecipientsCount, 494, 330, 278,
                   20, dpi);
        AddControl(dialog_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kRecipientsBalance, 494, 352,
                   278, 40, dpi);
        AddControl(dialog_, L"BUTTON", L"发送", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, kWidth - 196,
                   kHeight - 40, 90, 28, dpi);
        AddControl(dialog_, L"BUTTON", L"取消", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, kWidth - 98,
                   kHeight - 40, 90, 28, dpi);
        font_ = MakeFont(dpi);
        SetFontOnAll(dialog_, font_.get());
    }

    // Opens the book afresh, at the start and after each visit to the phone book window. It
    // handles both outcomes in full, so a book that failed before can become usable and the other
    // way round.
    void LoadBook() {
        // The model was built over *book_, so it is dropped before the book.
        contacts_.reset();
        book_.reset();
        groups_.clear();
        HWND group = ::GetDlgItem(dialog_, kRecipientsGroup);
        ::SendMessageW(group, CB_RESETCONTENT, 0, 0);
        auto opened = journal::PhoneBook::Open(fax::DefaultPhoneBookPath());
        if (!opened) {
            // Typed numbers still work; the book's part says why it is off.
            ::SetDlgItemTextW(dialog_, kRecipientsBookProblem,
                              Wide(app::PhoneBookUnavailableText(opened.error())).c_str());
            SetRowCount(list_, 0);
            ::ShowWindow(list_, SW_HIDE);
            ::ShowWindow(::GetDlgItem(dialog_, kRecipientsBookProblem), SW_SHOW);
            for (int id : {kRecipientsGroup, kRecipientsSearch, kRecipientsAddContacts,
                           kRecipientsAddGroup}) {
                ::EnableWindow(::GetDlgItem(dialog_, id), FALSE);
            }
            return;
        }
        ::ShowWindow(::GetDlgItem(dialog_, kRecipientsBookProblem), SW_HIDE);
        ::ShowWindow(list_, SW_SHOW);
        for (int id :
             {kRecipientsGroup, kRecipientsSearch, kRecipientsAddContacts, kRecipientsAddGroup}) {
            ::EnableWindow(::GetDlgItem(dialog_, id), TRUE);
        }
        book_.emplace(std::move(*opened));
        contacts_.emplace(*book_);
        // The empty name at index 0 stands for all contacts and keeps groups_ in step with the
        // combo box. With groups A and B it holds "", A, B, so choice 2 is B. If the groups cannot
        // be read, only the first entry remains.
        groups_.emplace_back();
        const auto groups = contacts_->Groups();
        if (groups) {
            for (const journal::GroupInfo& info : *groups) {
                groups_.push_back(info.name);
            }
        }
        FillGroupChoice(group, groups ? *groups : std::vector<journal::GroupInfo>(), 0);
        ShowContacts();
    }

    // Gives "" for all contacts, and also when nothing is selected: CB_GETCURSEL then returns -1,
    // which the signed test rejects before the cast to an index.
    std::string ChosenGroup() const {
        const LRESULT choice = ::SendDlgItemMessageW(dialog_, kRecipientsGroup, CB_GETCURSEL, 0, 0);
        return choice > 0 && static_cast<std::size_t>(choice) < groups_.size()
                   ? groups_[static_cast<std::size_t>(choice)]
                   : std::string();
    }

    void ShowContacts() {
        if (!contacts_) {
            return;
        }
        // Search and group are applied together. When the query fails the list is emptied, so no
        // rows of an earlier query stay on view.
        const auto shown =
            contacts_->Show(Utf8(TextOf(::GetDlgItem(dialog_, kRecipientsSearch))), ChosenGroup());
        SetRowCount(list_, shown ? contacts_->RowCount() : 0);
    }

    LRESULT Notified(const NMHDR& header) {
        // The virtual list stores no texts and asks for cells as it draws. Without a model there
        // is nothing to answer from, so the request is passed over.
        if (header.idFrom == kRecipientsContacts && contacts_) {
            GiveRequestedCell(header, contacts_->RowCount(),
                              [this](std::int64_t row) { return ContactCellsAt(*contacts_, row); });
        }
        return 0;
    }

    // Adds each number on a line of its own after what the user typed. A box holding 123, given
    // 456 and 789, ends with three lines; text that already ends in a line break gets no second
    // one, so no blank line appears.
    void Append(const std::vector<std::string>& numbers) {
        std::wstring text = TextOf(::GetDlgItem(dialog_, kRecipientsTyped));
        for (const std::string& number : numbers) {
            if (!text.empty() && text.back() != L'\n') {
                text += L"\r\n";
            }
            text += Wide(number);
        }
        ::SetDlgItemTextW(dialog_, kRecipientsTyped, text.c_str());
    }

    void AddSelected() {
        std::vector<std::string> numbers;
        // Each search starts after the row found last, and a negative result ends the loop.
        // Without a book the list has no rows, so contacts_ is not used while empty. A contact
        // that cannot be read is skipped.
        for (LRESULT row = NextSelected(list_); row >= 0; row = NextSelected(list_, row)) {
            if (const auto contact = contacts_->Row(row)) {
                numbers.push_back(contact->number);
            }
        }
        Append(numbers);
    }

    void AddGroup() {
        const std::string group = ChosenGroup();
        // An empty name means all contacts, which are not added as a group; the user has to choose
        // one. The search text plays no part: the whole group is added even when the list shows
        // fewer.
        if (group.empty() || !book_) {
            return;
        }
        if (const auto numbers = app::GroupNumbers(*book_, group)) {
            Append(*numbers);
        }
    }

    void StartBalance() {
        // The gateway may take its time: the dialog stays usable meanwhile.
        reader_ = std::thread([this] {
            // The result is stored before the message is posted, so the handler finds it there. If
            // the dialog has closed meanwhile, the message is not handled and read_ goes with this
            // object.
            read_.emplace(app::ReadBalance(settings_));
            ::PostMessageW(dialog_, kBalanceRead, 0, 0);
        });
    }

    // Reads the typed text anew and redraws all that depends on it. It runs on each edit by the
    // user, when the balance arrives and once more before sending.
    void Refresh() {
        model_.SetTyped(Utf8(TextOf(::GetDlgItem(dialog_, kRecipientsTyped))));
        std::string problems;
        for (const std::string& problem : model_.Problems()) {
            // Puts the line break between problems only: "a" and "b" become "a\nb", with none at
            // the end.
            problems += (problems.empty() ? "" : "\n") + problem;
        }
        ::SetDlgItemTextW(dialog_, kRecipientsProblems, Wide(problems).c_str());
        ::SetDlgItemTextW(dialog_, kRecipientsCount, Wide(model_.CountText()).c_str());
        ::SetDlgItemTextW(dialog_, kRecipientsBalance, Wide(model_.BalanceText()).c_str());
        ::EnableWindow(::GetDlgItem(dialog_, IDOK), balanceRead_ && model_.Ready());
    }

    void Send() {
        Refresh();
        // Tested again on the text just read, without relying on the button's state.
        if (!balanceRead_ || !model_.Ready()) {
            return;
        }
        if (const std::optional<std::string> question = model_.SendAnywayQuestion()) {
            // No is the default answer, so pressing Enter by habit does not send.
            if (::MessageBoxW(dialog_, Wide(*question).c_str(), ApplicationTitle().c_str(),
                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
                return;
            }
        }
        ::EndDialog(dialog_, IDOK);
    }

    fax::ServiceSettings settings_;
    std::wstring document_;
    HWND dialog_ = nullptr;
    HWND list_ = nullptr;
    Font font_;
    app::RecipientsModel model_;
    // Says only that the worker has finished, whether or not it obtained a balance.
    bool balanceRead_ = false;
    std::optional<app::BalanceRead> read_;  // the worker's, taken once it has ended
    std::thread reader_;
    std::optional<journal::PhoneBook> book_;
    // Declared after book_, so it is destroyed before the book it was built over.
    std::optional<app::PhoneBookModel> contacts_;
    std::vector<std::string> groups_;  // the group list's names; "" for all
};

}  // namespace

std::optional<std::vector<std::string>> ChooseRecipients(HWND owner,
                                                         const fax::ServiceSettings& settings,
                                                         const std::wstring& document) {
    // The result is built before the window object is destroyed; returning can therefore wait for
    // a balance read still under way.
    RecipientsWindow window(settings, document);
    return window.Run(owner);
}

}  // namespace win32
