#include <windows.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>

#include "fax/Console.h"
#include "fax/Utf8.h"
#include "fax/WindowsText.h"

namespace fax {
namespace {

// Collects UTF-8 and shows it with WriteConsoleW a line at a time.
class ConsoleBuffer final : public std::streambuf {
  public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}
    ConsoleBuffer(const ConsoleBuffer&) = delete;
    ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;
    ~ConsoleBuffer() override { Show(); }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char ch = traits_type::to_char_type(c);
        pending_ += ch;
        // A carriage return ends faxsend's progress line, which is redrawn.
        if ((ch == '\n' || ch == '\r') && !Show()) {
            return traits_type::eof();
        }
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::string_view piece(text, static_cast<std::size_t>(count));
        pending_ += piece;
        if (piece.find_first_of("\r\n") != std::string_view::npos && !Show()) {
            return 0;
        }
        return count;
    }

    int sync() override { return Show() ? 0 : -1; }

  private:
    bool Show() {
        const std::size_t ready = CompleteUtf8Length(pending_);
        if (ready == 0) {
            return true;
        }
        const std::wstring wide = WideFromUtf8(std::string_view(pending_).substr(0, ready));
        pending_.erase(0, ready);
        // Older consoles refuse large writes: at most 16 K characters at once.
        constexpr std::size_t kMaxChunk = 16 * 1024;
        for (std::size_t done = 0; done < wide.size();) {
            const std::size_t chunk = std::min(kMaxChunk, wide.size() - done);
            DWORD written = 0;
            if (!::WriteConsoleW(console_, wide.data() + done, static_cast<DWORD>(chunk), &written,
                                 nullptr) ||
                written == 0) {
                return false;
            }
            done += written;
        }
        return true;
    }

    HANDLE console_;
    std::string pending_;
};

struct ConsoleStream {
    explicit ConsoleStream(HANDLE console) : buffer(console), stream(&buffer) {}
    ConsoleBuffer buffer;
    std::ostream stream;
};

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// The console stream for `which` when it is a console, else the C++ stream
// that writes bytes.
std::ostream& StreamFor(DWORD which, std::optional<ConsoleStream>& console, std::ostream& bytes) {
    const HANDLE handle = ::GetStdHandle(which);
    if (!IsConsole(handle)) {
        return bytes;
    }
    if (!console) {
        console.emplace(handle);
    }
    return console->stream;
}

}  // namespace

StandardStreams OpenStandardStreams() {
    // Kept until the program exits, when the buffers show what is left.
    static std::optional<ConsoleStream> out;
    static std::optional<ConsoleStream> err;
    std::ostream& outStream = StreamFor(STD_OUTPUT_HANDLE, out, std::cout);
    std::ostream& errStream = StreamFor(STD_ERROR_HANDLE, err, std::cerr);
    return {outStream, errStream, err.has_value()};
}

}  // namespace fax
