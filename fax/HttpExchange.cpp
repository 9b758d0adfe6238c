#include "fax/HttpExchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "fax/ProcessHardening.h"

namespace fax {
namespace {

using Clock = std::chrono::steady_clock;
using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// The state the callbacks share for one exchange.
struct Exchange {
    explicit Exchange(const FormBody& body) : reader(body), bodySize(body.Size()) {}
    // A large body is encoded on a second thread while libcurl sends.
    FormBody::AheadReader reader;
    std::size_t bodySize;
    std::string reply;
    bool replyTooLarge = false;
    bool replyTimedOut = false;
    bool uploadStalled = false;
    bool ceilingReached = false;
    Clock::duration replyTimeout{};
    std::optional<Clock::time_point> uploadDoneAt;
    // The upload's own progress: bytes the peer took, and when that last
    // grew (counted from the connection's start).
    CURL* curl = nullptr;
    bool connected = false;
    curl_off_t uploadedSoFar = 0;
    Clock::time_point uploadMovedAt{};
    Clock::time_point deadline{};
    const ProgressFn* progress = nullptr;
    const std::atomic<bool>* stop = nullptr;
    bool stopped = false;

    // True, and remembered, when a stop is asked for while it may still take
    // effect: the body not yet wholly sent.
    bool Stop(bool bodySent) {
        if (stop != nullptr && !bodySent && stop->load()) {
            stopped = true;
        }
        return stopped;
    }
};

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    if (exchange.Stop(false)) {
        return CURL_READFUNC_ABORT;
    }
    try {
        return exchange.reader.Read(buffer, size * count);
    } catch (...) {
        return CURL_READFUNC_ABORT;
    }
}

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    if (exchange.reply.size() + length > kMaxReplyBytes) {
        exchange.replyTooLarge = true;
        return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
    }
    try {
        exchange.reply.append(data, length);
    } catch (...) {
        return 0;
    }
    return length;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded) {
    auto& exchange = *static_cast<Exchange*>(user);
    if (exchange.Stop(uploadTotal > 0 && uploaded >= uploadTotal)) {
        return 1;  // aborts with CURLE_ABORTED_BY_CALLBACK and closes the connection
    }
    if (exchange.progress != nullptr && *exchange.progress && uploadTotal > 0) {
        try {
            (*exchange.progress)(static_cast<std::uint64_t>(uploaded),
                                 static_cast<std::uint64_t>(uploadTotal));
        } catch (...) {
            return 1;
        }
    }
    const Clock::time_point now = Clock::now();
    if (now > exchange.deadline) {
        exchange.ceilingReached = true;
        return 1;
    }
    if (!exchange.connected) {
        curl_off_t connectedAfter = 0;
        if (curl_easy_getinfo(exchange.curl, CURLINFO_CONNECT_TIME_T, &connectedAfter) !=
                CURLE_OK ||
            connectedAfter == 0) {
            return 0;  // still connecting: connectTimeout applies
        }
        exchange.connected = true;
        exchange.uploadMovedAt = now;
    }
    if (uploaded > exchange.uploadedSoFar) {
        exchange.uploadedSoFar = uploaded;
        exchange.uploadMovedAt = now;
    }
    if (uploadTotal > 0 && uploaded < uploadTotal) {
        // Whatever the peer sends meanwhile: reply bytes do not keep a
        // stalled upload alive.
        if (now - exchange.uploadMovedAt > exchange.replyTimeout) {
            exchange.uploadStalled = true;
            return 1;
        }
    } else if (uploadTotal > 0) {
        if (!exchange.uploadDoneAt) {
            exchange.uploadDoneAt = now;
        } else if (now - *exchange.uploadDoneAt > exchange.replyTimeout) {
            exchange.replyTimedOut = true;
            return 1;  // aborts with CURLE_ABORTED_BY_CALLBACK
        }
    }
    return 0;
}

void CurlFree(void* pointer) {
    wiped::Free(pointer);
}
void* CurlRealloc(void* pointer, std::size_t size) {
    return wiped::Realloc(pointer, size);
}

void GlobalInit() {
    // With memory functions that wipe what libcurl frees (its upload buffer
    // held the signed request); the programs call this first thing anyway.
    if (!InitHttpTransport()) {
        throw std::runtime_error("libcurl could not be initialised");
    }
}

// setopt with a check: an option libcurl refuses is a bug or a too-old libcurl.
template <typename T>
void Set(CURL* curl, CURLoption option, T value) {
    if (const CURLcode code = curl_easy_setopt(curl, option, value); code != CURLE_OK) {
        throw std::runtime_error(std::string("libcurl refused an option: ") +
                                 curl_easy_strerror(code));
    }
}

HttpFailure Failed(SendError error, std::string reason, long status) {
    return HttpFailure{error, std::move(reason), status, {}};
}

