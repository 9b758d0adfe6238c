/*
 * Reads and writes the fax settings as an INI file. Reading is lenient: a file that can't be
 * opened, isn't regular, is too large or is cut short yields default settings, not an error.
 * Writing is strict: every failure up to the rename is thrown as a std::system_error naming the
 * path. SettingsIni builds the text that WriteFileAtomically puts in place, and OnValue picks the
 * same keys out again on reading. Values are written without escaping, so a password meant for the
 * file has to pass CheckPasswordForFile first.
 */
#include "app/SettingsFile.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "fax/UniqueFd.h"

namespace app {
namespace {

// A file of exactly 65536 bytes is still read; one byte more and ReadSettingsValues returns
// defaults.
constexpr std::size_t kMaxBytes = 64 * 1024;

// The flags are separate from the values so that an empty first entry still counts: "ServiceHost="
// followed by "ServiceHost=b" leaves the host empty.
struct Found {
    fax::ServiceSettings values;
    bool serial = false, password = false, host = false, ns = false, destination = false;
};

int OnValue(void* user, const char* section, const char* name, const char* value) {
    auto& found = *static_cast<Found*>(user);
    // inih takes a return of 0 as an error on that line, so entries of other sections are passed
    // over with 1.
    if (section != fax::kSettingsSection) {
        return 1;
    }
    const std::string_view key = name;
    // The first of a repeated key wins, as a person reading the file top down
    // would expect; the loader reports the repetition.
    if (key == "AccountSerial" && !found.serial) {
        found.values.AccountSerial = std::string_view(value);
        found.serial = true;
    } else if (key == "AccountPassword" && !found.password) {
        found.values.AccountPassword = std::string_view(value);
        found.password = true;
    } else if (key == "ServiceHost" && !found.host) {
        found.values.ServiceHost = value;
        found.host = true;
    } else if (key == "ServiceNamespace" && !found.ns) {
        found.values.ServiceNamespace = value;
        found.ns = true;
    } else if (key == "FaxDestination" && !found.destination) {
        found.values.FaxDestination = value;
        found.destination = true;
    }
    return 1;  // go on past unknown keys and broken lines
}

// Takes err as an argument, not from errno, so callers can save it before cleaning up.
// std::system_error adds the system's text for err to the message.
std::system_error FileError(int err, const std::string& what, const std::filesystem::path& file) {
    return {err, std::generic_category(), what + " \"" + file.string() + "\""};
}

// Each missing folder on the way, made owner-only; folders already there
// are left as they are.
void MakeParents(const std::filesystem::path& folder) {
    // Ends the recursion: a relative path such as "a/b" shortens to "a" and then to the empty
    // path, an absolute one stops at the latest at "/".
    if (folder.empty() || std::filesystem::exists(folder)) {
        return;
    }
    MakeParents(folder.parent_path());
    // EEXIST is no failure: the folder may have appeared between the check above and this call.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw FileError(errno, "cannot create the folder", folder);
    }
    ::chmod(folder.c_str(), 0700);  // a umask may have taken bits away; never adds any
}

}  // namespace

