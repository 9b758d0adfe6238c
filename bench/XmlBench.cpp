// Reading a hostile 1 MiB SOAP answer beside an ordinary one of the same size:
// the crafted tree (thousands of attributes on the envelope, its namespace
// declared last, then sibling bodies) must cost no more than plain text.
#include <benchmark/benchmark.h>

#include <string>

#include "service/webservice.h"
#include "soapclient/Wire.h"

namespace {

constexpr std::string_view kNs = "http://tempuri.org/";

std::string Crafted(std::size_t attributes) {
    std::string head = "<s:Envelope";
    for (std::size_t i = 1; i < attributes; ++i) {
        head += " a" + std::to_string(i) + "=\"\"";
    }
    head += " xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">";
    const std::string tail = "</s:Envelope>";
    std::string text = head;
    while (text.size() + 9 + tail.size() <= soapclient::kMaxAnswerBytes) {
        text += "<s:Body/>";
    }
    return text + tail;
}

std::string Plain() {
    const std::string head =
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<balanceResponse xmlns=\"http://tempuri.org/\"><balanceResult>";
    const std::string tail = "</balanceResult></balanceResponse></soap:Body></soap:Envelope>";
    return head + std::string(soapclient::kMaxAnswerBytes - head.size() - tail.size(), '7') + tail;
}

// Arg 0: plain text; otherwise the crafted tree with that many attributes.
void BM_ParseSoapAnswer1MiB(benchmark::State& state) {
    service::InvokeRegistry registry;
    service::webservice::RegisterWebservice(registry, kNs);
    const auto target = soapclient::FindOperation(registry, kNs, "balance").value();
    const std::size_t attributes = static_cast<std::size_t>(state.range(0));
    const std::string body = attributes == 0 ? Plain() : Crafted(attributes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            soapclient::ParseAnswer(soapclient::Binding::Soap, registry, target, kNs, 200, body));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_ParseSoapAnswer1MiB)->Arg(0)->Arg(64)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
