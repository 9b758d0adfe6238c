#pragma once
// The send command's steps that are not window work: read the document,
// wrap it as fax content, sign, send. Shared by the window and the tools.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fax/HttpPost.h"
#include "fax/ServiceSettings.h"

namespace fax {

/// A document that could not be opened or read. what() is the text the user
/// sees, before AddFullStop.
class DocumentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
/// "Cannot open file "<absolute path>". <system's description>"
class FileOpenError : public DocumentError {
  public:
    using DocumentError::DocumentError;
};
/// "Stream read error": the file ended before its size was read.
class StreamReadError : public DocumentError {
  public:
    using DocumentError::DocumentError;
};

/// The text with a full stop appended, unless it is empty or its last byte is
/// a full stop or anything before it in code order (space, comma, ")" ...).
std::string AddFullStop(std::string_view text);

/// Reads the whole regular file at `path`, opened for reading only. The path
/// is used as given. Throws FileOpenError (also for a directory, FIFO or
/// device) or StreamReadError.
std::string ReadDocument(const std::string& path);

/// How ReadDocument reads: ::read's contract (bytes read, 0 at the end, -1
/// with errno set).
using ReadSomeFn = std::function<ssize_t(int fd, void* buffer, std::size_t count)>;

/// ReadDocument with `readSome` in place of ::read, so that a test can change
/// the file between its size being taken and its bytes being read.
std::string ReadDocument(const std::string& path, const ReadSomeFn& readSome);

/// Every document is sent under this name, whatever it is called.
inline constexpr std::string_view kContentPrefix = "1.doc,";
/// The fax title, "sample_传真demo" in the GBK code page.
inline constexpr std::string_view kFaxTitle =
    "sample_\xB4\xAB\xD5\xE6"
    "demo";

/// The fax content "1.doc," + Base64(document), built whole.
std::string FaxContent(std::string_view document);

/// Md5Hex(AccountSerial + AccountPassword), the pwd field.
Secret PasswordDigest(const ServiceSettings& settings);

/// Sends a document already read: content "1.doc," + Base64, the digest, the
/// destination, the fixed title, empty stime and srcnumber. The Base64 is
/// streamed, never built whole. May throw std::bad_alloc; send failures come
/// back in the outcome.
SendOutcome SendDocument(const ServiceSettings& settings, std::string_view document,
                         const Endpoint& endpoint, const ProgressFn& progress = {});

/// The gateway's endpoint for these settings: ServiceHost, port 8060, 60 s.
Endpoint GatewayEndpoint(const ServiceSettings& settings);

}  // namespace fax
