#include "fax/FormBody.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "fax/FieldCoding.h"
#include "fax/Memory.h"

namespace fax {
namespace {

// Sextets 62 and 63 are "+" and "/", which EncodeFormField escapes.
std::size_t EscapedSextet(unsigned v) {
    return v >= 62 ? 1 : 0;
}

// EncodeFormField for Base64 text, faster: of its alphabet only "+" and "/"
// (the only characters below '0') and the "=" fill need escapes, and the fill
// can only stand in the last four characters. Eight characters are handled at
// a time: their escapes are found at once, and the plain runs between them
// are copied a whole word at a time. Stores may run up to eight bytes past
// the end of the output, which the caller leaves room for.
constexpr std::size_t kEscapeSlack = 8;

std::size_t EscapeBase64Into(std::string_view text, char* out) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    char* const start = out;
    const std::size_t body = text.size() >= 4 ? text.size() - 4 : 0;
    std::size_t i = 0;
    for (; i + 8 <= body; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        // Base64 bytes are below 0x80, so adding 0x50 sets the high bit
        // exactly in the bytes from '0' up, with no carry between bytes.
        std::uint64_t escapes = ~(word + kOnes * (0x80 - '0')) & kHigh;
        if (escapes == 0) {  // most words: copied whole
            std::memcpy(out, &word, 8);
            out += 8;
            continue;
        }
        char src[16] = {};  // the word and room to copy from any offset into it
        std::memcpy(src, &word, 8);
        std::size_t from = 0;
        while (escapes != 0) {
            const auto at = static_cast<std::size_t>(__builtin_ctzll(escapes)) / 8;
            std::memcpy(out, src + from, 8);
            out += at - from;
            out[0] = '%';
            out[1] = '2';
            out[2] = src[at] == '+' ? 'B' : 'F';
            out += 3;
            from = at + 1;
            escapes &= escapes - 1;
        }
        std::memcpy(out, src + from, 8);
        out += 8 - from;
    }
    out += EncodeFormFieldInto(text.substr(i), out);
    return static_cast<std::size_t>(out - start);
}

#if defined(__x86_64__)
// The same escaping sixteen characters at a time with SSSE3's byte shuffle:
// for each pattern of escapes among eight characters a table says where each
// of the (up to 24) output bytes comes from. The shuffle's source holds the
// eight characters, with "+" and "/" already turned into their escapes' last
// digits "B" and "F", then "%" and "2". Each eight characters store 24 bytes
// and move on by their width; the stores stay within three times the input
// handled, like the scalar version's, plus its slack for the tail.
struct alignas(32) Expansion {
    std::array<unsigned char, 32> from;
};

constexpr std::array<Expansion, 256> MakeExpansions() {
    std::array<Expansion, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        std::size_t at = 0;
        for (unsigned k = 0; k < 8; ++k) {
            if ((mask >> k & 1U) != 0) {
                table[mask].from[at++] = 8;  // '%'
                table[mask].from[at++] = 9;  // '2'
            }
            table[mask].from[at++] = static_cast<unsigned char>(k);
        }
        while (at < 32) {
            table[mask].from[at++] = 0x80;  // a zero byte, overwritten later
        }
    }
    return table;
}
constexpr std::array<Expansion, 256> kExpansions = MakeExpansions();

__attribute__((target("ssse3,popcnt"))) char* ExpandEight(__m128i source, unsigned mask,
                                                          char* out) {
    const auto* from = reinterpret_cast<const __m128i*>(kExpansions[mask].from.data());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(source, _mm_load_si128(from)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16),
                     _mm_shuffle_epi8(source, _mm_load_si128(from + 1)));
    return out + 8 + 2 * _mm_popcnt_u32(mask);
}

__attribute__((target("ssse3,popcnt"))) std::size_t EscapeBase64Ssse3(std::string_view text,
                                                                      char* out) {
    char* const start = out;
    const std::size_t body = text.size() >= 4 ? text.size() - 4 : 0;
    const __m128i belowDigits = _mm_set1_epi8('0');
    // '+' + 0x17 == 'B' and '/' + 0x17 == 'F'.
    const __m128i toLastDigit = _mm_set1_epi8(0x17);
    const __m128i percentTwo = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, '%', '2', 0, 0, 0, 0, 0, 0);
    const __m128i lowHalf = _mm_set_epi64x(0, -1);
    std::size_t i = 0;
    for (; i + 16 <= body; i += 16) {
        __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        // Base64 bytes are below 0x80, so the signed compare is exact.
        const __m128i escapes = _mm_cmplt_epi8(chars, belowDigits);
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(escapes));
        chars = _mm_add_epi8(chars, _mm_and_si128(escapes, toLastDigit));
        out =
            ExpandEight(_mm_or_si128(_mm_and_si128(chars, lowHalf), percentTwo), mask & 0xFF, out);
        out = ExpandEight(_mm_or_si128(_mm_srli_si128(chars, 8), percentTwo), mask >> 8, out);
    }
    out += EscapeBase64Into(text.substr(i), out);
    return static_cast<std::size_t>(out - start);
}

