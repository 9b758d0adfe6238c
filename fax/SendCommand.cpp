#include "fax/SendCommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fax/FieldCoding.h"

namespace fax {
namespace {

// The system's description without a closing full stop or line break.
std::string SystemDescription(int error) {
    std::string text = std::strerror(error);
    while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// The path made absolute as text; ".." is left alone, since folding it
// can name another file than the one the system looked for.
std::string AbsoluteForm(const std::string& path) {
    if (path.empty()) {
        return path;
    }
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return absolute.empty() ? path : absolute.string();
}

[[noreturn]] void ThrowOpenError(const std::string& path, const std::string& why) {
    throw FileOpenError("Cannot open file \"" + AbsoluteForm(path) + "\". " + why);
}

}  // namespace

std::string AddFullStop(std::string_view text) {
    std::string out(text);
    if (!out.empty() && static_cast<unsigned char>(out.back()) > '.') {
        out += '.';
    }
    return out;
}

std::string ReadDocument(const std::string& path) {
    return ReadDocument(path, &::read);
}

std::string ReadDocument(const std::string& path, const ReadSomeFn& readSome) {
    // Read-only: the document is never written, so a read-only file is fine.
    const Expected<RegularFile, FileProblem> file =
        path.empty() ? Unexpected(FileProblem{FileProblem::Step::Open, ENOENT})
                     : RegularFile::Open(path);
    if (!file) {
        const FileProblem& problem = file.error();
        ThrowOpenError(path, problem.error != 0 ? SystemDescription(problem.error)
                                                : std::string("Not a regular file"));
    }
    std::string bytes(file->Size(), '\0');
    if (!file->ReadExactly(bytes.data(), bytes.size(), readSome)) {
        throw StreamReadError("Stream read error");
    }
    return bytes;
}

ContentField DocumentContent(std::string_view document) noexcept {
    return ContentField::Base64Of(kContentPrefix, document);
}

std::string FaxContent(std::string_view document) {
    return DocumentContent(document).Whole();
}

Secret PasswordDigest(const ServiceSettings& settings) {
    const Secret joined =
        Secret::Joined(settings.AccountSerial.Reveal(), settings.AccountPassword.Reveal());
    return Secret(Md5Hex(joined.Reveal()));
}

}  // namespace fax
