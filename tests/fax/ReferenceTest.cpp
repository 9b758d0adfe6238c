// The project's own Base64 encoder and host check against the system's
// libraries they stand in for: OpenSSL's encoder and inet_pton.

#include <arpa/inet.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fax/Base64.h"
#include "fax/FieldCoding.h"
#include "fax/Paths.h"

namespace {

// EVP_EncodeBlock ends its text with a zero byte, so the buffer is one byte longer than the Base64
// text. The returned length leaves that byte out, and the resize drops it.
std::string OpensslBase64(const std::string& bytes) {
    std::string out(fax::Base64Length(bytes.size()) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

TEST(Base64Reference, EveryPathMatchesOpensslOnRandomInputs) {
    // The fixed seed repeats the same inputs on every run, so the round number in a failure is
    // enough to find the input again.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        // The first 1000 rounds take 0 to 79 bytes, where the one- and two-byte remainders weigh
        // most; the others go up to 4999 bytes, for the long stretches.
        std::string bytes(random() % (round < 1000 ? 80 : 5000), '\0');
        for (char& b : bytes) {
            b = static_cast<char>(random());
        }
        const std::string expected = OpensslBase64(bytes);
        for (const fax::Base64Path path : fax::Base64PathsHere()) {
            // No room for a terminator here, unlike the buffer given to OpenSSL: the encoder gets
            // exactly the computed length.
            std::string out(fax::Base64Length(bytes.size()), '\0');
            out.resize(fax::Base64EncodeWith(path, bytes, out.data()));
            ASSERT_EQ(out, expected) << "path " << static_cast<int>(path) << ", round " << round;
        }
    }
}

// inet_pton answers 1 for a valid address, 0 for a malformed one and -1 for an unknown family, so
// only 1 counts as a yes.
bool SystemSaysIpv6(const std::string& text) {
    unsigned char address[16];
    return ::inet_pton(AF_INET6, text.c_str(), address) == 1;
}

TEST(Ipv6Reference, AgreesWithInetPton) {
    const char* cases[] = {
        "::",
        "::1",
        "1::",
        "1::2",
        "0:0:0:0:0:0:0:1",
        "fe80::1",
        "FE80::abcd:1",
        "2001:db8::8:800:200c:417a",
        "::ffff:192.0.2.1",
        "::192.0.2.1",
        "1:2:3:4:5:6:1.2.3.4",
        "1:2:3:4:5:6:7::",
        "::2:3:4:5:6:7:8",
        "1:2:3:4:5:6:7:8",
        "",
        ":",
        ":::",
        "1:::2",
        "1::2::3",
        ":1::",
        "1::2:",
        "1:2:3:4:5:6:7",
        "1:2:3:4:5:6:7:8:9",
        "12345::",
        "g::",
        "::1.2.3",
        "::1.2.3.4.5",
        "::256.1.1.1",
        "::01.2.3.4",
        "1.2.3.4",
        "::1.2.3.4:1",
        "1:2:3:4:5:6:7:1.2.3.4",
        "fe80::1%eth0",
        " ::1",
        "::1 ",
        "::ffff:0.0.0.0",
    };
    for (const char* text : cases) {
        EXPECT_EQ(fax::IsIpv6Literal(text), SystemSaysIpv6(text)) << '"' << text << '"';
    }
    // Random strings over the characters that matter.
    std::mt19937 random(11);
    // Three of the 28 characters are colons and two are dots, which makes "::" and dotted tails
    // frequent enough to matter; g stands in for letters that are no hex digits.
    const std::string alphabet = "0123456789abcdefABCDEFg:::..";
    for (int round = 0; round < 200000; ++round) {
        // Lengths run from 0 to 23, so the empty text is drawn as well.
        std::string text(random() % 24, ' ');
        for (char& c : text) {
            c = alphabet[random() % alphabet.size()];
        }
        ASSERT_EQ(fax::IsIpv6Literal(text), SystemSaysIpv6(text)) << '"' << text << '"';
    }
}

}  // namespace
