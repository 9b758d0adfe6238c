#pragma once
// The words of each settings key, one row per key of fax::SettingsFields()
// and in its order: what the dialog shows and how a problem is put.

#include <cstddef>
#include <span>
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
/// The rows in the order they are shown and written.
std::span<const SettingsField> SettingsFields();
/// The row of `key` in SettingsFields(); SettingsFields().size() for none.
std::size_t SettingsRow(std::string_view key);
/// The first row under the "advanced" heading: the optional keys, which
/// come last (SettingsFields().size() when there is none).
std::size_t FirstAdvancedRow();
inline constexpr std::size_t kPasswordRow = 1;
inline constexpr std::size_t kNamespaceRow = 3;

}  // namespace app
