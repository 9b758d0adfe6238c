#pragma once
// The hash a document's content is kept under in the journal: it tells the
// same bytes again (the duplicate guard, "changed since"), nothing more. It
// is no proof of content: XXH3 is fast, not cryptographic. Rows written
// before XXH3 hold SHA-256; a kept hash names its kind ("kind:hex").

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fax/Digest.h"

namespace fax {

/// The kinds of content hash a journal row may hold.
enum class HashKind {
    Xxh3_128,  ///< "xxh3-128:" and 32 hex digits; what new rows hold
    Sha256,    ///< "sha256:" and 64 hex digits; rows written before XXH3
};

/// The kind new rows are hashed with.
inline constexpr HashKind kContentHashKind = HashKind::Xxh3_128;

/// "xxh3-128" or "sha256".
std::string_view HashKindName(HashKind kind) noexcept;

/// The kind a kept hash names by its prefix, or nothing for a text that
/// names no kind this build knows.
std::optional<HashKind> KindOfHash(std::string_view kept) noexcept;

/// A content hash fed piece by piece, so a document is hashed in the pass
/// that reads it.
class ContentHash {
  public:
    explicit ContentHash(HashKind kind = kContentHashKind);
    ContentHash(ContentHash&& other) noexcept;
    ContentHash& operator=(ContentHash&& other) noexcept;
    ContentHash(const ContentHash&) = delete;
    ContentHash& operator=(const ContentHash&) = delete;
    ~ContentHash();

    /// Adds the bytes to what was fed so far.
    void Update(std::string_view bytes);
    /// The hash of everything fed as it is kept: the kind's name, a colon
    /// and lower-case hex (XXH3's canonical, big-endian form, as xxhsum -H2
    /// prints it). Afterwards the object takes no more.
    std::string Finish();

  private:
    struct Xxh3;
    std::variant<std::unique_ptr<Xxh3>, Sha256> state_;
};

/// The kept hash of `bytes` as `kind`.
std::string HashContent(HashKind kind, std::string_view bytes);

}  // namespace fax
