#include <iconv.h>

#include <cerrno>
#include <memory>

#include "fax/TextCodec.h"

namespace fax {

Expected<std::string, std::size_t> Utf8FromGbk(std::string_view bytes) {
    // glibc's GBK is Windows' code page 936, so both systems read a file alike.
    const iconv_t handle = ::iconv_open("UTF-8", "GBK");
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        return Unexpected(std::size_t{0});
    }
    const std::unique_ptr<void, decltype(&::iconv_close)> owner(handle, &::iconv_close);
    std::string out(bytes.size() * 3 / 2 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t written = 0;
    while (inLeft > 0) {
        char* to = out.data() + written;
        std::size_t outLeft = out.size() - written;
        const std::size_t done = ::iconv(handle, &in, &inLeft, &to, &outLeft);
        written = out.size() - outLeft;
        if (done != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno != E2BIG) {
            // EILSEQ or EINVAL: `in` stops at the byte that breaks the text.
            return Unexpected(static_cast<std::size_t>(in - bytes.data()));
        }
        out.resize(out.size() * 2);
    }
    out.resize(written);
    return out;
}

}  // namespace fax
