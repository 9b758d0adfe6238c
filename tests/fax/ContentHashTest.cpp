// The content hash: XXH3-128 and the SHA-256 of rows kept before it, each
// against reference values, on both systems.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fax/ContentHash.h"
#include "fax/Digest.h"

namespace {

TEST(Sha256, MatchesTheStandardsVectorsWholeAndInPieces) {
    struct Case {
        const char* name;
        std::string input;
        const char* hex;
    };
    // The "two blocks" input is 56 bytes long. Padding adds at least 9 more, which makes 65 and
    // spills into a second 64-byte block.
    const std::vector<Case> cases = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fax::Sha256 whole;
        whole.Update(c.input);
        EXPECT_EQ(whole.FinishHex(), c.hex);
        fax::Sha256 pieces;
        // 7919 is no multiple of the 64-byte block (123 * 64 + 47), so the hasher has to carry a
        // partial block from one Update to the next. substr shortens the last piece: a million
        // bytes make 126 full pieces and one of 2206. For the empty input Update is not called at
        // all, and FinishHex must still give the digest of nothing.
        for (std::size_t at = 0; at < c.input.size(); at += 7919) {
            pieces.Update(std::string_view(c.input).substr(at, 7919));
        }
        EXPECT_EQ(pieces.FinishHex(), c.hex);
    }
}

// XXH3-128 as xxhsum -H2 prints it, and SHA-256 (the kind rows before it
// hold), each named, whole and in pieces.
TEST(ContentHash, MatchesReferenceValuesWholeAndInPieces) {
    struct Case {
        const char* name;
        // Chooses the algorithm and also the prefix that the kept text starts with.
        fax::HashKind kind;
        std::string input;
        const char* kept;
    };
    const std::vector<Case> cases = {
        {"empty", fax::HashKind::Xxh3_128, "", "xxh3-128:99aa06d3014798d86001c324468d497f"},
        {"abc", fax::HashKind::Xxh3_128, "abc", "xxh3-128:06b05ab6733a618578af5f94892f3950"},
        {"a million a", fax::HashKind::Xxh3_128, std::string(1000000, 'a'),
         "xxh3-128:a545df8e384a9579b1fd6fae5285c4eb"},
        {"abc, before XXH3", fax::HashKind::Sha256, "abc",
         "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fax::HashContent(c.kind, c.input), c.kept);
        fax::ContentHash pieces(c.kind);
        for (std::size_t at = 0; at < c.input.size(); at += 7919) {
            pieces.Update(std::string_view(c.input).substr(at, 7919));
        }
        EXPECT_EQ(pieces.Finish(), c.kept);
        // The kept text must lead back to the kind that made it, since rows of both kinds exist
        // side by side.
        EXPECT_EQ(fax::KindOfHash(c.kept), c.kind);
    }
}

// The kind is read from the prefix up to and including the colon. "sha256" without a colon and a
// bare digest of 64 hex digits therefore name none, while "sha256:00" is accepted although its
// digest is far too short: the digits are not checked.
TEST(ContentHash, AKeptHashNamesItsKindOrNone) {
    const std::vector<std::pair<std::string, std::optional<fax::HashKind>>> cases = {
        {"xxh3-128:00", fax::HashKind::Xxh3_128},
        {"sha256:00", fax::HashKind::Sha256},
        {"md5:00", std::nullopt},
        {"sha256", std::nullopt},
        {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [kept, kind] : cases) {
        SCOPED_TRACE(kept);
        EXPECT_EQ(fax::KindOfHash(kept), kind);
    }
}

}  // namespace
