/*
 * Shows the contacts in a modal dialog with a group list, a search box and a virtual table, and
 * carries out adding, editing, removing, grouping and CSV import and export. Open makes the book
 * and then the model over it; until both exist, closing is the one command that works. User
 * actions go through the model, whose app::Answer reaches Show, which reloads the groups, queries
 * the rows again and puts the answer in the status line. Text input comes from FieldsDialog, which
 * calls back into the model while it is still open, so a refused entry can be corrected in place.
 */
#include "PhoneBookWindow.h"

#include <commctrl.h>
#include <commdlg.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ui.h"
#include "appcore/PhoneBookModel.h"
#include "fax/Paths.h"
#include "journal/PhoneBook.h"

namespace win32 {
namespace {

// The dialog opens at this client size and can be resized; Lay works out the positions from the
// current size.
constexpr int kWidth = 820;  // client size, logical pixels
constexpr int kHeight = 500;
// These add up to 770, which fits the table's 804 logical pixels (820 less 16 of margin) at the
// opening size.
constexpr int kColumnWidths[] = {130, 140, 180, 140, 180};
constexpr int kFormWidth = 420;

// No is the default button, so pressing Enter by habit neither removes nor imports anything. A box
// that could not be shown returns 0 and so counts as No.
bool AskYes(HWND owner, const std::string& question) {
    return ::MessageBoxW(owner, Wide(question).c_str(), ApplicationTitle().c_str(),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// A small modal form: a label and a box per field, the reason when saving
// failed, 保存 and 取消. 保存 hands the boxes' texts to `save` and closes
// only when that worked; otherwise it shows why and stays.
class FieldsDialog {
  public:
    using Save = std::function<app::Answer(const std::vector<std::string>& values)>;
    // Labels and values are matched by position. There may be fewer values than labels: a box
    // without a value starts empty, as in NewGroup, which passes none.
    FieldsDialog(std::wstring title, std::vector<std::wstring> labels,
                 std::vector<std::string> values, Save save)
        : title_(std::move(title)),
          labels_(std::move(labels)),
          values_(std::move(values)),
          save_(std::move(save)) {}

    /// What the last save said, once it worked; nothing when cancelled.
    std::optional<std::string> Run(HWND owner) {
        // A dialog that could not be created also gives something other than IDOK, so callers see
        // it as a cancel. The object has to outlive the call, because the dialog reaches it
        // through this pointer.
        if (RunDialog(owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                      &DialogProcedure<FieldsDialog>, reinterpret_cast<LPARAM>(this)) != IDOK) {
            return std::nullopt;
        }
        return said_;
    }

  private:
    friend INT_PTR CALLBACK DialogProcedure<FieldsDialog>(HWND, UINT, WPARAM, LPARAM);
    INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_INITDIALOG) {
            dialog_ = dialog;
            Build();
            return FALSE;  // the focus was set
        }
        // Enter arrives here as IDOK through the default button, and Esc or the close box as
        // IDCANCEL, so the keyboard needs no handling of its own.
        if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
            Saved();
            return TRUE;
        }
        if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }

