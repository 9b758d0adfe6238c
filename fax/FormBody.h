#pragma once
// A request body made of pieces, produced on demand in small chunks so that a
// large document is never held twice (or as Base64) in memory.

#include <cstddef>
#include <string>
#include <string_view>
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

}  // namespace fax