#endif

using EscapeFn = std::size_t (*)(std::string_view, char*);

// Counts the sextets 62 and 63 ("+" and "/") in the Base64 of whole groups of
// three bytes, 24 bytes at a time with AVX2, and says how many bytes it took
// (a multiple of 24; it reads up to 4 bytes past them, within `size`). The
// shuffle and the two multiplications spread each group's three bytes into
// its four sextets, one per byte (Mula's Base64 split); which byte holds which
// sextet does not matter for a count.
#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t CountEscapesAvx2(const unsigned char* p,
                                                             std::size_t size,
                                                             std::size_t& escaped) {
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i firstAndThird = _mm256_set1_epi32(0x0fc0fc00);
    const __m256i shiftFirstAndThird = _mm256_set1_epi32(0x04000040);
    const __m256i secondAndFourth = _mm256_set1_epi32(0x003f03f0);
    const __m256i shiftSecondAndFourth = _mm256_set1_epi32(0x01000010);
    const __m256i sixtyOne = _mm256_set1_epi8(61);
    std::uint64_t count = 0;
    std::size_t i = 0;
    while (i + 28 <= size) {
        // Byte counters: each step adds at most one to each, so 255 steps fit.
        __m256i counters = _mm256_setzero_si256();
        for (int step = 0; step < 255 && i + 28 <= size; ++step, i += 24) {
            const __m256i bytes = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 12)), 1);
            const __m256i in = _mm256_shuffle_epi8(bytes, spread);
            const __m256i sextets = _mm256_or_si256(
                _mm256_mulhi_epu16(_mm256_and_si256(in, firstAndThird), shiftFirstAndThird),
                _mm256_mullo_epi16(_mm256_and_si256(in, secondAndFourth), shiftSecondAndFourth));
            counters = _mm256_sub_epi8(counters, _mm256_cmpgt_epi8(sextets, sixtyOne));
        }
        const __m256i sums = _mm256_sad_epu8(counters, _mm256_setzero_si256());
        count += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
    }
    escaped += static_cast<std::size_t>(count);
    return i;
}

bool HaveAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

EscapeFn ChooseEscape() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt")) {
        return &EscapeBase64Ssse3;
    }
#endif
    return &EscapeBase64Into;
}

// Most Base64 groups handled in one step of the reader: small enough that the
// Base64 text is still in the first-level cache when it is escaped.
constexpr std::size_t kMaxGroupsPerStep = 4096;

}  // namespace

std::size_t EscapeBase64(std::string_view base64, char* out) {
    static const EscapeFn escape = ChooseEscape();
    return escape(base64, out);
}

std::size_t EscapeBase64Portable(std::string_view base64, char* out) {
    return EscapeBase64Into(base64, out);
}

namespace {

// The count from byte `i` on, `escaped` holding the count of the bytes before.
std::size_t EncodedBase64LengthFrom(std::string_view bytes, std::size_t i, std::size_t escaped) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t whole = bytes.size() - bytes.size() % 3;
    // Six bytes are eight sextets. Each group of six is read as the top 48
    // bits of a word, and the sextets whose upper five bits are all set (62
    // and 63) leave one bit each at the bottom of their six-bit field. Four
    // groups' fields are added (at most 4 each), and one multiplication sums
    // the eight fields into the top one: no popcount instruction needed.
    constexpr std::uint64_t kLowBitOfEachSextet = 0x0000'0410'4104'1041ULL;
    constexpr std::uint64_t kSumOfFields = 0x0000'0410'4104'1041ULL;
    for (; i + 26 <= whole; i += 24) {
        std::uint64_t fields = 0;
        for (std::size_t group = 0; group < 4; ++group) {
            std::uint64_t x = 0;
            std::memcpy(&x, p + i + 6 * group, sizeof x);
            if constexpr (std::endian::native == std::endian::little) {
                x = __builtin_bswap64(x);
            }
            x >>= 16;
            const std::uint64_t pairs = x & (x >> 1);
            fields += (pairs & (pairs >> 2) & (x >> 4)) >> 1 & kLowBitOfEachSextet;
        }
        escaped += static_cast<std::size_t>((fields * kSumOfFields) >> 42 & 63);
    }
    for (; i < whole; i += 3) {
        const unsigned v = (unsigned{p[i]} << 16) | (unsigned{p[i + 1]} << 8) | p[i + 2];
        escaped += EscapedSextet(v >> 18) + EscapedSextet((v >> 12) & 63) +
                   EscapedSextet((v >> 6) & 63) + EscapedSextet(v & 63);
    }
    const std::size_t rest = bytes.size() - whole;
    if (rest > 0) {
        const unsigned v =
            (unsigned{p[whole]} << 16) | (rest == 2 ? unsigned{p[whole + 1]} << 8 : 0);
        escaped += EscapedSextet(v >> 18) + EscapedSextet((v >> 12) & 63) +
                   (rest == 2 ? EscapedSextet((v >> 6) & 63) : 0);
        escaped += 3 - rest;  // each "=" fill becomes %3D
    }
    return Base64Length(bytes.size()) + 2 * escaped;
}

}  // namespace

