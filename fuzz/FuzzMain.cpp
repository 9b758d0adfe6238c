// libFuzzer entry: FUZZ_CHECK names the harness this fuzzer drives. A broken
// property escapes as an exception, which the fuzzer reports as a crash.
#include <cstddef>
#include <cstdint>

#include "Harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzharness::FUZZ_CHECK({data, size});
    return 0;
}
