/*
 * Words the state of a phone book and of its CSV import and export in Chinese, from values the
 * caller already has. Nothing here opens the book or a file, and no state is kept between calls
 * apart from the fixed column titles. For an import, CsvImportQuestion gathers the reasons from
 * CsvProblemUtf8 and lets CsvImportable decide between a refusal and a question; after storing,
 * the caller passes the resulting counts to CsvImportDoneUtf8.
 */
#include "appcore/PhoneBookWords.h"

namespace app {

// The titles are created once and returned by reference; their order is the one ContactCells
// fills.
const std::vector<std::string>& ContactColumns() {
    static const std::vector<std::string> columns = {"姓名", "传真号码", "单位", "分组", "备注"};
    return columns;
}

std::vector<std::string> ContactCells(const journal::Contact& contact) {
    std::string groups;
    for (const std::string& group : contact.groups) {
        // The separator is chosen while groups still lacks the new name, so none precedes the
        // first: "客户" and "供应商" give "客户、供应商", and no groups give an empty cell.
        groups += (groups.empty() ? "" : "、") + group;
    }
    return {contact.name, contact.number, contact.organisation, groups, contact.note};
}

std::string PhoneBookProblemUtf8(const journal::Error& error) {
    const std::string file = "通讯录文件“" + error.path + "”";
    // Added where the advice is to move the file or change its access, to tell the user that the
    // contents are intact before they touch it.
    const std::string kept = "文件里的内容没有改动。";
    switch (error.kind) {
        case journal::ErrorKind::Corrupt:
            return file + "已损坏。" + kept + "请把它移到别处保存，再打开通讯录会新建一个。";
        case journal::ErrorKind::NotADatabase:
            // Does not use the common prefix, which would call the path a phone book file in the
            // very sentence that denies it.
            return "“" + error.path + "”不是通讯录文件。" + kept + "请把它移到别处。";
        case journal::ErrorKind::Locked:
            return file + "被其他程序长时间占用。请关闭那个程序后再试。";
        case journal::ErrorKind::Full:
            return file + "所在的磁盘已满。请先释放一些空间。";
        case journal::ErrorKind::ReadOnly:
            return file + "无法写入（文件或磁盘为只读）。请检查它的权限。";
        case journal::ErrorKind::ForeignOwner:
            return file + "属于其他用户。" + kept + "请把它移走，再打开通讯录会新建一个。";
        case journal::ErrorKind::OpenToOthers:
            return file + "可被其他用户读取。" + kept + "请把它设为仅本人可访问后再打开。";
        case journal::ErrorKind::TooNew:
            return file + "由更新版本的本程序写入。请使用该版本。";
        case journal::ErrorKind::CannotOpen:
        case journal::ErrorKind::Other:
            break;
    }
    return "无法使用" + file + "（" + error.detail + "）。请检查文件和所在文件夹的权限。";
}

std::string CsvProblemUtf8(const journal::CsvProblem& problem) {
    // Prepared for the problems tied to a row. Utf16 and NoNumberColumn concern the file as a
    // whole, so their texts leave it out.
    const std::string line = "第 " + std::to_string(problem.line) + " 行：";
    switch (problem.kind) {
        case journal::CsvProblem::Kind::BadNumber:
            if (problem.number.kind == fax::BadFaxNumber::Kind::Empty) {
                return line + "号码“" + problem.cell + "”里没有数字。";
            }
            if (problem.number.kind == fax::BadFaxNumber::Kind::TooLong) {
                return line + "号码“" + problem.cell + "”超过 " +
                       std::to_string(fax::kMaxFaxDigits) + " 位数字。";
            }
            // Whatever is neither Empty nor TooLong is treated as a wrong character, so position
            // and character must be filled in. The position is printed unadjusted: 4 reads as "第 4
            // 个字符".
            return line + "号码“" + problem.cell + "”的第 " +
                   std::to_string(problem.number.position) + " 个字符“" + problem.number.character +
                   "”不是数字。";
        case journal::CsvProblem::Kind::MissingNumber:
            return line + "没有传真号码。";
        case journal::CsvProblem::Kind::Undecodable:
            return line + "文字既不是 UTF-8 也不是 GBK；请在表格程序中另存为“CSV UTF-8”。";
        case journal::CsvProblem::Kind::Utf16:
            return "这是 Unicode（UTF-16）文本文件；请在表格程序中另存为“CSV UTF-8”。";
        case journal::CsvProblem::Kind::NoNumberColumn:
            return "标题行里没有号码列；请把号码列的标题写成“传真号码”。";
        case journal::CsvProblem::Kind::OpenQuote:
            return line + "引号没有闭合，从这一行起的内容无法读取；请检查这一行的引号。";
    }
    return line;
}

// Only problems that make the whole file unusable refuse it outright. Others, such as BadNumber or
// OpenQuote, reach the default branch, and then a single good contact is enough.
bool CsvImportable(const journal::CsvRead& read) {
    for (const journal::CsvProblem& problem : read.problems) {
        switch (problem.kind) {
            case journal::CsvProblem::Kind::Undecodable:
            case journal::CsvProblem::Kind::Utf16:
            case journal::CsvProblem::Kind::NoNumberColumn:
                return false;
            default:
                break;
        }
    }
    return !read.contacts.empty();
}

// The problem lines are built first because both outcomes show them: as the reason for a refusal,
// or as the rows to be left out. Each one starts with its own line break, so the list can be
// appended directly, and all of them are listed without a limit.
std::string CsvImportQuestion(const journal::CsvRead& read) {
    std::string problems;
    for (const journal::CsvProblem& problem : read.problems) {
        problems += "\n" + CsvProblemUtf8(problem);
    }
    if (!CsvImportable(read)) {
        return "这个文件里没有可以导入的联系人，什么都没有导入。" + problems;
    }
    std::string text = "可以导入 " + std::to_string(read.contacts.size()) + " 个联系人";
    // The remark on repeated numbers appears only when there are some, placed inside the sentence
    // before its full stop.
    if (read.repeatedNumbers > 0) {
        text +=
            "（其中 " + std::to_string(read.repeatedNumbers) + " 行的号码与前面的行相同，会合并）";
    }
    text += "。";
    if (!read.problems.empty()) {
        text +=
            "\n\n下面 " + std::to_string(read.problems.size()) + " 行有问题，不会导入：" + problems;
    }
    return text + "\n\n通讯录里已有的号码会合并，不会重复。要导入吗？";
}

// All three counts are shown even when zero, so an import that changed nothing still says so.
std::string CsvImportDoneUtf8(const journal::ImportCounts& counts) {
    return "导入完成：新增 " + std::to_string(counts.added) + " 个联系人，合并 " +
           std::to_string(counts.merged) + " 个，已有且无变化 " + std::to_string(counts.unchanged) +
           " 个。";
}

std::string CsvExportDoneUtf8(std::size_t contacts, std::string_view path) {
    return "已把 " + std::to_string(contacts) + " 个联系人导出到“" + std::string(path) + "”。";
}

// The number always follows in brackets, which tells apart contacts of the same name. For one
// without a name, the number also takes the name's place in the quotes.
std::string RemoveContactQuestion(const journal::Contact& contact) {
    return "要从通讯录中删除“" + (contact.name.empty() ? contact.number : contact.name) + "”（" +
           contact.number + "）吗？它也会从所在的分组中移除。";
}

std::string ContactCountUtf8(long long count) {
    return "共 " + std::to_string(count) + " 个联系人";
}

}  // namespace app
