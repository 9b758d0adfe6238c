#include "fax/SendCommand.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "fax/FieldCoding.h"
#include "fax/SendFax.h"
#include "fax/UniqueFd.h"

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

std::string AbsoluteForm(const std::string& path) {
    if (path.empty()) {
        return path;
    }
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return absolute.empty() ? path : absolute.lexically_normal().string();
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
    // O_NONBLOCK keeps a FIFO from hanging the open; it is refused below.
    const UniqueFd fd(path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        ThrowOpenError(path, SystemDescription(path.empty() ? ENOENT : errno));
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        ThrowOpenError(path, SystemDescription(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        ThrowOpenError(path, SystemDescription(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        // A FIFO or device has no size to read whole (/dev/zero never ends).
        ThrowOpenError(path, "Not a regular file");
    }

    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = readSome(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            throw StreamReadError("Stream read error");
        }
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::string FaxContent(std::string_view document) {
    return std::string(kContentPrefix) + Base64Encode(document);
}

Secret PasswordDigest(const ServiceSettings& settings) {
    const Secret joined =
        Secret::Joined(settings.AccountSerial.Reveal(), settings.AccountPassword.Reveal());
    return Secret(Md5Hex(joined.Reveal()));
}

Endpoint GatewayEndpoint(const ServiceSettings& settings) {
    Endpoint endpoint;
    endpoint.host = settings.ServiceHost;
    return endpoint;
}

SendOutcome SendDocument(const ServiceSettings& settings, std::string_view document,
                         const Endpoint& endpoint, const ProgressFn& progress) {
    const Secret digest = PasswordDigest(settings);
    // Base64 is made as the body is sent, never held whole.
    const FormBody body = BuildFaxForm(
        {settings.AccountSerial.Reveal(),
         digest.Reveal(),
         settings.FaxDestination,
         {},
         kFaxTitle,
         {},
         {}},
        [&](FormBody& content) { content.Encoded(kContentPrefix).EncodedBase64(document); });
    return PostFaxForm(endpoint, settings.ServiceNamespace, body, progress);
}

}  // namespace fax