    void Build() {
        const UINT dpi = DpiOf(dialog_);
        const int rows = static_cast<int>(labels_.size());
        // Logical pixels: 32 for each row, then room for the problem text and the buttons. Five
        // fields give 16 + 160 + 56 + 44 = 276, with the problem text from 172 to 224 and the
        // buttons at 236; one field gives 148.
        const int height = 16 + rows * 32 + 56 + 44;
        ::SetWindowTextW(dialog_, title_.c_str());
        SetClientSize(dialog_, Scale(kFormWidth, dpi), Scale(height, dpi));
        for (int i = 0; i < rows; ++i) {
            const auto at = static_cast<std::size_t>(i);
            // Control ids count up from kFormFirstLabel and kFormFirstField by row. Saved finds
            // the boxes again by the same sum, so both must keep the same numbering.
            AddControl(dialog_, L"STATIC", labels_[at].c_str(), SS_LEFT | SS_NOPREFIX,
                       kFormFirstLabel + i, 8, 14 + i * 32, 132, 20, dpi);
            AddControl(dialog_, L"EDIT", at < values_.size() ? Wide(values_[at]).c_str() : L"",
                       ES_AUTOHSCROLL | WS_TABSTOP, kFormFirstField + i, 144, 10 + i * 32,
                       kFormWidth - 152, 24, dpi, WS_EX_CLIENTEDGE);
        }
        // Empty until a save is refused; Saved then writes the reason here.
        AddControl(dialog_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kFormProblem, 8, 12 + rows * 32,
                   kFormWidth - 16, 52, dpi);
        AddControl(dialog_, L"BUTTON", L"保存", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK,
                   kFormWidth - 196, height - 40, 90, 28, dpi);
        AddControl(dialog_, L"BUTTON", L"取消", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL,
                   kFormWidth - 98, height - 40, 90, 28, dpi);
        font_ = MakeFont(dpi);
        SetFontOnAll(dialog_, font_.get());
        CentreOnScreen(dialog_);
        ::SetFocus(::GetDlgItem(dialog_, kFormFirstField));
    }

    // Collects the boxes in label order, so the callback can rely on values.at(i) belonging to
    // label i. After a refusal the boxes keep what was typed, and the callback can run again on
    // the next attempt.
    void Saved() {
        std::vector<std::string> values;
        for (std::size_t i = 0; i < labels_.size(); ++i) {
            values.push_back(
                Utf8(TextOf(::GetDlgItem(dialog_, kFormFirstField + static_cast<int>(i)))));
        }
        const app::Answer answer = save_(values);
        if (!answer.ok) {
            ::SetDlgItemTextW(dialog_, kFormProblem, Wide(answer.text).c_str());
            return;
        }
        // Stored before the dialog ends, since Run reads it as soon as RunDialog returns IDOK.
        said_ = answer.text;
        ::EndDialog(dialog_, IDOK);
    }

    std::wstring title_;
    std::vector<std::wstring> labels_;
    std::vector<std::string> values_;
    Save save_;
    std::string said_;
    HWND dialog_ = nullptr;
    // The controls use this font without owning it, so it must live as long as the dialog does.
    Font font_;
};

// Expects five values in the order of kContactLabels: name, number, organisation, note, groups.
// With fewer, at() throws instead of reading past the end.
app::ContactForm FormOfValues(const std::vector<std::string>& values) {
    return {values.at(0), values.at(1), values.at(2), values.at(3), values.at(4)};
}

// The order is shared with FormOfValues and with the initial values in AddContact and EditContact;
// a field added or moved here has to change in all of them.
const std::vector<std::wstring> kContactLabels = {L"姓名：", L"传真号码：", L"单位：", L"备注：",
                                                  L"分组（顿号分开）："};

class PhoneBookWindow {
  public:
    explicit PhoneBookWindow(const std::filesystem::path& path) : path_(path) {}

    void Run(HWND owner) {
        RunDialog(
            owner,
            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_MAXIMIZEBOX,
            &DialogProcedure<PhoneBookWindow>, reinterpret_cast<LPARAM>(this));
    }

