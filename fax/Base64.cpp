/*
 * Encodes bytes as Base64 text through one of three paths that give the same output. The AVX2 loop
 * hands its tail to the SSSE3 one, which hands its own to the scalar code, so the scalar code
 * alone writes the last group and its fill. Each loop consumes whole groups of three bytes, which
 * lets the next one carry on without any carried bits. The paths the processor can run are found
 * once, slowest first, and the fastest is the last of them.
 */
#include "fax/Base64.h"

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fax {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters per 12 input bits: one table step per sextet pair.
struct PairTable {
    // Indexed by 12 bits, the first character's sextet on top: entry 1 is "AB". Filling and
    // reading by memcpy keeps the two characters in memory order on any byte order.
    std::array<std::uint16_t, 4096> pairs{};
    PairTable() {
        for (unsigned i = 0; i < 4096; ++i) {
            const char two[2] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
            std::memcpy(&pairs[i], two, 2);
        }
    }
};
const PairTable kPairs;

// Groups of three from the start, then the fill; `done` input bytes are
// already encoded into `out`.
std::size_t EncodeScalar(const unsigned char* in, std::size_t size, char* out, std::size_t done,
                         std::size_t written) noexcept {
    // `done` must be a multiple of 3 and `written` its 4/3, or the groups would shift; the return
    // value counts from the start of `out`, the earlier characters included.
    std::size_t i = done;
    char* o = out + written;
    for (; i + 3 <= size; i += 3) {
        // "Man" gives 0x4D616E: the top 12 bits, 0x4D6, look up "TW" and the low 12, 0x16E, look
        // up "Fu".
        const std::uint32_t v =
            (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        std::memcpy(o, &kPairs.pairs[v >> 12], 2);
        std::memcpy(o + 2, &kPairs.pairs[v & 0xFFF], 2);
        o += 4;
    }
    // One or two bytes remain, and the missing bits are zero. "M" alone gives sextets 19 and 16,
    // hence "TQ=="; the second byte is read only when it exists.
    if (const std::size_t left = size - i; left > 0) {
        const std::uint32_t v =
            (std::uint32_t{in[i]} << 16) | (left == 2 ? std::uint32_t{in[i + 1]} << 8 : 0U);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        o[3] = '=';
        o += 4;
    }
    return static_cast<std::size_t>(o - out);
}

// The SIMD steps follow Wojciech Mula's and Daniel Lemire's method: spread
// 12 bytes over 16 lanes, cut the sextets out with two multiplies, then map
// each sextet to its character by adding an offset looked up by range.
__attribute__((target("ssse3"))) inline __m128i Sextets(__m128i in) {
    in = _mm_shuffle_epi8(in, _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
    // After the shuffle each 32-bit lane holds bytes 1, 0, 2, 1 of its group. This mask keeps
    // sextets one and three, and the high-half multiply acts as right shifts by 10 and 6, which
    // brings them to bytes 0 and 2.
    const __m128i t0 = _mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00));
    const __m128i t1 = _mm_mulhi_epu16(t0, _mm_set1_epi32(0x04000040));
    // Sextets two and four; the low-half multiply shifts them left by 4 and 8 into bytes 1 and 3,
    // so the OR joins all four without overlap.
    const __m128i t2 = _mm_and_si128(in, _mm_set1_epi32(0x003f03f0));
    const __m128i t3 = _mm_mullo_epi16(t2, _mm_set1_epi32(0x01000010));
    return _mm_or_si128(t1, t3);
}

// The range number picks the offset to add: sextet 19 has range 13 and becomes 19 + 'A' = 'T',
// while 30 has range 0 and becomes 30 + 'a' - 26 = 'e'.
__attribute__((target("ssse3"))) inline __m128i Characters(__m128i sextets) {
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    // 0..51 -> 0, 52..61 -> 1..10, 62 -> 11, 63 -> 12; then 0..25 -> 13.
    __m128i range = _mm_subs_epu8(sextets, _mm_set1_epi8(51));
    // Sextets below 26 were saturated to 0 like the lowercase ones; as their range is 0, the OR
    // simply sets 13.
    const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(26), sextets);
    range = _mm_or_si128(range, _mm_and_si128(upper, _mm_set1_epi8(13)));
    return _mm_add_epi8(_mm_shuffle_epi8(offsets, range), sextets);
}