// Sets every option of one exchange; the handle then points into `exchange`,
// `headers`, `url` and `errorText`, which must outlive the transfer.
void Configure(CURL* c, const Endpoint& endpoint, const std::string& url, curl_slist* headers,
               std::size_t bodySize, Exchange& exchange, char* errorText) {
    const long stallSeconds = static_cast<long>((endpoint.replyTimeout.count() + 999) / 1000);
    Set(c, CURLOPT_ERRORBUFFER, errorText);
    Set(c, CURLOPT_URL, url.c_str());
    Set(c, CURLOPT_PROTOCOLS_STR, "http");
    Set(c, CURLOPT_FOLLOWLOCATION, 0L);
    Set(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    Set(c, CURLOPT_POST, 1L);
    Set(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodySize));
    Set(c, CURLOPT_READFUNCTION, &OnRead);
    Set(c, CURLOPT_READDATA, &exchange);
    Set(c, CURLOPT_WRITEFUNCTION, &OnWrite);
    Set(c, CURLOPT_WRITEDATA, &exchange);
    Set(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    Set(c, CURLOPT_XFERINFODATA, &exchange);
    Set(c, CURLOPT_NOPROGRESS, 0L);
    Set(c, CURLOPT_HTTPHEADER, headers);
    Set(c, CURLOPT_USERAGENT, "faxclient");
    Set(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(endpoint.connectTimeout.count()));
    Set(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Set(c, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    // The progress function enforces the ceiling with a clear reason; this
    // is the backstop should libcurl not call it in time.
    Set(c, CURLOPT_TIMEOUT_MS,
        static_cast<long>((SendCeiling(endpoint, bodySize) + std::chrono::seconds(2)).count()));
    Set(c, CURLOPT_NOSIGNAL, 1L);
    // Large steps for a large body; for a small one, no bigger than it needs:
    // the buffer is wiped when freed, and every untouched page of it would
    // be faulted in just for that.
    constexpr std::size_t kMinUploadBuffer = 16 * 1024;  // libcurl's smallest
    constexpr std::size_t kMaxUploadBuffer = 512 * 1024;
    Set(c, CURLOPT_UPLOAD_BUFFERSIZE,
        static_cast<long>(std::clamp(bodySize, kMinUploadBuffer, kMaxUploadBuffer)));
}

// What a transfer that libcurl ended with `code` failed of.
TransportVerdict Classify(CURLcode code, const Exchange& exchange) {
    if (exchange.stopped) {
        return TransportVerdict::Stopped;
    }
    if (exchange.replyTooLarge) {
        return TransportVerdict::ReplyTooLarge;
    }
    if (exchange.ceilingReached) {
        return TransportVerdict::Ceiling;
    }
    if (exchange.uploadStalled) {
        return TransportVerdict::UploadStalled;
    }
    if (exchange.replyTimedOut) {
        // libcurl only says "Callback aborted" here; say what ran out.
        return TransportVerdict::ReplyLate;
    }
    switch (code) {
        case CURLE_OUT_OF_MEMORY:
            // Also what libcurl reports for a header line past its own limit.
            return TransportVerdict::NoRoom;
        case CURLE_OPERATION_TIMEDOUT:
            return TransportVerdict::TimedOut;
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return TransportVerdict::CannotConnect;
        default:
            return TransportVerdict::Other;
    }
}

}  // namespace

bool InitHttpTransport() noexcept {
    // A static's initialisation runs once, even with several threads asking.
    static const bool initialised =
        curl_global_init_mem(CURL_GLOBAL_DEFAULT, &wiped::Malloc, &CurlFree, &CurlRealloc,
                             &wiped::Strdup, &wiped::Calloc) == CURLE_OK;
    return initialised;
}

Expected<HttpReply, HttpFailure> PostBodyOrThrow(const Endpoint& endpoint, std::string_view path,
                                                 std::span<const std::string> headerLines,
                                                 const FormBody& body, const ProgressFn& progress) {
    GlobalInit();
    const CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        return Unexpected(Failed(SendError::Other, "libcurl could not create a handle", 0));
    }
    HeaderList headers(nullptr, &curl_slist_free_all);
    for (const std::string& line : headerLines) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        (void)headers.release();
        headers.reset(grown);
    }

    Exchange exchange(body);
    exchange.replyTimeout = endpoint.replyTimeout;
    exchange.curl = curl.get();
    exchange.deadline = Clock::now() + SendCeiling(endpoint, body.Size());
    exchange.progress = &progress;
    exchange.stop = endpoint.stop;
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string url = "http://" + Authority(endpoint) + std::string(path);
    Configure(curl.get(), endpoint, url, headers.get(), body.Size(), exchange, errorText);

    const CURLcode code = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
        const std::string detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
        return Unexpected(
            TransportFailure(Classify(code, exchange), endpoint, body.Size(), detail, status));
    }
    return HttpReply{status, std::move(exchange.reply)};
}

}  // namespace fax
