#include "fax/SendCommand.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "fax/FieldCoding.h"
#include "fax/FormBody.h"
#include "fax/Memory.h"
#include "fax/Paths.h"

namespace fax {
namespace {

// The path made absolute as text; ".." is left alone, since folding it
// can name another file than the one the system looked for.
std::string AbsoluteForm(const std::string& path) {
    if (path.empty() || NamedAsTyped(path)) {
        return path;
    }
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), ignored);
    return absolute.empty() ? path : Utf8Of(absolute);
}

// The read's steps leave by throwing the problem itself; ReadDocument hands
// it on as a value.
[[noreturn]] void Stop(DocumentProblem::Kind kind, std::string text) {
    throw DocumentProblem{kind, std::move(text)};
}

[[noreturn]] void ThrowTooLarge(const std::string& path, const std::string& size,
                                std::uint64_t maxBytes) {
    Stop(DocumentProblem::Kind::TooLarge,
         "File \"" + AbsoluteForm(path) + "\" is too large to send: " + size +
             ", more than the limit of " + std::to_string(maxBytes) +
             " bytes (MaxDocumentMiB in the settings)");
}

[[noreturn]] void ThrowReadError() {
    Stop(DocumentProblem::Kind::ReadError, "Stream read error");
}

DocumentBuffer Allocate(const std::string& path, std::size_t size) {
    try {
        return DocumentBuffer(size);
    } catch (const std::bad_alloc&) {
        Stop(DocumentProblem::Kind::NoMemory, "Not enough memory to read file \"" +
                                                  AbsoluteForm(path) + "\" (" +
                                                  std::to_string(size) + " bytes)");
    }
}

// Hands each piece to onChunk on a thread of its own while the next pieces
// are read, so that hashing and counting a large document add little to the
// read's time. A few pieces may wait their turn: the worker's wake-up and a
// moment of its lateness then cost the read nothing. Hand waits only when
// that many wait; Wait (the destructor too) for all, before any piece may
// move or go.
class ChunkPipe {
  public:
    ChunkPipe(const DocumentChunkFn& onChunk, bool ahead) : onChunk_(onChunk) {
        if (!ahead || !onChunk_) {
            return;
        }
        try {
            worker_ = std::thread([this] { Run(); });
        } catch (...) {
            // No thread for it: the pieces are seen inline.
        }
    }
    ChunkPipe(const ChunkPipe&) = delete;
    ChunkPipe& operator=(const ChunkPipe&) = delete;
    ~ChunkPipe() {
        if (worker_.joinable()) {
            {
                const std::lock_guard lock(mutex_);
                waiting_.clear();  // left by a read that failed: not seen
                stopping_ = true;
            }
            changed_.notify_all();
            worker_.join();
        }
    }

    void Hand(std::string_view piece) {
        if (!onChunk_) {
            return;
        }
        if (!worker_.joinable()) {
            onChunk_(piece);
            return;
        }
        bool wasIdle = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return waiting_.size() < kWaiting || failure_; });
            Rethrow();
            wasIdle = waiting_.empty() && !seeing_;
            waiting_.push_back(piece);
        }
        if (wasIdle) {
            changed_.notify_all();  // a busy worker takes it without a wake
        }
    }

    /// Returns once every piece handed has been seen; rethrows what onChunk threw.
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return (waiting_.empty() && !seeing_) || failure_; });
        Rethrow();
    }

  private:
    static constexpr std::size_t kWaiting = 8;

    void Rethrow() {
        if (failure_) {
            std::rethrow_exception(std::exchange(failure_, nullptr));
        }
    }

    void Run() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
            if (waiting_.empty()) {
                return;
            }
            const std::string_view piece = waiting_.front();
            waiting_.pop_front();
            seeing_ = true;
            const bool wasFull = waiting_.size() + 1 == kWaiting;
            lock.unlock();
            if (wasFull) {
                changed_.notify_all();  // Hand may go on
            }
            std::exception_ptr failure;
            try {
                onChunk_(piece);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            seeing_ = false;
            if (failure) {
                failure_ = failure;
                waiting_.clear();  // nothing after a failure is seen
            }
            if (failure || waiting_.empty()) {
                changed_.notify_all();  // Wait may return
            }
        }
    }

    const DocumentChunkFn& onChunk_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string_view> waiting_;
    bool seeing_ = false;
    std::exception_ptr failure_;
    bool stopping_ = false;
    std::thread worker_;
};

// Reads until the end, growing the buffer as needed, and refuses more than
// maxBytes.
DocumentBuffer ReadToEnd(const RegularFile& file, const std::string& path, std::uint64_t maxBytes,
                         const ReadSomeFn& readSome, const DocumentChunkFn& onChunk) {
    constexpr std::size_t kFirst = 64 * 1024;
    const std::size_t limit =
        static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, SIZE_MAX - 1));
    DocumentBuffer bytes = Allocate(path, std::min(kFirst, limit + 1));
    std::size_t done = 0;
    while (true) {
        if (done == bytes.Size()) {
            if (done > limit) {
                ThrowTooLarge(path, "more than " + std::to_string(limit) + " bytes", maxBytes);
            }
            DocumentBuffer grown =
                Allocate(path, done > (limit + 1) / 2 ? limit + 1 : std::max(2 * done, kFirst));
            std::memcpy(grown.Data(), bytes.Data(), done);
            bytes = std::move(grown);
        }
        const std::int64_t got = readSome(file.Native(), bytes.Data() + done, bytes.Size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ThrowReadError();
        }
        if (got == 0) {
            break;
        }
        if (onChunk) {
            onChunk({bytes.Data() + done, static_cast<std::size_t>(got)});
        }
        done += static_cast<std::size_t>(got);
    }
    if (done > limit) {
        ThrowTooLarge(path, "more than " + std::to_string(limit) + " bytes", maxBytes);
    }
    bytes.Truncate(done);
    return bytes;
}

