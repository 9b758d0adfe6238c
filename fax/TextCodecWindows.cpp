#include <windows.h>

#include "fax/TextCodec.h"
#include "fax/WindowsText.h"

namespace fax {

Expected<std::string, std::size_t> Utf8FromGbk(std::string_view bytes) {
    if (bytes.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(bytes.size());
    const int wide =
        ::MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (wide <= 0) {
        // The system does not say where: the first break of GBK's form does,
        // else the start (a well-formed pair the code page leaves unmapped).
        const std::size_t end = GbkFormEnd(bytes);
        return Unexpected(end < bytes.size() ? end : std::size_t{0});
    }
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), size, text.data(), wide);
    return Utf8FromWide(text);
}

}  // namespace fax
