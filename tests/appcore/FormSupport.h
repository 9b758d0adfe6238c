#pragma once
// Settings files for the settings form and start-up tests: written
// owner-only through the file seam, so the loader takes them on every system.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

#include "appcore/SettingsForm.h"
#include "fax/Paths.h"
#include "fax/RegularFile.h"
#include "fax/ServiceSettings.h"

namespace appcoretest {

inline const std::string kGoodFile =
    "[ServiceSettings]\n"
    "AccountSerial=ABC-DEF-123-12345\n"
    "AccountPassword=secret\n"
    "ServiceHost=gateway.example.com\n"
    "ServiceNamespace=http://tempuri.org/\n"
    "FaxDestination=01012345678\n";

inline void WriteSettings(const std::filesystem::path& file, const std::string& text) {
    ASSERT_TRUE(fax::ReplaceFileAtomically(fax::Utf8Of(file), text, true));
}

/// Why the loader refuses `file`; fails the test when it takes it.
inline fax::SettingsError LoadError(const std::filesystem::path& file) {
    try {
        fax::LoadServiceSettings(file, fax::PasswordIn::FileOrElsewhere);
    } catch (const fax::SettingsError& error) {
        return error;
    }
    ADD_FAILURE() << "the loader took " << file;
    return fax::SettingsError(fax::Utf8Of(file), {});
}

/// The loader's first problem of `kind`.
inline std::optional<fax::SettingsProblem> ProblemOfKind(const fax::SettingsError& error,
                                                         fax::SettingsProblemKind kind) {
    for (const fax::SettingsProblem& problem : error.Problems()) {
        if (problem.kind == kind) {
            return problem;
        }
    }
    return std::nullopt;
}

/// Types the first fields, in SettingsFields() order.
inline void TypeAll(app::SettingsForm& form, std::initializer_list<const char*> values) {
    std::size_t row = 0;
    for (const char* value : values) {
        form.SetValue(row++, value, true);
    }
}

}  // namespace appcoretest