std::size_t EncodedBase64Length(std::string_view bytes) {
    std::size_t escaped = 0;
    std::size_t i = 0;
#if defined(__x86_64__)
    static const bool avx2 = HaveAvx2();
    if (avx2) {
        i = CountEscapesAvx2(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             escaped);
    }
#endif
    return EncodedBase64LengthFrom(bytes, i, escaped);
}

std::size_t EncodedBase64LengthPortable(std::string_view bytes) {
    return EncodedBase64LengthFrom(bytes, 0, 0);
}

void EncodedBase64Counter::Add(std::string_view bytes) {
    // Whole groups are counted by the difference their Base64 makes: four
    // characters per group, two more per escape.
    const auto count = [this](std::string_view groups) {
        escaped_ += (EncodedBase64Length(groups) - Base64Length(groups.size())) / 2;
        whole_ += groups.size();
    };
    if (carried_ > 0) {
        const std::size_t fill = std::min(3 - carried_, bytes.size());
        std::copy_n(bytes.data(), fill, carry_.data() + carried_);
        carried_ += fill;
        bytes.remove_prefix(fill);
        if (carried_ < 3) {
            return;
        }
        count({carry_.data(), 3});
        carried_ = 0;
    }
    const std::size_t groups = bytes.size() - bytes.size() % 3;
    count(bytes.substr(0, groups));
    carried_ = bytes.size() - groups;
    std::copy_n(bytes.data() + groups, carried_, carry_.data());
}

std::size_t EncodedBase64Counter::Length() const {
    return Base64Length(whole_) + 2 * escaped_ + EncodedBase64Length({carry_.data(), carried_});
}

FormBody& FormBody::Raw(std::string_view bytes) {
    pieces_.push_back({Kind::Raw, bytes});
    size_ += bytes.size();
    return *this;
}

FormBody& FormBody::Encoded(std::string_view value) {
    pieces_.push_back({Kind::Encoded, value});
    size_ += EncodedFormFieldLength(value);
    return *this;
}

FormBody& FormBody::EncodedBase64(std::string_view bytes) {
    pieces_.push_back({Kind::EncodedBase64, bytes});
    size_ += EncodedBase64Length(bytes);
    return *this;
}

FormBody& FormBody::EncodedBase64(std::string_view bytes, std::size_t encodedLength) {
    pieces_.push_back({Kind::EncodedBase64, bytes});
    size_ += encodedLength;
    return *this;
}

std::string FormBody::ToString() const {
    std::string out(size_, '\0');
    Reader reader(*this);
    std::size_t done = 0;
    while (done < out.size()) {
        const std::size_t got = reader.Read(out.data() + done, out.size() - done);
        if (got == 0) {
            break;
        }
        done += got;
    }
    return out;
}

FormBody::AheadReader::AheadReader(const FormBody& body)
    : AheadReader(body, body.Size() >= kAheadFrom && UsableProcessors() > 1) {}

FormBody::AheadReader::AheadReader(const FormBody& body, bool ahead) : reader_(body) {
    if (!ahead) {
        return;
    }
    try {
        for (Slot& slot : ring_) {
            // Not filled here: the encoder touches each page as it writes it.
            slot.bytes.reset(new char[kSlotBytes]);
        }
        encoder_ = std::thread([this] { Encode(); });
    } catch (...) {
        // No memory or no thread for it: encoding in Read still works.
        for (Slot& slot : ring_) {
            slot.bytes.reset();
        }
    }
}

