/*
 * Hashes content fed in pieces with either XXH3-128 or SHA-256 and returns the digest as text
 * behind the name of its kind and a colon, so that the kind can be read back from a kept hash. The
 * constructor picks the algorithm, Update takes any number of pieces, and Finish ends the hash.
 */
#include "fax/ContentHash.h"

#include <xxhash.h>

#include <array>
#include <new>
#include <stdexcept>
#include <utility>

namespace fax {
namespace {

// Indexed by HashKind's values in both directions, so the order must match the enumerators.
constexpr std::array<std::string_view, 2> kKindNames = {"xxh3-128", "sha256"};

}  // namespace

// On x86-64 Linux the build points XXH3_128bits_update at the library's
// dispatching variant, which takes AVX2 where the processor has it.
struct ContentHash::Xxh3 {
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state{XXH3_createState(),
                                                                   &XXH3_freeState};
};

std::string_view HashKindName(HashKind kind) noexcept {
    return kKindNames[static_cast<std::size_t>(kind)];
}

// Looks only at the text before the first colon: "sha256:" followed by anything gives Sha256,
// while an unknown name or no colon gives nothing.
std::optional<HashKind> KindOfHash(std::string_view kept) noexcept {
    const std::size_t colon = kept.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
        if (kKindNames[i] == kept.substr(0, colon)) {
            return static_cast<HashKind>(i);
        }
    }
    return std::nullopt;
}

ContentHash::ContentHash(HashKind kind) {
    if (kind == HashKind::Sha256) {
        state_.emplace<Sha256>();
        return;
    }
    auto xxh3 = std::make_unique<Xxh3>();
    if (!xxh3->state) {
        throw std::bad_alloc();
    }
    XXH3_128bits_reset(xxh3->state.get());
    state_ = std::move(xxh3);
}

// Defaulted here because Xxh3 is complete only in this file, and destroying its unique_ptr needs
// the whole type.
ContentHash::ContentHash(ContentHash&& other) noexcept = default;
ContentHash& ContentHash::operator=(ContentHash&& other) noexcept = default;
ContentHash::~ContentHash() = default;

void ContentHash::Update(std::string_view bytes) {
    if (Sha256* sha = std::get_if<Sha256>(&state_)) {
        sha->Update(bytes);
        return;
    }
    // The pointer is null once Finish has run or the hash has been moved from, and feeding it then
    // throws.
    const auto& xxh3 = std::get<std::unique_ptr<Xxh3>>(state_);
    if (!xxh3 || XXH3_128bits_update(xxh3->state.get(), bytes.data(), bytes.size()) != XXH_OK) {
        throw std::logic_error("content hash fed after its end");
    }
}

std::string ContentHash::Finish() {
    if (Sha256* sha = std::get_if<Sha256>(&state_)) {
        return std::string(HashKindName(HashKind::Sha256)) + ":" + sha->FinishHex();
    }
    auto& xxh3 = std::get<std::unique_ptr<Xxh3>>(state_);
    if (!xxh3) {
        throw std::logic_error("content hash finished twice");
    }
    // The canonical form has a fixed byte order, so the text is the same on every machine.
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(xxh3->state.get()));
    // Dropping the state marks the hash as finished; a later Update or Finish finds null and
    // throws.
    xxh3.reset();
    return std::string(HashKindName(HashKind::Xxh3_128)) + ":" + LowerHex(canonical.digest);
}

std::string HashContent(HashKind kind, std::string_view bytes) {
    ContentHash hash(kind);
    hash.Update(bytes);
    return hash.Finish();
}

}  // namespace fax