// A file that still has bytes after what was read, or whose size or
// modification time moved since it was opened, changed under the read: what
// was read may be half old, half new.
void ThrowIfChanged(const RegularFile& file, const std::string& path, const ReadSomeFn& readSome) {
    char probe = 0;
    std::int64_t more = 0;
    do {
        more = readSome(file.Native(), &probe, 1);
    } while (more < 0 && errno == EINTR);
    if (more < 0) {
        ThrowReadError();
    }
    if (more > 0 || file.ChangedSinceOpened()) {
        Stop(DocumentProblem::Kind::Changed,
             "File \"" + AbsoluteForm(path) + "\" changed while it was read; nothing was sent");
    }
}

}  // namespace

std::string AddFullStop(std::string_view text) {
    std::string out(text);
    if (!out.empty() && static_cast<unsigned char>(out.back()) > '.') {
        out += '.';
    }
    return out;
}

DocumentRead ReadDocument(const std::string& path, std::uint64_t maxBytes) {
    return ReadDocument(path, maxBytes, &ReadFromFile);
}

DocumentRead ReadDocument(const std::string& path, std::uint64_t maxBytes,
                          const ReadSomeFn& readSome) {
    return ReadDocument(path, maxBytes, readSome, {});
}

DocumentRead ReadDocument(const std::string& path, std::uint64_t maxBytes,
                          const ReadSomeFn& readSome, const DocumentChunkFn& onChunk) try {
    // Read-only: the document is never written, so a read-only file is fine.
    const Expected<RegularFile, FileProblem> file =
        path.empty() ? Unexpected(FileProblem{FileProblem::Step::Open, ENOENT})
                     : RegularFile::Open(path);
    if (!file) {
        const FileProblem& problem = file.error();
        return Unexpected(DocumentProblem{
            DocumentProblem::Kind::CannotOpen,
            "Cannot open file \"" + AbsoluteForm(path) + "\". " +
                (problem.error != 0 ? DescribeError(problem.error) : "Not a regular file")});
    }
    const std::uint64_t size = file->Size();
    if (size > maxBytes) {
        ThrowTooLarge(path, std::to_string(size) + " bytes", maxBytes);
    }
    DocumentBuffer bytes;
    if (size == 0) {
        // /proc and /sys files report 0 and still have content: read to the end.
        bytes = ReadToEnd(*file, path, maxBytes, readSome, onChunk);
    } else {
        bytes = Allocate(path, static_cast<std::size_t>(size));
        file->AdviseSequential();
        // A piece at a time, so that each piece is still in the cache when
        // onChunk sees it; a large file's pieces are seen beside the read.
        constexpr std::size_t kChunk = 256 * 1024;
        ChunkPipe pipe(onChunk, size >= 16 * kChunk && UsableProcessors() > 1);
        for (std::size_t done = 0; done < bytes.Size();) {
            const std::size_t piece = std::min(kChunk, bytes.Size() - done);
            if (!file->ReadExactly(bytes.Data() + done, piece, readSome)) {
                ThrowReadError();
            }
            pipe.Hand({bytes.Data() + done, piece});
            done += piece;
        }
        pipe.Wait();
    }
    ThrowIfChanged(*file, path, readSome);
    return bytes;
} catch (DocumentProblem& problem) {
    return Unexpected(std::move(problem));
}

Expected<CountedDocument, DocumentProblem> ReadCountedDocument(const std::string& path,
                                                               std::uint64_t maxBytes) {
    EncodedBase64Counter counter;
    DocumentRead bytes = ReadDocument(path, maxBytes, &ReadFromFile,
                                      [&counter](std::string_view chunk) { counter.Add(chunk); });
    if (!bytes) {
        return Unexpected(std::move(bytes.error()));
    }
    return CountedDocument{std::move(*bytes), counter.Length()};
}

ContentField DocumentContent(std::string_view document) noexcept {
    return ContentField::Base64Of(kContentPrefix, document);
}

ContentField DocumentContent(const CountedDocument& document) noexcept {
    return ContentField::Base64Of(kContentPrefix, document.bytes, document.encodedLength);
}

std::string FaxContent(std::string_view document) {
    return DocumentContent(document).Whole();
}

Secret PasswordDigest(const ServiceSettings& settings) {
    const Secret joined =
        Secret::Joined(settings.AccountSerial.Reveal(), settings.AccountPassword.Reveal());
    return Secret(Md5Hex(joined.Reveal()));
}

}  // namespace fax
