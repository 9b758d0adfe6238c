/*
 * Keeps the Chinese wording of each settings key in one constant table and finds rows in it by
 * key. Rows are passed around as plain indexes, so a lookup that finds nothing returns a count
 * that callers must test before indexing.
 */
#include "appcore/SettingsWords.h"

#include "fax/ServiceSettings.h"

namespace app {
namespace {

// The row order matters: kPasswordRow (1) and kNamespaceRow (3) index this table directly. A rule
// is a sentence fragment without a full stop, because SettingsProblemUtf8 puts the quoted label
// before it.
constexpr SettingsField kFields[] = {
    {"AccountSerial", "账号序列号", "ABC-DEF-123-12345", "例如：ABC-DEF-123-12345",
     "应为三个字母-三个字母-三个数字-五个数字，例如 ABC-DEF-123-12345"},
    {"AccountPassword", "密码", "", "", ""},
    {"ServiceHost", "服务主机", "gateway.example.com", "例如：gateway.example.com",
     "只填主机名或 IP 地址（例如 gateway.example.com），不带 http://、端口、路径或空格"},
    {"ServiceNamespace", "服务命名空间", "http://tempuri.org/", "例如：http://tempuri.org/",
     "应为以“/”结尾的网址（例如 http://tempuri.org/），不含空格、引号或 < >"},
    {"FaxDestination", "目标传真号码", "01012345678", "例如：01012345678",
     "应只含数字（最多 32 位），例如 01012345678"},
    {"MaxDocumentMiB", "最大文件大小（MiB）", "256", "留空即为 256 MiB；超过此大小的文件不会发送。",
     "应为 1 到 65536 之间的整数"},
    {"DuplicateWindowHours", "重复发送检查（小时）", "24",
     "留空即为 24 小时；在此时间内把同一文件再发到同一号码前会先询问。填 0 则不检查。",
     "应为 0 到 8760 之间的整数"},
};

}  // namespace

std::span<const SettingsField> SettingsFields() {
    return kFields;
}

std::size_t SettingsRow(std::string_view key) {
    const std::span<const SettingsField> fields = SettingsFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key == key) {
            return i;
        }
    }
    return fields.size();
}

// The index comes from the core list but is used on this table, so both must keep the same order.
std::size_t FirstAdvancedRow() {
    const std::span<const fax::SettingsField> core = fax::SettingsFields();
    for (std::size_t i = 0; i < core.size(); ++i) {
        if (core[i].optional) {
            return i;
        }
    }
    return core.size();
}

}  // namespace app