FormBody::AheadReader::~AheadReader() {
    if (encoder_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        encoder_.join();
    }
    for (Slot& slot : ring_) {
        if (slot.bytes) {
            SecureZero(slot.bytes.get(), slot.written);
        }
    }
}

void FormBody::AheadReader::Encode() noexcept {
    for (std::size_t at = 0;; at = (at + 1) % kSlots) {
        Slot& slot = ring_[at];
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !slot.full || stopping_; });
            if (stopping_) {
                return;
            }
        }
        // The slot is the encoder's alone until it is marked full.
        std::size_t size = 0;
        bool end = false;
        std::exception_ptr failure;
        try {
            while (size < kSlotBytes) {
                const std::size_t got = reader_.Read(slot.bytes.get() + size, kSlotBytes - size);
                if (got == 0) {
                    end = true;
                    break;
                }
                size += got;
            }
        } catch (...) {
            failure = std::current_exception();
            end = true;
        }
        {
            const std::lock_guard lock(mutex_);
            slot.size = size;
            slot.taken = 0;
            slot.written = std::max(slot.written, size);
            slot.full = size > 0 && !failure;
            ended_ = end;
            failure_ = failure;
        }
        changed_.notify_all();
        if (end) {
            return;
        }
    }
}

std::size_t FormBody::AheadReader::Read(char* out, std::size_t capacity) {
    if (!encoder_.joinable()) {
        return reader_.Read(out, capacity);
    }
    Slot& slot = ring_[next_];
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return slot.full || ended_; });
        if (!slot.full) {
            // Slots are made in order: a finished encoder left nothing more.
            if (failure_) {
                std::rethrow_exception(failure_);
            }
            return 0;
        }
    }
    const std::size_t n = std::min(capacity, slot.size - slot.taken);
    std::copy_n(slot.bytes.get() + slot.taken, n, out);
    slot.taken += n;
    if (slot.taken == slot.size) {
        {
            const std::lock_guard lock(mutex_);
            slot.full = false;
        }
        changed_.notify_all();
        next_ = (next_ + 1) % kSlots;
    }
    return n;
}

std::size_t FormBody::Reader::Read(char* out, std::size_t capacity) {
    std::size_t written = 0;
    if (pendingPos_ < pending_.size()) {
        written = std::min(capacity, pending_.size() - pendingPos_);
        std::copy_n(pending_.data() + pendingPos_, written, out);
        pendingPos_ += written;
        return written;
    }
    written = Step(out, capacity);
    if (written == 0 && capacity > 0 && piece_ < body_->pieces_.size()) {
        // Too little room for one escaped unit: make it aside and hand out part.
        pending_.assign(32, '\0');
        pending_.resize(Step(pending_.data(), pending_.size()));
        pendingPos_ = 0;
        return pending_.empty() ? 0 : Read(out, capacity);
    }
    return written;
}

std::size_t FormBody::Reader::Step(char* out, std::size_t capacity) {
    std::size_t written = 0;
    while (piece_ < body_->pieces_.size()) {
        const Piece& piece = body_->pieces_[piece_];
        const std::string_view rest = piece.bytes.substr(offset_);
        const std::size_t room = capacity - written;
        if (rest.empty()) {
            ++piece_;
            offset_ = 0;
            continue;
        }
        // Each step takes only as much input as is sure to fit even if every
        // byte needs an escape; the loop keeps filling what room is left.
        std::size_t take = 0;
        switch (piece.kind) {
            case Kind::Raw:
                take = std::min(rest.size(), room);
                std::copy_n(rest.data(), take, out + written);
                written += take;
                break;
            case Kind::Encoded:
                take = std::min(rest.size(), room / 3);
                written += EncodeFormFieldInto(rest.substr(0, take), out + written);
                break;
            case Kind::EncodedBase64: {
                const std::size_t groups =
                    room > kEscapeSlack ? std::min((room - kEscapeSlack) / 12, kMaxGroupsPerStep)
                                        : 0;
                take = std::min(rest.size(), groups * 3);
                if (take > 0) {
                    scratch_.resize(Base64Length(take) + 1);
                    const std::size_t length =
                        Base64EncodeInto(rest.substr(0, take), scratch_.data());
                    written += EscapeBase64({scratch_.data(), length}, out + written);
                }
                break;
            }
        }
        if (take == 0) {
            break;  // the room left is too small for the next step
        }
        offset_ += take;
    }
    return written;
}

}  // namespace fax
