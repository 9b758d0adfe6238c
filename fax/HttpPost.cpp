#include "fax/HttpPost.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "fax/ReplyText.h"

namespace fax {
namespace {

using Clock = std::chrono::steady_clock;
using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// The state the callbacks share for one exchange.
struct Exchange {
    FormBody::Reader reader;
    std::string reply;
    bool replyTooLarge = false;
    bool replyTimedOut = false;
    Clock::duration replyTimeout{};
    std::optional<Clock::time_point> uploadDoneAt;
    const ProgressFn* progress = nullptr;
};

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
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
    if (exchange.progress != nullptr && *exchange.progress && uploadTotal > 0) {
        try {
            (*exchange.progress)(static_cast<std::uint64_t>(uploaded),
                                 static_cast<std::uint64_t>(uploadTotal));
        } catch (...) {
            return 1;
        }
    }
    if (uploadTotal > 0 && uploaded >= uploadTotal) {
        const Clock::time_point now = Clock::now();
        if (!exchange.uploadDoneAt) {
            exchange.uploadDoneAt = now;
        } else if (now - *exchange.uploadDoneAt > exchange.replyTimeout) {
            exchange.replyTimedOut = true;
            return 1;  // aborts with CURLE_ABORTED_BY_CALLBACK
        }
    }
    return 0;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl could not be initialised");
        }
    });
}

// setopt with a check: an option libcurl refuses is a bug or a too-old libcurl.
template <typename T>
void Set(CURL* curl, CURLoption option, T value) {
    if (const CURLcode code = curl_easy_setopt(curl, option, value); code != CURLE_OK) {
        throw std::runtime_error(std::string("libcurl refused an option: ") +
                                 curl_easy_strerror(code));
    }
}

SendResult Failure(SendError kind, std::string reason, long status = 0) {
    return Unexpected(SendFailure{kind, std::move(reason), status});
}

std::string Authority(const Endpoint& endpoint) {
    return endpoint.host + ":" + std::to_string(endpoint.port);
}

// Configure: every option of the one exchange. The handle refers to
// `exchange`, `errorText`, `headers` and `url`, which must outlive it.
void Configure(CURL* c, const Endpoint& endpoint, const FormBody& body, Exchange& exchange,
               char* errorText, const curl_slist* headers, const std::string& url) {
    const long stallSeconds = static_cast<long>((endpoint.replyTimeout.count() + 999) / 1000);
    Set(c, CURLOPT_ERRORBUFFER, errorText);
    Set(c, CURLOPT_URL, url.c_str());
    Set(c, CURLOPT_PROTOCOLS_STR, "http");
    Set(c, CURLOPT_FOLLOWLOCATION, 0L);
    Set(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    Set(c, CURLOPT_POST, 1L);
    Set(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.Size()));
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
    Set(c, CURLOPT_NOSIGNAL, 1L);
    Set(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
}

// Classify: why an exchange that libcurl ended with `code` failed.
SendFailure FailureOf(CURLcode code, const Exchange& exchange, const Endpoint& endpoint,
                      const std::string& detail, long status) {
    const std::string peer = Authority(endpoint);
    if (exchange.replyTooLarge) {
        return {SendError::ReplyTooLarge,
                "the reply from " + peer + " is larger than " +
                    std::to_string(kMaxReplyBytes / 1024) + " KiB",
                status};
    }
    if (exchange.replyTimedOut) {
        // libcurl only says "Callback aborted" here; say what ran out.
        return {SendError::Timeout,
                "timed out: no complete reply from " + peer + " within " +
                    std::to_string(endpoint.replyTimeout.count()) +
                    " ms after the document was sent",
                status};
    }
    if (code == CURLE_OUT_OF_MEMORY) {
        // Also what libcurl reports for a header line past its own limit.
        return {SendError::Other,
                "the reply from " + peer +
                    " could not be taken in (a header too large, or out of memory)",
                status};
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        return {SendError::Timeout, "timed out waiting for " + peer + ": " + detail, status};
    }
    if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
        code == CURLE_COULDNT_RESOLVE_PROXY) {
        return {SendError::Connect, "cannot connect to " + peer + ": " + detail, status};
    }
    return {SendError::Other, "the exchange with " + peer + " failed: " + detail, status};
}

// Classify: the answer in a reply that came back whole, or why there is none.
SendResult AnswerOf(const std::string& reply, long status, std::string_view serviceNamespace) {
    if (status < 200 || status > 299) {
        return Failure(SendError::HttpStatus,
                       "the gateway answered with HTTP status " + std::to_string(status), status);
    }
    if (!HasAnswerLine(reply)) {
        return Failure(SendError::NoAnswer, "the gateway's reply holds no answer line", status);
    }
    return ExtractReplyText(reply, serviceNamespace);
}

// Configure, run, classify.
SendResult Post(const Endpoint& endpoint, std::string_view serviceNamespace, const FormBody& body,
                const ProgressFn& progress) {
    GlobalInit();
    const CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        return Failure(SendError::Other, "libcurl could not create a handle");
    }
    const HeaderList headers(
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"),
        &curl_slist_free_all);
    if (!headers) {
        throw std::bad_alloc();
    }
    Exchange exchange{FormBody::Reader(body), {}, false, false, {}, std::nullopt, nullptr};
    exchange.replyTimeout = endpoint.replyTimeout;
    exchange.progress = &progress;
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string url = "http://" + Authority(endpoint) + std::string(kFaxSendPath);
    Configure(curl.get(), endpoint, body, exchange, errorText, headers.get(), url);

    const CURLcode code = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);

    if (code != CURLE_OK) {
        const std::string detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
        return Unexpected(FailureOf(code, exchange, endpoint, detail, status));
    }
    return AnswerOf(exchange.reply, status, serviceNamespace);
}

}  // namespace

SendResult PostFaxForm(const Endpoint& endpoint, std::string_view serviceNamespace,
                       const FormBody& body, const ProgressFn& progress) noexcept {
    try {
        return Post(endpoint, serviceNamespace, body, progress);
    } catch (const std::exception& error) {
        try {
            return Failure(SendError::Other, error.what());
        } catch (...) {
        }
    } catch (...) {
    }
    return Unexpected(SendFailure{});
}

}  // namespace fax
