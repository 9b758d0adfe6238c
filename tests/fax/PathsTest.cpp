/*
 * Checks two helpers on fixed inputs, with no files or network touched. IPv6 texts go through a
 * table of accepted and refused forms, and a two-part Chinese path is split and each part turned
 * back to UTF-8.
 */
#include "fax/Paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The host check's IPv6 forms; on Linux ReferenceTest.cpp also holds it
// against inet_pton.
TEST(IsIpv6Literal, TakesTheTextualFormsOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"::", true},
        {"::1", true},
        {"2001:db8::8:800:200c:417a", true},
        {"1:2:3:4:5:6:7:8", true},
        {"::ffff:192.0.2.1", true},
        {"1:2:3:4:5:6:1.2.3.4", true},
        {"1:2:3:4:5:6:7:8::", false},
        {"", false},
        {":::", false},
        {"1::2::3", false},
        {"1:2:3:4:5:6:7", false},
        {"1:2:3:4:5:6:7:8:9", false},
        {"1:2:3:4:5:6:7::", true},  // "::" stands for the one zero group left
        {"12345::", false},
        {"::256.1.1.1", false},
        {"::01.2.3.4", false},
        {"1.2.3.4", false},
        {"fe80::1%eth0", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(fax::IsIpv6Literal(text), expected) << '"' << text << '"';
    }
}

TEST(PathFromUtf8, KeepsChineseNamesWhole) {
    // Written as hex bytes, so the input does not depend on the compiler's character set.
    const std::string name =
        "\xE4\xBC\xA0\xE7\x9C\x9F/\xE6\x96\x87\xE4\xBB\xB6.doc";  // 传真/文件.doc
    const std::filesystem::path path = fax::PathFromUtf8(name);
    EXPECT_EQ(fax::Utf8Of(path.filename()), "\xE6\x96\x87\xE4\xBB\xB6.doc");
    EXPECT_EQ(fax::Utf8Of(path.parent_path()), "\xE4\xBC\xA0\xE7\x9C\x9F");
}

}  // namespace
