#pragma once
// The send command's steps that are not window work: read the document,
// wrap it as fax content, derive the digest. The window and faxsend run them
// and then send through SendFax (fax/SendFax.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fax/DocumentBuffer.h"
#include "fax/Expected.h"
#include "fax/RegularFile.h"
#include "fax/Secret.h"
#include "fax/SendFax.h"
#include "fax/ServiceSettings.h"

namespace fax {

/// Why a document could not be read, and the text the user sees (before
/// AddFullStop).
struct DocumentProblem {
    enum class Kind {
        CannotOpen,  ///< "Cannot open file "<absolute path>". <system's description>"
        ReadError,   ///< "Stream read error": the file ended before its size was read
        TooLarge,    ///< "File "<absolute path>" is too large to send: ..."
        NoMemory,    ///< "Not enough memory to read file ...": its bytes cannot be held
        Changed,     ///< "File "<absolute path>" changed while it was read; nothing was sent"
    };
    Kind kind = Kind::ReadError;
    std::string text;
};

/// A document's bytes, or why they could not be had.
using DocumentRead = Expected<DocumentBuffer, DocumentProblem>;

/// The text with a full stop appended, unless it is empty or its last byte is
/// a full stop or anything before it in code order (space, comma, ")" ...).
std::string AddFullStop(std::string_view text);

/// Reads the whole regular file at `path`, opened for reading only. The path
/// is used as given; problems show it made absolute, with any ".." left as
/// typed. The size is checked before anything is read: a file larger than
/// `maxBytes` is TooLarge, one whose bytes the memory cannot hold NoMemory.
/// A file that reports size 0 (as /proc files do) is read to its end, up to
/// `maxBytes`. A file that grows, or whose size or modification time
/// changes, while it is read is Changed; one that ends early is a ReadError.
/// What cannot be opened (also a directory, FIFO or device) is CannotOpen.
DocumentRead ReadDocument(const std::string& path,
                          std::uint64_t maxBytes = kDefaultMaxDocumentBytes);

/// ReadDocument with `readSome` in place of ::read, so that a test can change
/// the file while it is read.
DocumentRead ReadDocument(const std::string& path, std::uint64_t maxBytes,
                          const ReadSomeFn& readSome);

/// Sees the document's bytes as they are read: each piece once, in order,
/// while it is still in the cache. For a large file it runs on a thread of
/// its own while the next piece is read (one piece at a time, all seen
/// before ReadDocument returns). A document refused afterwards (changed
/// while read, too large) has been seen in part or whole all the same.
using DocumentChunkFn = std::function<void(std::string_view chunk)>;

/// ReadDocument handing each piece read to `onChunk` too.
DocumentRead ReadDocument(const std::string& path, std::uint64_t maxBytes,
                          const ReadSomeFn& readSome, const DocumentChunkFn& onChunk);

/// The document read with the exact length of its Base64 as a form field
/// (EncodedBase64Length), counted as it was read.
struct CountedDocument {
    DocumentBuffer bytes;
    std::size_t encodedLength = 0;
};
/// ReadDocument, counting the escapes of its Base64 in the same pass.
Expected<CountedDocument, DocumentProblem> ReadCountedDocument(const std::string& path,
                                                               std::uint64_t maxBytes);

/// Every document is sent under this name, whatever it is called.
inline constexpr std::string_view kContentPrefix = "1.doc,";
/// The fax title, "sample_传真demo" in the GBK code page.
inline constexpr std::string_view kFaxTitle =
    "sample_\xB4\xAB\xD5\xE6"
    "demo";

/// The fax content "1.doc," + Base64(document), with the Base64 made as the
/// request is sent. Refers to the document's bytes.
ContentField DocumentContent(std::string_view document) noexcept;
/// The same for a document whose length was counted as it was read.
ContentField DocumentContent(const CountedDocument& document) noexcept;

/// The same fax content built whole.
std::string FaxContent(std::string_view document);

/// Md5Hex(AccountSerial + AccountPassword), the pwd field.
Secret PasswordDigest(const ServiceSettings& settings);

}  // namespace fax