  private:
    friend INT_PTR CALLBACK DialogProcedure<PhoneBookWindow>(HWND, UINT, WPARAM, LPARAM);
    INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_INITDIALOG:
                dialog_ = dialog;
                ::SetWindowTextW(dialog_, L"通讯录");
                SetClientSize(dialog_, Scale(kWidth, DpiOf(dialog_)),
                              Scale(kHeight, DpiOf(dialog_)));
                AddControls();
                // Comes after AddControls because it fills the group list and the table, or
                // disables them, and writes to the status line.
                Open();
                CentreOnScreen(dialog_);
                return FALSE;
            case WM_SIZE:
                // SetClientSize in WM_INITDIALOG can bring a WM_SIZE before the controls exist.
                // That one is skipped, and AddControls does the first layout itself.
                if (list_ != nullptr) {
                    Lay();
                }
                return TRUE;
            case WM_NOTIFY:
                // A dialog procedure's return value does not reach the sender of a notification as
                // its result, so the result goes through AnswerNotify.
                return AnswerNotify(dialog_, Notified(*reinterpret_cast<const NMHDR*>(lParam)));
            case WM_COMMAND:
                return Command(LOWORD(wParam), HIWORD(wParam));
            default:
                return FALSE;
        }
    }

    INT_PTR Command(int id, int code) {
        // Handled before the model is checked, so the window can still be closed when the phone
        // book could not be opened.
        if (id == IDCANCEL) {
            ::EndDialog(dialog_, IDCANCEL);
            return TRUE;
        }
        // The cases below use model_ without checking it. This also stops messages that controls
        // send while they are being created, before Open has run.
        if (!model_) {
            return FALSE;
        }
        switch (id) {
            case kBookSearch:
                // An edit box also reports focus changes and the like under the same id; a new
                // query is needed just when the text changed.
                if (code == EN_CHANGE) {
                    Requery();
                }
                return TRUE;
            case kBookGroup:
                if (code == CBN_SELCHANGE) {
                    Requery();
                }
                return TRUE;
            case kBookAdd:
                AddContact();
                return TRUE;
            case kBookEdit:
                EditContact();
                return TRUE;
            case kBookRemove:
                RemoveContact();
                return TRUE;
            case kBookNewGroup:
                NewGroup();
                return TRUE;
            case kBookRenameGroup:
                RenameGroup();
                return TRUE;
            case kBookRemoveGroup:
                RemoveGroup();
                return TRUE;
            case kBookImport:
                Import();
                return TRUE;
            case kBookExport:
                Export();
                return TRUE;
            default:
                return FALSE;
        }
    }

    // Creates the controls at a dummy size and leaves the placing to Lay, so positions are written
    // in one place. The order of creation is also the Tab order.
    void AddControls() {
        const UINT dpi = DpiOf(dialog_);
        AddControl(dialog_, L"STATIC", L"分组：", SS_LEFT | SS_NOPREFIX, kBookGroupLabel, 0, 0, 1,
                   1, dpi);
        // Has no CBS_SORT: the entries must stay in the order they were added, because ChosenGroup
        // uses the selected index to look into groups_.
        AddControl(dialog_, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL,
                   kBookGroup, 0, 0, 1, 1, dpi);
        // The hint is set with TRUE so that it stays visible while the empty box has the focus,
        // which Open gives it.
        AddControl(dialog_, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, kBookSearch, 0, 0, 1, 1, dpi,
                   WS_EX_CLIENTEDGE);
        ::SendDlgItemMessageW(dialog_, kBookSearch, EM_SETCUEBANNER, TRUE,
                              reinterpret_cast<LPARAM>(L"输入姓名、号码或单位搜索"));
        list_ = AddVirtualList(dialog_, kBookList, LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP,
                               app::ContactColumns(), kColumnWidths, 0, 0, 1, 1, dpi);
        AddControl(dialog_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kBookStatus, 0, 0, 1, 1, dpi);
        for (const auto& [id, text] : Buttons()) {
            AddControl(dialog_, L"BUTTON", text, BS_PUSHBUTTON | WS_TABSTOP, id, 0, 0, 1, 1, dpi);
        }
        // Kept out of Buttons(), because Open disables everything listed there on failure and this
        // one must go on working.
        AddControl(dialog_, L"BUTTON", L"关闭", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 0, 0, 1, 1,
                   dpi);
        Lay();
    }

    // One table for creating, placing and disabling the buttons. Its order is the order on screen,
    // and Lay starts the second row at kBookImport, so whatever follows that entry lands there
    // too.
    static const std::vector<std::pair<int, const wchar_t*>>& Buttons() {
        static const std::vector<std::pair<int, const wchar_t*>> buttons = {
            {kBookAdd, L"新建联系人…"},
            {kBookEdit, L"编辑…"},
            {kBookRemove, L"删除"},
            {kBookNewGroup, L"新建分组…"},
            {kBookRenameGroup, L"重命名分组…"},
            {kBookRemoveGroup, L"删除分组"},
            {kBookImport, L"导入 CSV…"},
            {kBookExport, L"导出 CSV…"}};
        return buttons;
    }

    // Runs at creation and on each later WM_SIZE. The client size is turned back into logical
    // pixels first, since PlaceControl is given the dpi to scale with: 1230 pixels wide at 144 dpi
    // is 820 here.
    void Lay() {
        const UINT dpi = DpiOf(dialog_);
        font_ = MakeFont(dpi);
        RECT client{};
        ::GetClientRect(dialog_, &client);
        const int width = MulDiv(client.right, 96, static_cast<int>(dpi));
        const int height = MulDiv(client.bottom, 96, static_cast<int>(dpi));
        PlaceControl(::GetDlgItem(dialog_, kBookGroupLabel), 8, 12, 44, 20, dpi);
        // For a drop-down list the height includes the opened list, so 200 is not the height of
        // the closed box.
        PlaceControl(::GetDlgItem(dialog_, kBookGroup), 52, 8, 180, 200, dpi);
        PlaceControl(::GetDlgItem(dialog_, kBookSearch), 240, 8, width - 248, 24, dpi);
        // The 160 taken off is 40 above the table and 120 below it for the status text and two
        // button rows. At a height of 500 the table ends at 380, the status starts at 386 and the
        // rows at 426 and 462.
        PlaceControl(list_, 8, 40, width - 16, height - 160, dpi);
        PlaceControl(::GetDlgItem(dialog_, kBookStatus), 8, height - 114, width - 16, 36, dpi);
        int left = 8;
        int top = height - 74;
        for (const auto& [id, text] : Buttons()) {
            if (id == kBookImport) {
                left = 8;
                top = height - 38;
            }
            // With these widths the six buttons of the first row start at 8, 126, 206, 286, 404
            // and 522 and end at 632, inside the opening width of 820.
            const int buttonWidth = id == kBookEdit || id == kBookRemove ? 72 : 110;
            PlaceControl(::GetDlgItem(dialog_, id), left, top, buttonWidth, 28, dpi);
            left += buttonWidth + 8;
        }
        PlaceControl(::GetDlgItem(dialog_, IDCANCEL), width - 98, height - 38, 90, 28, dpi);
        SetFontOnAll(dialog_, font_.get());
    }

    void Open() {
        auto opened = journal::PhoneBook::Open(path_);
        if (!opened) {
            // Nothing that would change the file is offered.
            ShowStatus(app::PhoneBookUnavailableText(opened.error()));
            for (const auto& [id, text] : Buttons()) {
                ::EnableWindow(::GetDlgItem(dialog_, id), FALSE);
            }
            for (int id : {kBookGroup, kBookSearch, kBookList}) {
                ::EnableWindow(::GetDlgItem(dialog_, id), FALSE);
            }
            return;
        }
        // The book must be in place first, as the model is built on it. LoadGroups then comes
        // before Requery, which reads the chosen group from the list.
        book_.emplace(std::move(*opened));
        model_.emplace(*book_);
        LoadGroups("");
        Requery();
        ::SetFocus(::GetDlgItem(dialog_, kBookSearch));
    }

    void ShowStatus(const std::string& text) {
        ::SetDlgItemTextW(dialog_, kBookStatus, Wide(text).c_str());
    }

    // Fills the group list, choosing `chosen` ("" for all contacts).
    void LoadGroups(const std::string& chosen) {
        // Entry 0 is an empty placeholder for "all contacts", which keeps the indices of groups_
        // equal to those of the combo box.
        groups_.assign(1, {});
        std::size_t choice = 0;
        const auto groups = model_->Groups();
        if (!groups) {
            ShowStatus(app::PhoneBookUnavailableText(groups.error()));
        } else {
            for (const journal::GroupInfo& group : *groups) {
                if (group.name == chosen) {
                    // The size before push_back is the index this group is about to get: the first
                    // group gets 1, the second 2. If no group matches, because it was removed for
                    // example, the choice stays 0, all contacts.
                    choice = groups_.size();
                }
                groups_.push_back(group);
            }
        }
        FillGroupChoice(::GetDlgItem(dialog_, kBookGroup),
                        groups ? *groups : std::vector<journal::GroupInfo>(), choice);
    }

    // The group chosen; null for all contacts.
    const journal::GroupInfo* ChosenGroup() const {
        // Gives -1 when nothing is selected and 0 for all contacts; both lead to null. The pointer
        // returned points into groups_ and is no longer valid once LoadGroups has run.
        const LRESULT choice = ::SendDlgItemMessageW(dialog_, kBookGroup, CB_GETCURSEL, 0, 0);
        return choice > 0 && static_cast<std::size_t>(choice) < groups_.size()
                   ? &groups_[static_cast<std::size_t>(choice)]
                   : nullptr;
    }

    // Asks the model again with the current search text and group. It has to be called after
    // LoadGroups, since selecting an entry by message sends no CBN_SELCHANGE.
    void Requery() {
        const journal::GroupInfo* group = ChosenGroup();
        const auto shown = model_->Show(Utf8(TextOf(::GetDlgItem(dialog_, kBookSearch))),
                                        group != nullptr ? group->name : std::string());
        // On failure the table is emptied, so it does not go on asking for rows of a query that
        // did not work.
        SetRowCount(list_, shown ? model_->RowCount() : 0);
        if (!shown) {
            ShowStatus(app::PhoneBookUnavailableText(shown.error()));
            return;
        }
        ShowStatus("共 " + std::to_string(model_->RowCount()) +
                   " 位联系人。双击一行可以编辑；导入的 CSV 文件要有传真号码列。");
    }

    // Shows what an action said; after one that worked, the lists again.
    bool Show(const app::Answer& answer, const std::string& group) {
        if (answer.ok) {
            LoadGroups(group);
            Requery();
        }
        ShowStatus(answer.text);
        return answer.ok;
    }

    // Reads the selected row afresh and returns a contact of the caller's own, which stays valid
    // while a dialog is open. No selection and a row that cannot be read give the same hint;
    // `what` is the verb put into it.
    std::optional<journal::Contact> Selected(const char* what) {
        const LRESULT row = NextSelected(list_);
        std::optional<journal::Contact> contact;
        if (row >= 0) {
            if (auto read = model_->Row(row)) {
                contact = std::move(*read);
            }
        }
        if (!contact) {
            ShowStatus(std::string("请先在表格中选中要") + what + "的联系人。");
        }
        return contact;
    }

    // Returns a copy, so the name can be handed to Show, which rebuilds groups_ while still
    // needing it.
    std::string ChosenGroupName() const {
        const journal::GroupInfo* group = ChosenGroup();
        return group != nullptr ? group->name : std::string();
    }

    void AddContact() {
        app::ContactForm form;
        // A new contact starts in the group being looked at; with all contacts shown the box is
        // empty.
        form.groups = ChosenGroupName();
        FieldsDialog editor(L"新建联系人", kContactLabels,
                            {form.name, form.number, form.organisation, form.note, form.groups},
                            [this](const std::vector<std::string>& values) {
                                return model_->Add(FormOfValues(values));
                            });
        if (const auto said = editor.Run(dialog_)) {
            Show({true, *said}, ChosenGroupName());
        }
    }

    void EditContact() {
        const std::optional<journal::Contact> contact = Selected("编辑");
        if (!contact) {
            return;
        }
        const app::ContactForm form = app::FormOf(*contact);
        // The edit is tied to the id and not to the row or the name, so it reaches the same
        // contact even when the name or number is what changes.
        const std::int64_t id = contact->id;
        FieldsDialog editor(L"编辑联系人", kContactLabels,
                            {form.name, form.number, form.organisation, form.note, form.groups},
                            [this, id](const std::vector<std::string>& values) {
                                return model_->Edit(id, FormOfValues(values));
                            });
        if (const auto said = editor.Run(dialog_)) {
            Show({true, *said}, ChosenGroupName());
        }
    }

    void RemoveContact() {
        const std::optional<journal::Contact> contact = Selected("删除");
        if (contact && AskYes(dialog_, app::RemoveContactQuestion(*contact))) {
            Show(model_->Remove(*contact), ChosenGroupName());
        }
    }

    void NewGroup() {
        std::string created;
        FieldsDialog ask(L"新建分组", {L"分组名称："}, {},
                         [this, &created](const std::vector<std::string>& values) {
                             // Overwritten at each attempt, so once Run succeeds it holds the name
                             // that was accepted: after "A" is refused and "B" works, Show selects
                             // "B".
                             created = values.at(0);
                             return model_->CreateGroup(created);
                         });
        if (const auto said = ask.Run(dialog_)) {
            Show({true, *said}, created);
        }
    }

    void RenameGroup() {
        // Empty stands for "all contacts", which is no group and cannot be renamed. The copy is
        // also what the callback refers to while the dialog is open.
        const std::string from = ChosenGroupName();
        if (from.empty()) {
            ShowStatus("请先在“分组”中选择要重命名的分组。");
            return;
        }
        std::string to;
        FieldsDialog ask(L"重命名分组", {L"新名称："}, {from},
                         [this, &from, &to](const std::vector<std::string>& values) {
                             to = values.at(0);
                             return model_->RenameGroup(from, to);
                         });
        if (const auto said = ask.Run(dialog_)) {
            Show({true, *said}, to);
        }
    }

    void RemoveGroup() {
        const journal::GroupInfo* group = ChosenGroup();
        if (group == nullptr) {
            ShowStatus("请先在“分组”中选择要删除的分组。");
            return;
        }
        // Copied because ChosenGroup points into groups_, which Show rebuilds.
        const journal::GroupInfo chosen = *group;
        if (AskYes(dialog_, app::RemoveGroupQuestion(chosen))) {
            // The group is gone after success, so the choice returns to all contacts.
            Show(model_->RemoveGroup(chosen.name), "");
        }
    }

    // A file chosen in the system's dialog, or nothing.
    std::optional<std::filesystem::path> ChooseFile(bool save) {
        // Filled with zeros, which matters twice: copy() below adds no terminator of its own, and
        // when opening, an empty first character means no suggested name.
        std::vector<wchar_t> chosen(32768, L'\0');
        if (save) {
            const std::wstring suggested = L"通讯录.csv";
            suggested.copy(chosen.data(), suggested.size());
        }
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = dialog_;
        // Pairs of description and pattern separated by nulls. The list must end in two nulls: the
        // written one and the one the literal adds.
        dialog.lpstrFilter =
            save ? L"CSV 文件 (*.csv)\0*.csv\0" : L"CSV 文件 (*.csv;*.txt)\0*.csv;*.txt\0";
        dialog.lpstrFile = chosen.data();
        dialog.nMaxFile = static_cast<DWORD>(chosen.size());
        dialog.lpstrDefExt = L"csv";
        if (save) {
            // The system dialog itself asks before an existing file is replaced, which is why
            // Export truncates without a question.
            dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
            if (!::GetSaveFileNameW(&dialog)) {
                return std::nullopt;
            }
        } else {
            dialog.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
            if (!::GetOpenFileNameW(&dialog)) {
                return std::nullopt;
            }
        }
        return std::filesystem::path(chosen.data());
    }

    void Import() {
        const std::optional<std::filesystem::path> file = ChooseFile(false);
        if (!file) {
            return;
        }
        // Binary, so the bytes reach the model unchanged, without line-end translation.
        std::ifstream in(*file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        const std::string name = fax::Utf8Of(*file);
        // A file that could not be opened leaves the stream failed without the end-of-file flag
        // and is reported here; an empty file passes and is left to the preview.
        if (!in && !in.eof()) {
            ShowStatus("无法读取文件“" + name + "”；请检查文件名和权限。");
            return;
        }
        // The preview is the object later handed to Import, so what is stored comes from the same
        // reading the user was asked about.
        const app::ImportPreview preview = model_->PreviewImport(bytes, name);
        if (!preview.canImport) {
            ::MessageBoxW(dialog_, Wide(preview.text).c_str(), ApplicationTitle().c_str(),
                          MB_OK | MB_ICONWARNING);
            ShowStatus(preview.text);
            return;
        }
        // Nothing is stored before the user agrees.
        if (!AskYes(dialog_, preview.text)) {
            ShowStatus("没有导入任何联系人。");
            return;
        }
        Show(model_->Import(preview), ChosenGroupName());
    }

    void Export() {
        const std::optional<std::filesystem::path> file = ChooseFile(true);
        if (!file) {
            return;
        }
        // Made before the file is opened: if the contacts cannot be read, an existing file at the
        // chosen place is not truncated.
        const auto csv = model_->ExportCsv();
        if (!csv) {
            ShowStatus(csv.error());
            return;
        }
        std::ofstream out(*file, std::ios::binary | std::ios::trunc);
        out.write(csv->data(), static_cast<std::streamsize>(csv->size()));
        // Closing writes out what is still buffered, so a full disk, for example, can show in the
        // stream's state before it is tested below.
        out.close();
        const std::string name = fax::Utf8Of(*file);
        ShowStatus(out ? "已把通讯录导出到“" + name + "”。"
                       : "无法写入文件“" + name + "”；请换一个位置保存。");
    }

    LRESULT Notified(const NMHDR& header) {
        if (header.idFrom != kBookList || !model_) {
            return 0;
        }
        // Edits the selected row, as the button does. A double click on empty space leaves nothing
        // selected and ends in the hint from Selected.
        if (header.code == NM_DBLCLK) {
            EditContact();
            return 0;
        }
        // The table stores no texts. It asks for cells as it draws them, and the row is read from
        // the model at that moment.
        GiveRequestedCell(header, model_->RowCount(),
                          [this](std::int64_t row) { return ContactCellsAt(*model_, row); });
        return 0;
    }

    std::filesystem::path path_;
    HWND dialog_ = nullptr;
    HWND list_ = nullptr;
    Font font_;
    // Declared before model_, so that it is destroyed after it.
    std::optional<journal::PhoneBook> book_;
    std::optional<app::PhoneBookModel> model_;
    std::vector<journal::GroupInfo> groups_;  // the group list's; the first for all
};

}  // namespace

// A row that cannot be read gives an empty list instead of an error, so the caller has to allow
// for missing cells.
std::vector<std::string> ContactCellsAt(app::PhoneBookModel& contacts, std::int64_t row) {
    const auto contact = contacts.Row(row);
    return contact ? app::ContactCells(*contact) : std::vector<std::string>();
}

// Puts "all contacts" at index 0 and groups[i] at i + 1, and `chosen` counts in that numbering: 2
// selects the second group. The combo box must not sort its entries. It copies each string, so the
// temporary texts are enough.
void FillGroupChoice(HWND combo, const std::vector<journal::GroupInfo>& groups,
                     std::size_t chosen) {
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"全部联系人"));
    for (const journal::GroupInfo& group : groups) {
        ::SendMessageW(combo, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(Wide(app::GroupChoiceText(group)).c_str()));
    }
    ::SendMessageW(combo, CB_SETCURSEL, chosen, 0);
}

// The window object lives on the stack, which is enough because Run returns only after the modal
// dialog has closed.
void ShowPhoneBook(HWND owner, const std::filesystem::path& path) {
    PhoneBookWindow window(path);
    window.Run(owner);
}

}  // namespace win32