fax::ServiceSettings ReadSettingsValues(const std::filesystem::path& file) {
    // O_NONBLOCK keeps open from waiting for a writer if the path is a FIFO; the S_ISREG test then
    // turns it down. The tests use the open descriptor, so they apply to the very file that is
    // read.
    const fax::UniqueFd owner(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!owner || ::fstat(owner.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > kMaxBytes) {
        return {};
    }
    fax::Secret text = fax::Secret::OfSize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(owner.Get(), text.Data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A 0 here means the file became shorter after fstat. The partial text is dropped, not
        // parsed.
        if (got <= 0) {
            return {};
        }
        done += static_cast<std::size_t>(got);
    }
    Found found;
    // Negative means that inih could not parse at all, for instance for lack of memory. A positive
    // result is the number of the first bad line, and the values found around it are kept.
    if (ini_parse_string(text.CString(), &OnValue, &found) < 0) {
        return {};
    }
    return found.values;
}

// An unreadable file and an empty AccountPassword both give false.
bool FileHoldsPassword(const std::filesystem::path& file) {
    return !ReadSettingsValues(file).AccountPassword.empty();
}

fax::Secret SettingsIni(const fax::ServiceSettings& settings, bool withPassword) {
    std::string text;
    text.reserve(512);
    text += "; Written by the fax client's settings dialog.";
    if (!withPassword) {
        text += " The password is kept in the desktop keyring.";
    }
    text += "\n[";
    text += fax::kSettingsSection;
    text += "]\nAccountSerial=";
    text += settings.AccountSerial.Reveal();
    if (withPassword) {
        text += "\nAccountPassword=";
        text += settings.AccountPassword.Reveal();
    }
    text += "\nServiceHost=" + settings.ServiceHost;
    text += "\nServiceNamespace=" + settings.ServiceNamespace;
    text += "\nFaxDestination=" + settings.FaxDestination;
    text += '\n';
    return fax::Secret(std::move(text));
}

// Refuses what inih would not give back unchanged: it trims blanks around a value, ends it at a
// line break and takes a blank plus ";" as the start of a comment. "ab ;cd" would come back as
// "ab", while "ab;cd" passes.
fax::SettingsCheck CheckPasswordForFile(std::string_view password) {
    const auto fails = [](std::string what) {
        return fax::Unexpected(fax::SettingsProblem{"AccountPassword", std::move(what),
                                                    "keep it in the desktop keyring instead",
                                                    std::nullopt});
    };
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (password.find_first_of("\r\n") != std::string_view::npos) {
        return fails("AccountPassword cannot hold a line break in the settings file");
    }
    if (!password.empty() && (blank(password.front()) || blank(password.back()))) {
        return fails("AccountPassword cannot start or end with a blank in the settings file");
    }
    // Starts at 1 because a ";" in first place follows the "=" directly and so starts no comment.
    for (std::size_t i = 1; i < password.size(); ++i) {
        if (password[i] == ';' && blank(password[i - 1])) {
            return fails(
                "AccountPassword cannot hold a blank followed by \";\" in the settings file");
        }
    }
    return {};
}

void WriteFileAtomically(const std::filesystem::path& file, std::string_view text) {
    // A bare file name has an empty parent path, which could not be opened for the fsync below.
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    MakeParents(folder);
    // The temporary file shares the target's folder so that rename stays within one file system.
    // mkostemp replaces the X's in this string, and unlink and rename then use the result.
    std::string name = (folder / (file.filename().string() + ".XXXXXX")).string();
    // mkstemp makes the file 0600 whatever the umask.
    const fax::UniqueFd temporary(::mkostemp(name.data(), O_CLOEXEC));
    if (!temporary) {
        throw FileError(errno, "cannot create a new file in the folder", folder);
    }
    // The caller's errno is copied into err before unlink can overwrite it.
    const auto fail = [&name, &file](int err, const char* what) {
        ::unlink(name.c_str());
        return FileError(err, what, file);
    };
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(temporary.Get(), text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // A write that returns 0 sets no errno, so EIO stands in for it.
        if (wrote <= 0) {
            throw fail(wrote < 0 ? errno : EIO, "cannot write the settings file");
        }
        done += static_cast<std::size_t>(wrote);
    }
    // The data must be on disk before the rename; otherwise a crash could leave the settings name
    // on an empty or partial file.
    if (::fchmod(temporary.Get(), 0600) != 0 || ::fsync(temporary.Get()) != 0) {
        throw fail(errno, "cannot write the settings file");
    }
    if (::rename(name.c_str(), file.c_str()) != 0) {
        throw fail(errno, "cannot replace the settings file");
    }
    // The rename itself lasts once the folder is on disk too.
    if (const fax::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) {
        ::fsync(dir.Get());
    }
}

// Changes the mode in place and leaves the contents alone.
void MakeFilePrivate(const std::filesystem::path& file) {
    if (::chmod(file.c_str(), 0600) != 0) {
        throw FileError(errno, "cannot change the permissions of", file);
    }
}

}  // namespace app