__attribute__((target("ssse3"))) std::size_t EncodeSsse3(const unsigned char* in, std::size_t size,
                                                         char* out) noexcept {
    // 16 input bytes take one step of 12, and the scalar code turns the other 4 into 8 characters,
    // 24 in all.
    std::size_t i = 0;
    std::size_t o = 0;
    // Each step reads 16 bytes and uses 12.
    for (; i + 16 <= size; i += 12, o += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), Characters(Sextets(block)));
    }
    return EncodeScalar(in, size, out, i, o);
}

__attribute__((target("avx2"))) std::size_t EncodeAvx2(const unsigned char* in, std::size_t size,
                                                       char* out) noexcept {
    // The byte shuffle works within each 128-bit lane, so both this pattern and the offsets are
    // given twice.
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0,
                                            2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i offsets =
        _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                         'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    std::size_t i = 0;
    std::size_t o = 0;
    // Each step reads 28 bytes (12 per lane, the high lane loaded from +12)
    // and uses 24.
    for (; i + 28 <= size; i += 24, o += 32) {
        // Loading the high half from +12 starts both lanes on a group boundary; one 32-byte load
        // would put byte 16, the middle of a group, at the start of the high lane.
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 12));
        __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        v = _mm256_shuffle_epi8(v, spread);
        const __m256i t0 = _mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00));
        const __m256i t1 = _mm256_mulhi_epu16(t0, _mm256_set1_epi32(0x04000040));
        const __m256i t2 = _mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0));
        const __m256i t3 = _mm256_mullo_epi16(t2, _mm256_set1_epi32(0x01000010));
        const __m256i sextets = _mm256_or_si256(t1, t3);
        __m256i range = _mm256_subs_epu8(sextets, _mm256_set1_epi8(51));
        const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), sextets);
        range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
        const __m256i text = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), sextets);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o), text);
    }
    // Fewer than 28 bytes are left. The callee counts from the shifted `out`, so `o` is added
    // back.
    return EncodeSsse3(in + i, size - i, out + o) + o;
}

// The order matters, as FastestBase64Path takes the last entry. AVX2 is offered only along with
// SSSE3, since its tail runs through EncodeSsse3.
std::vector<Base64Path> FindPaths() {
    std::vector<Base64Path> paths{Base64Path::Scalar};
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) {
        paths.push_back(Base64Path::Ssse3);
        if (__builtin_cpu_supports("avx2")) {
            paths.push_back(Base64Path::Avx2);
        }
    }
    return paths;
}

// Built on the first call and kept until exit, so the span handed out by Base64PathsHere stays
// valid.
const std::vector<Base64Path>& Paths() {
    static const std::vector<Base64Path> paths = FindPaths();
    return paths;
}

}  // namespace

std::span<const Base64Path> Base64PathsHere() noexcept {
    return Paths();
}

std::size_t Base64EncodeWith(Base64Path path, std::string_view bytes, char* out) noexcept {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    switch (path) {
        case Base64Path::Avx2:
            return EncodeAvx2(in, bytes.size(), out);
        case Base64Path::Ssse3:
            return EncodeSsse3(in, bytes.size(), out);
        case Base64Path::Scalar:
            break;
    }
    return EncodeScalar(in, bytes.size(), out, 0, 0);
}

Base64Path FastestBase64Path() noexcept {
    // The list is never empty, as FindPaths starts it with Scalar.
    static const Base64Path fastest = Paths().back();
    return fastest;
}

}  // namespace fax
