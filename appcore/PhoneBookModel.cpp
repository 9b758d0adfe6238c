/*
 * Backs a contacts window: it pages through the phone book, changes it, and words every outcome in
 * Chinese. Show stores the filters and Reload counts the matches; Row then fetches pages on demand
 * into pages_, which share query_ and count_ with them. Form input goes through Check before it
 * reaches the book, and a change is normally followed by Reload, so cached pages never outlive the
 * data they came from. Import takes two calls, PreviewImport to read and ask, then Import with
 * that same preview.
 */
#include "appcore/PhoneBookModel.h"

#include <utility>

#include "appcore/WindowText.h"

namespace app {
namespace {

// Pages kept at once: a screenful and some scrolling either way.
constexpr std::size_t kPagesKept = 8;

// The view is copied into a string first because the standard library of this era has no operator+
// joining a string and a string_view.
std::string Quoted(std::string_view text) {
    return "“" + std::string(text) + "”";
}

// The switch has no default, so a compiler can warn when an encoding is added; a value outside the
// enum gives an empty text.
std::string EncodingText(journal::CsvEncoding encoding) {
    switch (encoding) {
        case journal::CsvEncoding::Utf8:
            return "UTF-8";
        case journal::CsvEncoding::Utf8Bom:
            return "UTF-8（带 BOM）";
        case journal::CsvEncoding::Gbk:
            return "GBK";
    }
    return {};
}

// Gives only the reason, without the line number: PreviewImport puts "第 N 行" in front when it
// lists rows, and uses the bare reason when the problem stops the whole file.
std::string ProblemText(const journal::CsvProblem& problem) {
    using Kind = journal::CsvProblem::Kind;
    switch (problem.kind) {
        case Kind::BadNumber:
            return BadFaxNumberUtf8(problem.cell, problem.number);
        case Kind::MissingNumber:
            return "没有传真号码。";
        case Kind::Undecodable:
            return "文字既不是 UTF-8 也不是 GBK 编码。请在表格程序中另存为“CSV UTF-8”后再导入。";
        case Kind::Utf16:
            return "文件是 UTF-16 文本。请在表格程序中另存为“CSV UTF-8”后再导入。";
        case Kind::NoNumberColumn:
            return "标题行中没有传真号码列。请把号码所在列的标题改为“传真号码”后再导入。";
        case Kind::OpenQuote:
            return "有一个引号没有结束，此后的内容都无法读取。请检查这一行的引号。";
    }
    return {};
}

}  // namespace

// Built on the first call and kept for the program's life, so callers may hold the reference. The
// order must match ContactCells, since cells are paired with titles by position alone.
const std::vector<std::string>& ContactColumns() {
    static const std::vector<std::string> columns = {"姓名", "传真号码", "单位", "分组", "备注"};
    return columns;
}

std::vector<std::string> ContactCells(const journal::Contact& contact) {
    return {contact.name, contact.number, contact.organisation,
            journal::JoinGroupNames(contact.groups), contact.note};
}

std::string GroupChoiceText(const journal::GroupInfo& group) {
    return group.name + "（" + std::to_string(group.members) + " 人）";
}

// Each kind gets its own remedy, and CannotOpen and Other share the general one at the end, the
// only text that also passes on error.detail. The "no row" error that Row makes is of kind Other,
// so it would be worded there.
std::string PhoneBookUnavailableText(const journal::Error& error) {
    const std::string file = Quoted(error.path);
    switch (error.kind) {
        case journal::ErrorKind::Corrupt:
            return "通讯录文件" + file +
                   "已损坏。请用备份替换它；或把它移到别处，程序会新建一个空的通讯录。";
        // The path is not called a phone book file here, unlike in the other cases, because the
        // text says that it isn't one.
        case journal::ErrorKind::NotADatabase:
            return file + "不是通讯录文件。请移走它，程序会新建一个空的通讯录。";
        case journal::ErrorKind::Locked:
            return "通讯录文件" + file + "被其他程序长时间占用。请稍后再试。";
        case journal::ErrorKind::Full:
            return "通讯录文件" + file + "所在的磁盘已满。请先释放一些空间。";
        case journal::ErrorKind::ReadOnly:
            // SQLite also needs to make files beside the book: a folder
            // that takes none reads as read-only too.
            return "通讯录文件" + file +
                   "无法写入（文件、它所在的文件夹或磁盘为只读）。请去掉该文件的只读属性，"
                   "并确认它所在的文件夹和磁盘可以写入，然后再试。";
        case journal::ErrorKind::ForeignOwner:
            return "通讯录文件" + file + "属于其他用户。请移走它，程序会新建一个空的通讯录。";
        case journal::ErrorKind::OpenToOthers:
            return "通讯录文件" + file + "可被其他用户读取。请把它设为仅本人可访问后再打开通讯录。";
        case journal::ErrorKind::TooNew:
            return "通讯录文件" + file + "由更新版本的本程序写入。请使用该版本。";
        case journal::ErrorKind::CannotOpen:
        case journal::ErrorKind::Other:
            break;
    }
    return "无法使用通讯录文件" + file + "。请确认它所在的文件夹存在并且可以写入，然后再试。" +
           SystemWordsUtf8(error.detail);
}

// The groups become one string that Check splits again on saving. That round trip relies on group
// names holding no separator, which CreateGroup and RenameGroup enforce. The form carries no id,
// so the caller must keep it for Edit.
ContactForm FormOf(const journal::Contact& contact) {
    return {contact.name, contact.number, contact.organisation, contact.note,
            journal::JoinGroupNames(contact.groups)};
}

// A contact without a name is identified by its number alone; with one, the text reads like
// “甲（02112345678）”.
std::string RemoveContactQuestion(const journal::Contact& contact) {
    const std::string who =
        contact.name.empty() ? contact.number : contact.name + "（" + contact.number + "）";
    return "要从通讯录中删除" + Quoted(who) + "吗？它也会从所在的分组中移除。";
}

std::string RemoveGroupQuestion(const journal::GroupInfo& group) {
    return "要删除分组" + Quoted(group.name) + "吗？其中的 " + std::to_string(group.members) +
           " 位联系人仍保留在通讯录中。";
}

// A page size of zero or less becomes 1, as Row takes a remainder by it and zero would be
// undefined. Nothing is read here: RowCount() is 0 until Show or another Reload.
PhoneBookModel::PhoneBookModel(journal::PhoneBook& book, std::int64_t pageSize)
    : book_(book), pageSize_(pageSize > 0 ? pageSize : 1) {}

// The filters are kept even when the count fails, so a later Reload retries with the new ones
// rather than returning to the old.
journal::Result<void> PhoneBookModel::Show(std::string text, std::string group) {
    query_.text = std::move(text);
    query_.group = std::move(group);
    return Reload();
}

// Pages go first, whatever the count then yields: a page cached under old filters or old data
// would put wrong contacts in the rows. On failure the count drops to 0, so the view has no rows
// to ask for.
journal::Result<void> PhoneBookModel::Reload() {
    pages_.clear();
    const journal::Result<std::int64_t> count = book_.Count(query_);
    if (!count) {
        count_ = 0;
        return fax::Unexpected(count.error());
    }
    count_ = *count;
    return {};
}

// Pages are keyed by their first row. With a page size of 200, row 450 gives first = 400 and at =
// 50, so rows 400 to 599 share one read.
journal::Result<journal::Contact> PhoneBookModel::Row(std::int64_t row) {
    const std::int64_t first = row - row % pageSize_;
    auto page = pages_.find(first);
    if (page == pages_.end()) {
        // The page bounds go into a copy, leaving query_ with just the filters that Reload counts
        // by.
        journal::ContactQuery query = query_;
        query.offset = first;
        query.limit = pageSize_;
        journal::Result<std::vector<journal::Contact>> read = book_.Search(query);
        if (!read) {
            return fax::Unexpected(read.error());
        }
        // The whole cache is dropped instead of choosing a page to evict, so the map holds at most
        // kPagesKept pages. This comes after the read has succeeded: a failed read costs none of
        // the pages at hand.
        if (pages_.size() >= kPagesKept) {
            pages_.clear();
        }
        page = pages_.emplace(first, std::move(*read)).first;
    }
    // A negative row turns into a huge unsigned value here, so its sign is tested separately
    // below. The size test catches rows past the end, where the last page is short: with 450
    // contacts, page 400 holds 50, and row 450 is refused. That can also happen when the book
    // shrank after it was counted.
    const std::size_t at = static_cast<std::size_t>(row - first);
    if (row < 0 || at >= page->second.size()) {
        return fax::Unexpected(journal::Error{journal::ErrorKind::Other, book_.Path(),
                                              "no row " + std::to_string(row)});
    }
    return page->second[at];
}

journal::Result<std::vector<journal::GroupInfo>> PhoneBookModel::Groups() {
    return book_.Groups();
}

// The text is made from the error passed in; a second failure from Reload is dropped, since the
// first one explains why the action did not work.
Answer PhoneBookModel::Failed(const journal::Error& error) {
    // What was on screen may be stale; read it again where the book allows.
    (void)Reload();
    return {false, PhoneBookUnavailableText(error)};
}

// Reads only the form and never the book, so a bad number is reported before anything is stored.
// The contact gets the normalized digits, not the number as typed. Its id is left unset; Edit
// fills it in.
fax::Expected<journal::Contact, std::string> PhoneBookModel::Check(const ContactForm& form) const {
    const auto digits = fax::NormalizeFaxNumber(form.number);
    if (!digits) {
        return fax::Unexpected(BadFaxNumberUtf8(form.number, digits.error()));
    }
    journal::Contact contact;
    contact.name = form.name;
    contact.number = *digits;
    contact.organisation = form.organisation;
    contact.note = form.note;
    contact.groups = journal::SplitGroupNames(form.groups);
    return contact;
}

// All three outcomes count as success, since the number is in the book afterwards. The text tells
// them apart, and for Unchanged it points to editing, because adding again does not overwrite
// fields.
Answer PhoneBookModel::Add(const ContactForm& form) {
    const auto contact = Check(form);
    if (!contact) {
        return {false, contact.error()};
    }
    const journal::Result<journal::Stored> stored = book_.Add(*contact);
    if (!stored) {
        return Failed(stored.error());
    }
    if (const auto reloaded = Reload(); !reloaded) {
        return {false, PhoneBookUnavailableText(reloaded.error())};
    }
    switch (*stored) {
        case journal::Stored::Added:
            return {true, "已添加 " + contact->number + "。"};
        case journal::Stored::Merged:
            return {true, "号码 " + contact->number +
                              " 已在通讯录中，已为它补上空白的信息和新的分组，没有重复添加。"};
        case journal::Stored::Unchanged:
            break;
    }
    return {true, "号码 " + contact->number +
                      " 已在通讯录中，没有重复添加。要修改它的信息，请选中它后点“编辑”。"};
}

Answer PhoneBookModel::Edit(std::int64_t id, const ContactForm& form) {
    auto contact = Check(form);
    if (!contact) {
        return {false, contact.error()};
    }
    // The id selects which contact to replace, which lets the number itself be edited.
    contact->id = id;
    const journal::Result<journal::Edited> edited = book_.Update(*contact);
    if (!edited) {
        return Failed(edited.error());
    }
    // Reload comes before the outcome is worded, so that after NotFound the list no longer offers
    // the contact that has gone.
    if (const auto reloaded = Reload(); !reloaded) {
        return {false, PhoneBookUnavailableText(reloaded.error())};
    }
    switch (*edited) {
        case journal::Edited::Done:
            return {true, "已保存。"};
        case journal::Edited::NumberTaken:
            return {false, "号码 " + contact->number +
                               " 已属于通讯录中的另一位联系人。请换一个号码，或编辑那位联系人。"};
        case journal::Edited::NotFound:
            break;
    }
    return {false, "这位联系人已不在通讯录中（可能已被其他窗口删除）。请重新添加。"};
}

// The contact is looked up by number, not by id. False from the book means that no such number was
// there, which is answered as not ok but is no storage error.
Answer PhoneBookModel::Remove(const journal::Contact& contact) {
    const journal::Result<bool> removed = book_.Remove(contact.number);
    if (!removed) {
        return Failed(removed.error());
    }
    if (const auto reloaded = Reload(); !reloaded) {
        return {false, PhoneBookUnavailableText(reloaded.error())};
    }
    return *removed ? Answer{true, "已删除 " + contact.number + "。"}
                    : Answer{false, "号码 " + contact.number + " 已不在通讯录中。"};
}

Answer PhoneBookModel::CreateGroup(std::string_view name) {
    const std::vector<std::string> names = journal::SplitGroupNames(name);
    // The name must come back from the splitter as one unaltered piece. "甲;乙" splits in two and an
    // empty name yields nothing equal to a usable group, so neither gets in; a separator inside a
    // name would break the joined groups text of the contact form.
    if (names.size() != 1 || names[0] != name) {
        return {false, "请输入分组名称（不能为空，也不能含有分号、顿号或逗号）。"};
    }
    const journal::Result<bool> created = book_.CreateGroup(name);
    if (!created) {
        return Failed(created.error());
    }
    // No Reload is needed on success: a new group has no members, so the contacts shown and their
    // count are unaffected.
    return *created ? Answer{true, "已新建分组" + Quoted(name) + "。"}
                    : Answer{false, "分组" + Quoted(name) + "已存在。请换一个名称。"};
}

// Just the new name is checked for separators; the old one is passed on as given. A false result
// covers two causes, a taken new name or a missing old one, so the text names both.
Answer PhoneBookModel::RenameGroup(std::string_view from, std::string_view to) {
    const std::vector<std::string> names = journal::SplitGroupNames(to);
    if (names.size() != 1 || names[0] != to) {
        return {false, "请输入新的分组名称（不能为空，也不能含有分号、顿号或逗号）。"};
    }
    const journal::Result<bool> renamed = book_.RenameGroup(from, to);
    if (!renamed) {
        return Failed(renamed.error());
    }
    if (const auto reloaded = Reload(); !reloaded) {
        return {false, PhoneBookUnavailableText(reloaded.error())};
    }
    return *renamed ? Answer{true, "已把分组" + Quoted(from) + "改名为" + Quoted(to) + "。"}
                    : Answer{false, "分组" + Quoted(to) + "已存在，或分组" + Quoted(from) +
                                        "已不在。请换一个名称。"};
}

// Reload is needed although no contact is deleted, because the cached contacts still list the
// removed group and the current filter may use it.
Answer PhoneBookModel::RemoveGroup(std::string_view name) {
    const journal::Result<bool> removed = book_.RemoveGroup(name);
    if (!removed) {
        return Failed(removed.error());
    }
    if (const auto reloaded = Reload(); !reloaded) {
        return {false, PhoneBookUnavailableText(reloaded.error())};
    }
    return *removed ? Answer{true, "已删除分组" + Quoted(name) + "，其中的联系人仍在通讯录中。"}
                    : Answer{false, "分组" + Quoted(name) + "已不在。"};
}

// Works through the numbers one call at a time and stops at the first error, leaving the later
// ones untried. The count in the closing text is the number of contacts passed in. An empty list
// changes nothing and reports 0.
Answer PhoneBookModel::SetMembership(std::string_view group,
                                     const std::vector<std::string>& numbers, bool member) {
    for (const std::string& number : numbers) {
        const journal::Result<bool> changed =
            member ? book_.AddToGroup(group, number) : book_.RemoveFromGroup(group, number);
        if (!changed) {
            return Failed(changed.error());
        }
    }
    if (const auto reloaded = Reload(); !reloaded) {
        return {false, PhoneBookUnavailableText(reloaded.error())};
    }
    return {true, "已把 " + std::to_string(numbers.size()) + " 位联系人" +
                      (member ? "加入" : "移出") + "分组" + Quoted(group) + "。"};
}

ImportPreview PhoneBookModel::PreviewImport(std::string_view bytes, const std::string& fileName) {
    ImportPreview preview;
    preview.read = journal::ReadContactsCsv(bytes);
    const journal::CsvRead& read = preview.read;
    const std::string file = Quoted(fileName);
    // A problem that stops the file ends the preview before the book is consulted. canImport is
    // still false at this point, so Import would refuse this preview and return its text.
    for (const journal::CsvProblem& problem : read.problems) {
        if (problem.StopsTheFile()) {
            preview.text = "无法导入" + file + "：" + ProblemText(problem);
            return preview;
        }
    }
    std::vector<std::string> numbers;
    numbers.reserve(read.contacts.size());
    for (const journal::CsvContact& row : read.contacts) {
        numbers.push_back(row.contact.number);
    }
    const journal::Result<std::int64_t> known = book_.CountKnown(numbers);
    if (!known) {
        preview.text = PhoneBookUnavailableText(known.error());
        return preview;
    }
    preview.known = *known;
    preview.hasBadRows = !read.problems.empty();
    // Bad rows do not block an import; one good row is enough. Import relies on this flag alone.
    preview.canImport = !read.contacts.empty();
    std::string& text = preview.text;
    if (read.contacts.empty()) {
        text = file + "中没有可以导入的联系人。";
    } else {
        // The size is cast to a signed type to match known before subtracting. With 10 good
        // contacts of which 3 are known, the text says 7 new and 3 to be merged.
        text = file + "（" + EncodingText(read.encoding) + "）中有 " +
               std::to_string(read.contacts.size()) + " 位联系人可以导入：" +
               std::to_string(static_cast<std::int64_t>(read.contacts.size()) - preview.known) +
               " 位是新的，" + std::to_string(preview.known) +
               " 位的号码已在通讯录中，将合并而不会重复。";
        if (read.repeatedNumbers > 0) {
            text += "文件中有 " + std::to_string(read.repeatedNumbers) +
                    " 行的号码与前面的行相同，也将合并。";
        }
    }
    if (preview.hasBadRows) {
        text += "\n\n有 " + std::to_string(read.problems.size()) + " 行有问题，不会导入：";
        // Long lists are cut to keep the question readable: 25 problems give 20 lines and then "另有
        // 5 行". The total stated above the list is still the full 25.
        for (std::size_t i = 0; i < read.problems.size() && i < kMaxListedProblems; ++i) {
            text += "\n第 " + std::to_string(read.problems[i].line) + " 行：" +
                    ProblemText(read.problems[i]);
        }
        if (read.problems.size() > kMaxListedProblems) {
            text += "\n……另有 " + std::to_string(read.problems.size() - kMaxListedProblems) +
                    " 行有问题。";
        }
    }
    if (!preview.canImport) {
        text += "\n\n请在表格程序中改正后再导入。";
    } else if (preview.hasBadRows) {
        text += "\n\n要跳过有问题的行，导入其余 " + std::to_string(read.contacts.size()) +
                " 位联系人吗？也可以先在表格程序中改正，再重新导入。";
    } else {
        text += "\n\n要导入吗？";
    }
    return preview;
}

// Works from the contacts held in the preview, so the file is not read again and what is stored is
// what the user was asked about.
Answer PhoneBookModel::Import(const ImportPreview& preview) {
    if (!preview.canImport) {
        return {false, preview.text};
    }
    std::vector<journal::Contact> contacts;
    contacts.reserve(preview.read.contacts.size());
    for (const journal::CsvContact& row : preview.read.contacts) {
        contacts.push_back(row.contact);
    }
    const journal::Result<journal::ImportCounts> counts = book_.AddAll(contacts);
    if (!counts) {
        // AddAll stores everything or nothing, which is what allows the added sentence that no
        // contact was imported.
        return {false, PhoneBookUnavailableText(counts.error()) + "没有导入任何联系人。"};
    }
    if (const auto reloaded = Reload(); !reloaded) {
        return {false, PhoneBookUnavailableText(reloaded.error())};
    }
    // These counts come from the store, not the preview, so they hold even if the book changed
    // while the question was open.
    std::string text = "已导入：新增 " + std::to_string(counts->added) + " 位，合并 " +
                       std::to_string(counts->merged) + " 位，" +
                       std::to_string(counts->unchanged) + " 位已在通讯录中且无需更改。";
    if (preview.hasBadRows) {
        text += "跳过了 " + std::to_string(preview.read.problems.size()) + " 行有问题的内容。";
    }
    return {true, text};
}

fax::Expected<std::string, std::string> PhoneBookModel::ExportCsv() {
    // A default query is used instead of query_, so the text and group filters on screen do not
    // narrow the export.
    const journal::Result<std::vector<journal::Contact>> contacts = book_.Search({});
    if (!contacts) {
        return fax::Unexpected(PhoneBookUnavailableText(contacts.error()));
    }
    return journal::WriteContactsCsv(*contacts);
}

}  // namespace app
