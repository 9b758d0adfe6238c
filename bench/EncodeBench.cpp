// In-memory cost of what a send does to a document: Base64 plus form escaping,
// streamed as the HTTP client asks for data, and extracting the answer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "fax/FieldCoding.h"
#include "fax/FormBody.h"
#include "fax/ReplyText.h"

namespace {

std::string RandomBytes(std::size_t size) {
    std::mt19937_64 random(42);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    return bytes;
}

// Streaming through a buffer the size libcurl asks for: the path a send takes.
void BM_StreamBase64FormBody(benchmark::State& state) {
    const std::string document = RandomBytes(static_cast<std::size_t>(state.range(0)));
    fax::FormBody body;
    body.Encoded("1.doc,").EncodedBase64(document);
    std::string buffer(512 * 1024, '\0');
    for (auto _ : state) {
        fax::FormBody::Reader reader(body);
        std::size_t total = 0;
        while (const std::size_t got = reader.Read(buffer.data(), buffer.size())) {
            total += got;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StreamBase64FormBody)->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20);

// Counting the body's exact length before sending.
void BM_EncodedBase64Length(benchmark::State& state) {
    const std::string document = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(fax::EncodedBase64Length(document));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EncodedBase64Length)->Arg(1 << 20)->Arg(16 << 20);

// The whole-string encoders, for comparison with the streamed path.
void BM_Base64ThenEncodeFormField(benchmark::State& state) {
    const std::string document = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(fax::EncodeFormField(fax::Base64Encode(document)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Base64ThenEncodeFormField)->Arg(1 << 20)->Arg(16 << 20);

void BM_ExtractReplyText(benchmark::State& state) {
    const std::string ns = "http://tempuri.org/";
    std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"" + ns + "\">";
    body += std::string(static_cast<std::size_t>(state.range(0)), '7');
    body += "</string>";
    for (auto _ : state) {
        benchmark::DoNotOptimize(fax::ExtractReplyText(body, ns));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_ExtractReplyText)->Arg(16)->Arg(64 << 10);

}  // namespace

namespace {
void BM_Base64Only(benchmark::State& state) {
    const std::string document = RandomBytes(static_cast<std::size_t>(state.range(0)));
    std::string out(fax::Base64Length(document.size()) + 1, '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(fax::Base64EncodeInto(document, out.data()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Base64Only)->Arg(16 << 20);
void BM_EscapeOnly(benchmark::State& state) {
    const std::string text =
        fax::Base64Encode(RandomBytes(static_cast<std::size_t>(state.range(0))));
    std::string out(text.size() * 3, '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(fax::EncodeFormFieldInto(text, out.data()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EscapeOnly)->Arg(16 << 20);

// The body's escaping of Base64 text in the form a send runs it: 16 KiB of
// text (what one step makes) at a time. The steps take turns over 1 MiB of
// text, so that the branch predictor cannot learn one step's escapes by heart
// as it would when the same 16 KiB came again and again. Arg 0: the portable
// version; 1: the one this processor runs.
void BM_EscapeBase64Step(benchmark::State& state) {
    constexpr std::size_t kStep = 16 * 1024;
    const std::string text = fax::Base64Encode(RandomBytes(768 * 1024));  // 1 MiB of text
    std::string out(3 * kStep + 8, '\0');
    const auto escape = state.range(0) == 0 ? &fax::EscapeBase64Portable : &fax::EscapeBase64;
    std::size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(escape(std::string_view(text).substr(at, kStep), out.data()));
        at = (at + kStep) % text.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kStep));
}
BENCHMARK(BM_EscapeBase64Step)->Arg(0)->Arg(1);

// The exact Content-Length's count: arg 0 the portable version, 1 the one
// this processor runs.
void BM_EncodedBase64LengthVersions(benchmark::State& state) {
    const std::string document = RandomBytes(16 << 20);
    const auto count =
        state.range(0) == 0 ? &fax::EncodedBase64LengthPortable : &fax::EncodedBase64Length;
    for (auto _ : state) {
        benchmark::DoNotOptimize(count(document));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (16 << 20));
}
BENCHMARK(BM_EncodedBase64LengthVersions)->Arg(0)->Arg(1);
}  // namespace
