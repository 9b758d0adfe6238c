#include "fax/Base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fax/FieldCoding.h"

namespace {

std::string Encode(fax::Base64Path path, const std::string& bytes) {
    std::string out(fax::Base64Length(bytes.size()), '\0');
    out.resize(fax::Base64EncodeWith(path, bytes, out.data()));
    return out;
}

// Every path this processor runs, on the RFC 4648 vectors and on inputs long
// enough to pass through the SIMD steps with every tail length.
TEST(Base64, EveryPathGivesTheRfc4648Text) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\xBF\x00", 4), "+/+/AA=="},
    };
    for (const fax::Base64Path path : fax::Base64PathsHere()) {
        SCOPED_TRACE(static_cast<int>(path));
        for (const auto& [in, out] : vectors) {
            EXPECT_EQ(Encode(path, in), out);
        }
    }
}

TEST(Base64, SimdPathsMatchTheScalarOneAtEveryLength) {
    std::mt19937 random(20261216);
    std::string bytes(4099, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(random());
    }
    for (std::size_t length = 0; length <= bytes.size(); length += length < 100 ? 1 : 997) {
        const std::string in = bytes.substr(0, length);
        const std::string expected = Encode(fax::Base64Path::Scalar, in);
        for (const fax::Base64Path path : fax::Base64PathsHere()) {
            ASSERT_EQ(Encode(path, in), expected)
                << "path " << static_cast<int>(path) << ", length " << length;
        }
    }
    // The fastest path is the one the program uses.
    EXPECT_EQ(fax::FastestBase64Path(), fax::Base64PathsHere().back());
}

}  // namespace
