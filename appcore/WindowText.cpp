/*
 * Turns the outcome of sending a fax, problems in the settings file and the vault's answers into
 * Chinese sentences for the user. Each function returns a finished UTF-8 string and keeps no state
 * between calls. The texts for a failed or refused fax are layered: a base sentence is chosen by
 * kind or code, and other functions append the reason, the HTTP status or the gateway's own words.
 * The settings texts take labels and rules from the SettingsWords table, so its wording has to fit
 * the sentences built here.
 */
#include "appcore/WindowText.h"

#include <array>
#include <string>

#include "appcore/SettingsFile.h"
#include "appcore/SettingsWords.h"
#include "fax/ReplyExcerpt.h"

namespace app {
namespace {

// Where the settings are opened, said once for every text that sends the
// user there. The key is named in words: "Ctrl+，" reads as Ctrl and nothing.
constexpr std::string_view kOpenSettings = "设置（按 Ctrl+逗号键，或在窗口空白处右击）";

// Gives a std::string because the callers join it with +, which std::string does not offer for a
// string_view before C++26.
std::string OpenSettings() {
    return std::string(kOpenSettings);
}

std::string Quoted(std::string_view text) {
    return "“" + std::string(text) + "”";
}

}  // namespace

// Timeout, NoAnswer and ReplyTooLarge say that it is unclear whether the fax went out, since the
// request may already have reached the gateway. Keep that doubt in the wording: a user told
// plainly that nothing was sent might send the same fax twice. None, Other and a value without a
// case get the general sentence after the switch.
std::string FailureSentenceUtf8(fax::SendError kind) {
    switch (kind) {
        case fax::SendError::Connect:
            return "无法连接到传真网关，传真没有发出；请检查网络连接和网关地址后再试。";
        case fax::SendError::Timeout:
            return "等待传真网关超时，无法确定传真是否已经发出；请检查网络后再试，重发前最好先向网关确认。";
        case fax::SendError::HttpStatus:
            return "传真网关报告了错误，没有接受这份传真；请按下面的原因处理后再试，或联系网关管理员。";
        case fax::SendError::NoAnswer:
            return "传真网关的回复中没有应答，无法确定传真是否已经发出；请联系网关管理员确认。";
        case fax::SendError::ReplyTooLarge:
            return "传真网关的回复过大，无法读出应答，也无法确定传真是否已经发出；请联系网关管理员确认。";
        case fax::SendError::Cancelled:
            return NotSentUtf8();
        case fax::SendError::None:
        case fax::SendError::Other:
            break;
    }
    return "发送传真时出错，传真可能没有发出；请稍后再试。";
}

std::string SendFailureUtf8(fax::SendError kind, const std::string& reason) {
    return FailureSentenceUtf8(kind) + "\n\n原因：" + reason;
}

// The excerpt is added only when there is one, so the text never ends in a pair of empty quotes.
std::string FailureReasonUtf8(const fax::SendFailure& failure, const std::string& excerpt) {
    std::string text = failure.reason;
    if (!excerpt.empty()) {
        text += ": \"" + excerpt + "\"";
    }
    return text;
}

std::string NotSentUtf8() {
    return "已取消发送，传真没有发出。";
}

// Empty detail gives an empty string, so a caller can append the result without testing first and
// no empty brackets appear.
std::string SystemWordsUtf8(const std::string& detail) {
    return detail.empty() ? std::string() : "（系统的说明：" + detail + "）";
}

// Counts characters rather than bytes and never cuts inside one. The cut is noted where character
// 32 starts but used only if a 33rd follows. An id of 32 characters therefore comes back whole,
// while 40 ASCII characters give cut = 31 and a result of 31 characters plus the "…", 32 in all.
std::string JobIdInBriefUtf8(const std::string& id) {
    constexpr std::size_t kLongest = 32;  // characters, the "…" included
    std::size_t characters = 0;
    std::size_t cut = 0;
    for (std::size_t at = 0; at < id.size(); ++at) {
        // UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a new character.
        if ((static_cast<unsigned char>(id[at]) & 0xC0) != 0x80) {
            if (++characters == kLongest) {
                cut = at;
            } else if (characters > kLongest) {
                return id.substr(0, cut) + "…";
            }
        }
    }
    return id;
}

std::string FailureInBriefUtf8(const fax::SendFailure& failure, const std::string& excerpt) {
    std::string text = FailureSentenceUtf8(failure.kind);
    // The status is named only for an HttpStatus failure with a status set; for other kinds it
    // would be given as the cause when the base sentence says something else.
    if (failure.httpStatus != 0 && failure.kind == fax::SendError::HttpStatus) {
        text += "原因：网关返回了 HTTP 状态 " + std::to_string(failure.httpStatus) + "。";
    }
    if (!excerpt.empty()) {
        text += "网关的回复：" + Quoted(excerpt) + "。";
    }
    return text;
}

// An empty meaning after the switch stands for an unknown code, and the text then explains nothing
// but sends the user to the gateway's documentation. A known meaning is attributed to the
// demonstration gateway, because another gateway may use the same code differently.
std::string RefusalSentenceUtf8(long long code, bool numberTyped) {
    std::string meaning;
    switch (fax::MeaningOfRefusal(code)) {
        case fax::RefusalMeaning::Credentials:
            meaning = "账号序列号或密码不对；请在" + OpenSettings() + "中核对后再发送。";
            break;
        case fax::RefusalMeaning::Destination:
            // The advice has to point to where the number came from: one typed for this fax is
            // corrected there, otherwise the destination in the settings is.
            meaning = numberTyped
                          ? std::string("这个传真号码不被接受；请核对号码后再发送。")
                          : "目标传真号码不被接受；请在" + OpenSettings() + "中核对目标传真号码。";
            break;
        case fax::RefusalMeaning::InvalidContent:
            meaning = "网关认为文件内容无效；请确认文件完好后再发送。";
            break;
        case fax::RefusalMeaning::TooLarge:
            meaning = "文件太大，网关不接受；请换一个较小的文件。";
            break;
        case fax::RefusalMeaning::Malformed:
            meaning = "网关无法读懂这次请求；请联系网关管理员。";
            break;
        case fax::RefusalMeaning::NotStored:
            meaning = "网关无法保存这份文件；请稍后再试，或联系网关管理员。";
            break;
        case fax::RefusalMeaning::Unknown:
            break;
    }
    std::string text = "传真网关拒绝了这份传真，传真没有发出。";
    if (meaning.empty()) {
        text +=
            "应答代码 " + std::to_string(code) + " 的含义请查阅网关的接口说明，或询问网关管理员。";
    } else {
        text += "在演示网关中，应答代码 " + std::to_string(code) + " 表示" + meaning;
    }
    return text;
}

std::string RefusalUtf8(long long code, const std::string& answer) {
    return RefusalSentenceUtf8(code) + "\n\n网关的应答：" + answer;
}

// Words only the kinds that have a fixed sentence here; CannotOpen and ReadError return the
// outcome's own documentText. Use DocumentUnreadUtf8 to have those two worded for the user as
// well.
std::string DocumentProblemUtf8(const fax::SendOutcome& outcome, const std::string& path) {
    switch (outcome.document) {
        case fax::SendOutcome::Document::TooLarge:
            // The limit is held in bytes but the setting is entered in MiB, so it is divided back
            // to the figure the user knows. The division drops any remainder.
            return "文件" + Quoted(path) + "太大，没有发送：它超过了设置中“最大文件大小”的 " +
                   std::to_string(outcome.limitBytes / fax::kMiB) +
                   " MiB。请换一个较小的文件，或在" + OpenSettings() + "的“高级”部分调高上限。";
        case fax::SendOutcome::Document::NoMemory:
            return "内存不足，无法读入文件" + Quoted(path) +
                   "，没有发送。请关闭其他程序后再试，或换一个较小的文件。";
        case fax::SendOutcome::Document::Changed:
            return "文件" + Quoted(path) +
                   "在读取时被改动了，没有发送。请等它保存完毕后再按“发送”。";
        case fax::SendOutcome::Document::CannotOpen:
        case fax::SendOutcome::Document::ReadError:
            break;
    }
    return outcome.documentText;
}

// Handles exactly the two kinds that DocumentProblemUtf8 leaves to documentText and passes the
// rest on to it. The call goes one way only, so the two functions cannot loop.
std::string DocumentUnreadUtf8(const fax::SendOutcome& outcome, const std::string& path) {
    switch (outcome.document) {
        case fax::SendOutcome::Document::CannotOpen:
            return "无法打开文件" + Quoted(path) +
                   "，没有发送。请确认路径正确、文件存在并且您有权读取，它也没有被其他程序独占，然后再试。";
        case fax::SendOutcome::Document::ReadError:
            return "文件" + Quoted(path) +
                   "没能完整读出，没有发送。请确认文件完好、它所在的磁盘或网络位置可以访问，然后再试。";
        case fax::SendOutcome::Document::TooLarge:
        case fax::SendOutcome::Document::NoMemory:
        case fax::SendOutcome::Document::Changed:
            break;
    }
    return DocumentProblemUtf8(outcome, path);
}

std::string BadFaxNumberUtf8(std::string_view typed, const fax::BadFaxNumber& problem,
                             std::size_t item) {
    // Item 0 means a single number, named without a position. Other values are printed as they
    // are, so a list counts from 1: item 2 opens with "第 2 个号码".
    const std::string start =
        (item == 0 ? std::string("传真号码") : "第 " + std::to_string(item) + " 个号码") +
        Quoted(typed);
    switch (problem.kind) {
        case fax::BadFaxNumber::Kind::Empty:
            return start + "中没有数字。请填写对方的传真号码。";
        case fax::BadFaxNumber::Kind::TooLong:
            return start + "超过 " + std::to_string(fax::kMaxFaxDigits) +
                   " 位数字。请检查是否多输入了数字。";
        case fax::BadFaxNumber::Kind::BadCharacter:
            break;
    }
    // BadCharacter leaves the switch and ends here. The position is printed unchanged, and the
    // user will read it as counted from one.
    return start + "的第 " + std::to_string(problem.position) + " 个字符" +
           Quoted(problem.character) +
           "不能用在号码中。请改正它：号码只能包含数字，可以用空格、短横线、点或括号分隔。";
}

std::string FieldNameUtf8(std::string_view key) {
    // The dialog's own label, so the two never differ. A key the program
    // does not know is the file's text: no escape or bidirectional override
    // of its reaches the window.
    const std::size_t row = SettingsRow(key);
    return row < SettingsFields().size() ? std::string(SettingsFields()[row].label)
                                         : fax::CleanPeerText(key, {}, fax::PeerTextForm::OneLine);
}

// Cases that concern one key name its field, while those about the whole file leave the name out.
// Several sentences tell the user what pressing OK will do to the file, so they must change
// together with the way it is saved.
std::string SettingsProblemUtf8(const fax::SettingsProblem& problem) {
    using Kind = fax::SettingsProblemKind;
    const std::size_t row = SettingsRow(problem.key);
    // An unknown key gets the row past the end, so the bound is tested before the table is read
    // and the rule stays empty.
    const std::string_view rule = row < SettingsFields().size() ? SettingsFields()[row].rule : "";
    const std::string name = Quoted(FieldNameUtf8(problem.key));
    switch (problem.kind) {
        case Kind::Missing:
            return "请填写" + name + "。";
        case Kind::BadValue:
            // The password is handled before the general rule because its row in the table has
            // none; without this branch the user would learn only that the value is invalid.
            if (problem.key == "AccountPassword") {
                return "此密码无法写入设置文件（含换行、首尾空格或“ ;”，或长于 " +
                       std::to_string(kLongestPasswordInFile) + " 字节）；请改存到" +
                       VaultNameUtf8() + "，或换一个密码。";
            }
            // The label and the rule join into one sentence: for MaxDocumentMiB this gives
            // "“最大文件大小（MiB）”应为 1 到 65536 之间的整数。"
            if (!rule.empty()) {
                return name + std::string(rule) + "。";
            }
            return name + "的值无效，请改正。";
        case Kind::UnknownKey:
            return "设置文件中有本程序不认识的一项" + name + "；按“确定”保存后它会改为注释保留。";
        case Kind::Repeated:
            return name + "在设置文件中出现了不止一次；按“确定”保存后只保留这里填写的值。";
        case Kind::NotKeyValue:
            return "设置文件中有一行无法读懂；按“确定”保存后它会改为注释保留。";
        case Kind::FileUnreadable:
            return "无法读取设置文件；请检查文件是否存在、您是否有权读取，然后重新填写并按“确定”保存。";
        case Kind::FileNotRegular:
            return "设置文件的位置上不是一个普通文件（可能是文件夹）；请移走它，或用环境变量 "
                   "FAX_SETTINGS 指定另一个文件。";
        case Kind::FileTooOpen:
            return "设置文件含有密码，但其他用户也可以访问它；请按“设为私有”，只允许您本人读写。";
        case Kind::FileNotOwned:
            return "设置文件属于另一个用户，可能被别人改动过；请核对下面各项，按“确定”另存为只属于您本人的设置文件。";
        case Kind::HoldsNul:
            return "设置文件中含有空字符（NUL），可能已损坏；请核对下面各项，按“确定”重新保存。";
        case Kind::FileTooLarge:
            return "设置文件太大（超过 64 KiB），不像是本程序的设置文件；请检查它的位置是否正确。";
        case Kind::Other:
            break;
    }
    // Kind::Other arrives here, every other listed kind having returned above. For the password
    // the user is asked to enter it again.
    if (problem.key == "AccountPassword") {
        return "无法取得密码；请在“密码”一栏重新输入后按“确定”保存。";
    }
    return name + "有问题，请检查后改正。";
}

// The Windows name brings its own leading space, so callers join it straight to the Chinese before
// it; a space added there would be doubled.
std::string VaultNameUtf8() {
    // Chinese text puts a space between itself and a Latin word.
    return keyring::SystemVault() == keyring::Vault::CredentialManager ? " Windows 凭据管理器"
                                                                       : "桌面密钥环";
}

// Ok gives an empty string, which stands for no problem. AskKeyring therefore turns an empty vault
// entry into NotFound before calling this, or the dialog would open without a reason.
std::string KeyringProblemUtf8(const keyring::Answer& answer) {
    using keyring::Kind;
    switch (answer.kind) {
        case Kind::Ok:
            return {};
        case Kind::NotFound:
            return "在" + VaultNameUtf8() +
                   "中没有找到这个账号的密码；请在“密码”一栏输入密码后按“确定”保存。";
        case Kind::NoKeyring:
            return "找不到桌面密钥环（可能还没有创建，或创建时被取消）；"
                   "请在“密码”一栏输入密码后按“确定”，密码将保存在只有您本人可以读写的设置文件中；"
                   "也可以先在桌面的“密码和密钥”中创建密钥环后再试。";
        // This text and the one for NoCollection quote the check box's label literally, so a
        // change to that label has to be made in both.
        case Kind::Locked:
            return "桌面密钥环已锁定；请先解锁它（例如在桌面的“密码和密钥”中）再试，或取消勾选“将密码保存在桌面密钥环中”，把密码存到只有您本人可以读写的设置文件中。";
        case Kind::Dismissed:
            return "密钥环的解锁提示被关闭了；请再试一次，并在提示出现时解锁密钥环。";
        case Kind::TimedOut:
            return "桌面密钥环没有及时应答（它可能已锁定，正在等待解锁密码）；请解锁密钥环后再试。";
        case Kind::NoCollection:
            return "桌面密钥环里还没有默认的钥匙串；请在桌面的“密码和密钥”中创建一个后再试，或取消勾选“将密码保存在桌面密钥环中”，把密码存到只有您本人可以读写的设置文件中。";
        case Kind::Denied:
        case Kind::Other:
            break;
    }
    // Only the desktop keyring can be locked or ask before it gives access.
    const std::string retry = keyring::SystemVault() == keyring::Vault::SecretService
                                  ? "请解锁密钥环并允许访问后再试，或"
                                  : "请";
    return "无法使用" + VaultNameUtf8() + "：它拒绝了访问或出了错；" + retry +
           "在“密码”一栏重新输入密码后按“确定”保存。";
}

}  // namespace app
