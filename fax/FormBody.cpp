#include "fax/FormBody.h"

#include <algorithm>

#include "fax/FieldCoding.h"

namespace fax {
namespace {

// Sextets 62 and 63 are "+" and "/", which EncodeFormField escapes.
std::size_t EscapedSextet(unsigned v) {
    return v >= 62 ? 1 : 0;
}

// Most Base64 groups handled in one step of the reader.
constexpr std::size_t kMaxGroupsPerStep = 16 * 1024;

}  // namespace

std::size_t EncodedBase64Length(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t whole = bytes.size() - bytes.size() % 3;
    std::size_t escaped = 0;
    for (std::size_t i = 0; i < whole; i += 3) {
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
        pending_.assign(16, '\0');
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
                const std::size_t groups = std::min(room / 12, kMaxGroupsPerStep);
                take = std::min(rest.size(), groups * 3);
                if (take > 0) {
                    scratch_.resize(Base64Length(take) + 1);
                    const std::size_t length =
                        Base64EncodeInto(rest.substr(0, take), scratch_.data());
                    written += EncodeFormFieldInto({scratch_.data(), length}, out + written);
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
