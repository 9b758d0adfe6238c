// Replays every kept input (seed corpus and regressions) through the fuzz
// harnesses, so an ordinary build guards what the fuzzers once found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "Harnesses.h"
#include "Property.h"

namespace {

// One harness and its name. The name is also the directory looked up under corpus and regressions
// and the suffix of the test's name, so it must be unique in kTargets and hold only letters,
// digits and underscores.
struct Target {
    const char* name;
    void (*check)(fuzzharness::Bytes);
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; otherwise
// it would dump the struct's bytes.
void PrintTo(const Target& target, std::ostream* out) {
    *out << target.name;
}

class Replay : public ::testing::TestWithParam<Target> {};

std::vector<std::filesystem::path> Inputs(const std::string& target) {
    std::vector<std::filesystem::path> files;
    for (const char* kind : {"corpus", "regressions"}) {
        const std::filesystem::path dir = std::filesystem::path(FUZZ_DATA_DIR) / kind / target;
        // Either directory may be absent, and directory_iterator would throw on a missing one; the
        // test fails only when neither yields a file.
        if (std::filesystem::is_directory(dir)) {
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
        }
    }
    return files;
}

TEST_P(Replay, EveryKeptInputKeepsItsProperties) {
    const Target target = GetParam();
    const std::vector<std::filesystem::path> files = Inputs(target.name);
    // With no files the loop below would check nothing and the test would pass.
    ASSERT_FALSE(files.empty()) << "no kept inputs for " << target.name;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Caught per file, so one violation is recorded under its path and the remaining files
        // still run.
        try {
            target.check({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        } catch (const fuzzharness::PropertyViolation& violation) {
            ADD_FAILURE() << violation.what();
        }
    }
}

constexpr Target kTargets[] = {
    {"gateway_form", &fuzzharness::CheckGatewayForm},
    {"gateway_account", &fuzzharness::CheckGatewayAccount},
    {"reply_text", &fuzzharness::CheckReplyText},
    {"form_field", &fuzzharness::CheckFormField},
    {"settings", &fuzzharness::CheckSettings},
    {"soap_answer", &fuzzharness::CheckSoapAnswer},
    {"contacts_csv", &fuzzharness::CheckContactsCsv},
};

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& target) {
                             return std::string(target.param.name);
                         });

}  // namespace
