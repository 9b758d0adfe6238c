#pragma once
// The settings file as the settings dialog reads and writes it: the values of
// a file that may not pass the loader's checks, the INI text the loader reads
// back, and an atomic owner-only write.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "fax/Secret.h"
#include "fax/ServiceSettings.h"
#include "fax/SettingsLines.h"

namespace app {

/// What a settings file's [ServiceSettings] section holds, unchecked, to fill
/// the dialog, read by the loader's own reader (fax::ReadSettingsFile and
/// fax::ReadSettingsEntries): any key missing stays empty, unknown keys and
/// broken lines are skipped, the first of a repeated key wins; an optional
/// key (MaxDocumentMiB) is taken only when valid, else it keeps its default,
/// as the loader would use it. Reads a file
/// that group or others may access too (the dialog offers to fix that); a
/// file the reader refuses (unreadable, not a regular file, over 64 KiB, a
/// NUL byte) gives empty values.
fax::ServiceSettings ReadSettingsValues(const std::filesystem::path& file);

/// True when the file's section has an AccountPassword key with a value.
bool FileHoldsPassword(const std::filesystem::path& file);

/// The whole text of a settings file as fax::ReadSettingsFile reads it,
/// held as a Secret as it may hold the password; nothing when it refuses it.
std::optional<fax::Secret> ReadSettingsText(const std::filesystem::path& file);

/// The file's text with the dialog's values: the five keys in their usual
/// order right under the [ServiceSettings] header, AccountPassword only when
/// `withPassword`. From `existing` (the file's text today) everything else is
/// kept as it was: comments, other sections (they belong to other programs)
/// and the first valid line of each optional key; old values of the five
/// keys are dropped, and lines the loader refuses in the section (unknown
/// keys, a bad or repeated optional key, lines that are not Key=value) are
/// kept as comments, so the file loads and nothing typed is lost, except a
/// line too long to be read even as a comment, which is dropped. The lines
/// are read by fax::ReadSettingsLines, as the loader reads them. With no existing text: a comment
/// line naming the system's vault, the section and the keys. Lines end as
/// the existing text's first line does; a new file's as the system's
/// (fax::SettingsLineEnd). Held as a Secret as it may hold the password.
/// For each optional key in `changed`, the file's lines of that key are
/// dropped and the value given written with the keys (none when it is
/// empty: the default).
using OptionalValues = std::vector<std::pair<std::string_view, std::string_view>>;
fax::Secret SettingsIni(const fax::ServiceSettings& settings, bool withPassword,
                        std::string_view existing = {}, const OptionalValues& changed = {});

/// Longest password (bytes) its settings line holds (182): the reader's
/// longest line less "AccountPassword=". The vaults take longer ones.
inline constexpr std::size_t kLongestPasswordInFile =
    fax::kLongestSettingsLine - std::string_view("AccountPassword=").size();

/// Why a password cannot be kept in the settings file, as the INI reader
/// would change it (blanks at its ends, " ;" starting a comment, a line
/// break, more than kLongestPasswordInFile bytes); nothing when it can.
/// Never quotes the password.
fax::SettingsCheck CheckPasswordForFile(std::string_view password);

/// Writes `text` to `file` so that a reader sees the old file or the new one,
/// never a part: missing parent folders are made with mode 0700, the text goes
/// to a new file of mode 0600 in the same folder, is flushed to disk, and is
/// renamed over `file`. Throws std::system_error naming the file, never the
/// text; the temporary file is removed on failure.
void WriteFileAtomically(const std::filesystem::path& file, std::string_view text);

/// Takes group and others' access away from the file (mode 0600), as the
/// dialog's "make it private" does. Throws std::system_error on failure.
void MakeFilePrivate(const std::filesystem::path& file);

}  // namespace app
