#pragma once
// A request body made of pieces, produced on demand in small chunks so that a
// large document is never held twice (or as Base64) in memory.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fax {

class FormBody {
  public:
    /// Appends bytes exactly as given. Like every piece, the bytes are not
    /// copied: they must outlive the body and its readers.
    FormBody& Raw(std::string_view bytes);
    /// Appends EncodeFormField(value).
    FormBody& Encoded(std::string_view value);
    /// Appends EncodeFormField(Base64Encode(bytes)) without building either.
    FormBody& EncodedBase64(std::string_view bytes);
    /// The same with its length known: `encodedLength` must be
    /// EncodedBase64Length(bytes), as an EncodedBase64Counter gave it.
    FormBody& EncodedBase64(std::string_view bytes, std::size_t encodedLength);

    /// Exact length in bytes of the whole body.
    std::size_t Size() const { return size_; }

    /// The whole body as one string (for small bodies and tests).
    std::string ToString() const;

    /// Hands out the body in order, a chunk at a time. The pieces' bytes must
    /// outlive the reader.
    class Reader {
      public:
        explicit Reader(const FormBody& body) : body_(&body) {}
        /// Fills up to `capacity` bytes, at least one while any are left;
        /// returns 0 at the end.
        std::size_t Read(char* out, std::size_t capacity);

      private:
        const FormBody* body_;
        std::size_t piece_ = 0;
        std::size_t offset_ = 0;  // input bytes of the current piece consumed
        std::string scratch_;     // Base64 of the chunk being escaped
        std::string pending_;     // one encoded step that did not fit a tiny buffer
        std::size_t pendingPos_ = 0;

        std::size_t Step(char* out, std::size_t room);
    };

    /// Hands out the body like Reader, while a thread of its own encodes the
    /// next steps into a small ring of buffers: the caller sends one buffer
    /// as the next is made. Without a second processor to run on, or for a
    /// small body, it encodes in Read itself, as Reader does. Read rethrows
    /// what the encoding threw.
    class AheadReader {
      public:
        explicit AheadReader(const FormBody& body);
        /// `ahead`: whether to encode on a thread of its own at all.
        AheadReader(const FormBody& body, bool ahead);
        AheadReader(const AheadReader&) = delete;
        AheadReader& operator=(const AheadReader&) = delete;
        /// Stops the encoding and wipes the ring (it held the request).
        ~AheadReader();

        /// As Reader::Read.
        std::size_t Read(char* out, std::size_t capacity);
        /// Whether a thread encodes ahead.
        bool Ahead() const noexcept { return encoder_.joinable(); }

        /// Bytes in each buffer of the ring: libcurl's largest read.
        static constexpr std::size_t kSlotBytes = 512 * 1024;
        static constexpr std::size_t kSlots = 3;
        /// Bodies from this size on are encoded ahead.
        static constexpr std::size_t kAheadFrom = 2 * kSlotBytes;

      private:
        struct Slot {
            std::unique_ptr<char[]> bytes;
            std::size_t size = 0;     // bytes encoded into it
            std::size_t taken = 0;    // of those, bytes handed out
            std::size_t written = 0;  // most bytes it ever held, to wipe
            bool full = false;        // the encoder is done with it
        };
        void Encode() noexcept;

        Reader reader_;
        std::array<Slot, kSlots> ring_;
        std::size_t next_ = 0;  // the slot Read takes from
        std::mutex mutex_;
        std::condition_variable changed_;
        bool stopping_ = false;
        bool ended_ = false;  // the encoder made its last slot
        std::exception_ptr failure_;
        std::thread encoder_;
    };

  private:
    enum class Kind { Raw, Encoded, EncodedBase64 };
    struct Piece {
        Kind kind;
        std::string_view bytes;
    };
    std::vector<Piece> pieces_;
    std::size_t size_ = 0;
};

/// EncodeFormField(base64) for Base64 text (RFC 2045 alphabet, "=" fill only
/// at its end), written to `out`, which must hold three times the text plus
/// 8 bytes; returns the length written. Uses the processor's byte shuffle
/// where it has one.
std::size_t EscapeBase64(std::string_view base64, char* out);
/// The same without any processor-specific instructions.
std::size_t EscapeBase64Portable(std::string_view base64, char* out);

/// Length of EncodeFormField(Base64Encode(bytes)), computed without storing
/// either (with AVX2 where the processor has it).
std::size_t EncodedBase64Length(std::string_view bytes);
/// The same without any processor-specific instructions.
std::size_t EncodedBase64LengthPortable(std::string_view bytes);

/// EncodedBase64Length of bytes that come a piece at a time (as a file is
/// read), each piece counted while it is still in the cache.
class EncodedBase64Counter {
  public:
    /// Counts `bytes`, which follow the bytes counted before.
    void Add(std::string_view bytes);
    /// EncodedBase64Length of every byte added so far.
    std::size_t Length() const;

  private:
    std::size_t whole_ = 0;    // bytes counted, in whole groups of three
    std::size_t escaped_ = 0;  // escapes in their Base64
    std::array<char, 3> carry_{};
    std::size_t carried_ = 0;  // bytes of a group not yet whole
};

}  // namespace fax
