#pragma once
// The words of each settings key, one row per key of fax::SettingsFields()
// and in its order: what the dialog shows and how a problem is put.

#include <array>
#include <cstddef>
#include <string_view>

namespace app {

/// The words of one key (UTF-8).
struct SettingsField {
    std::string_view key;
    std::string_view label;    ///< without the colon
    std::string_view example;  ///< the field's placeholder; empty for the password
    std::string_view hint;     ///< the line under the field while it has no problem
    std::string_view rule;     ///< what a good value looks like; empty where any will do
};
inline constexpr std::size_t kSettingsFieldCount = 7;
/// The rows in the order they are shown and written; the optional ones,
/// from MaxDocumentMiB on, sit under an "advanced" heading.
const std::array<SettingsField, kSettingsFieldCount>& SettingsFields();
/// The row of `key` in SettingsFields(); kSettingsFieldCount for none.
std::size_t SettingsRow(std::string_view key);
inline constexpr std::size_t kPasswordRow = 1;
inline constexpr std::size_t kNamespaceRow = 3;
inline constexpr std::size_t kLimitRow = 5;

}  // namespace app
