/*
 * Checks the byte form of GBK text, not whether a pair maps to a character, so a well-formed pair
 * may still fail to convert.
 */
#include "fax/TextCodec.h"

namespace fax {

std::size_t GbkFormEnd(std::string_view bytes) noexcept {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // A lead in last place has no trail, so its own offset is returned: 'A' then 0x81 gives 1.
        if (lead == 0x80 || lead == 0xFF || at + 1 == bytes.size()) {
            return at;
        }
        const auto trail = static_cast<unsigned char>(bytes[at + 1]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) {
            return at;
        }
        at += 2;
    }
    return at;
}

}  // namespace fax
