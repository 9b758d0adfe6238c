#pragma once
// The tools' words that differ by system: where the settings live, how a
// file is made private, how a script reads the exit status. Each system's
// texts are written once (SystemWordsPosix.cmake, SystemWordsWindows.cmake),
// for the programs and their manuals alike; CMake picks the file.

#include <string_view>

namespace fax::words {

/// Where the settings file is looked for, in order, as --help names it.
extern const std::string_view kSettingsPlaces;
/// Where the journal is kept, in order, as --help names it.
extern const std::string_view kJournalPlaces;
/// Where the phone book is kept, in order, as --help names it.
extern const std::string_view kPhoneBookPlaces;
/// The start of the advice for a settings file that is missing: "Create
/// it" and how to make it private.
extern const std::string_view kCreatePrivate;
/// The advice for a settings file another user owns: one whole sentence.
extern const std::string_view kOwnFile;
/// The heading of the exit statuses in --help ("Exit status" or the
/// Windows name of it).
extern const std::string_view kExitStatus;

}  // namespace fax::words
