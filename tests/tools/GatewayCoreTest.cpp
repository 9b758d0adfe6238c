// The demo gateway's checks, answers, outbox and address rules.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "TempDir.h"
#include "fax/FieldCoding.h"
#include "fax/ReplyText.h"
#include "fax/Secret.h"
#include "fax/SendCommand.h"
#include "fax/SendFax.h"
#include "gateway-demo/AccountBook.h"
#include "gateway-demo/Base64Decode.h"
#include "gateway-demo/FaxRequest.h"
#include "gateway-demo/ListenAddress.h"
#include "gateway-demo/Outbox.h"

namespace {

constexpr std::string_view kSerial = "DEM-ACC-123-45678";
constexpr std::string_view kPassword = "demo password";

// Canonical means that each byte string has exactly one accepted spelling: full groups of four,
// padding only at the end, no whitespace and zero leftover bits.
TEST(DecodeBase64, AcceptsCanonicalTextOnly) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    // In "Zh==" the letters stand for 25 and 33, or 011001 100001. The first eight bits give "f",
    // as in "Zg==", but the remaining 0001 is not zero, so the text is refused. "Zm-_" uses the
    // URL-safe alphabet, which is refused too.
    for (const Case& c : {
             // RFC 4648 test vectors.
             Case{"", ""},
             Case{"Zg==", "f"},
             Case{"Zm8=", "fo"},
             Case{"Zm9v", "foo"},
             Case{"Zm9vYg==", "foob"},
             Case{"Zm9vYmE=", "fooba"},
             Case{"Zm9vYmFy", "foobar"},
             Case{"+/+/", "\xFB\xFF\xBF"},
             Case{"AA==", std::string(1, '\0')},
             // Refused.
             Case{"Zm9", std::nullopt},
             Case{"Zm9vY", std::nullopt},
             Case{"Zg=", std::nullopt},
             Case{"Z===", std::nullopt},
             Case{"====", std::nullopt},
             Case{"Zg==Zg==", std::nullopt},
             Case{"Zh==", std::nullopt},  // leftover bits not zero
             Case{"Zm9=", std::nullopt},
             Case{"Zm9v\n", std::nullopt},
             Case{"Zm 9", std::nullopt},
             Case{"Zm-_", std::nullopt},
             Case{"Zm9v\xC3", std::nullopt},
         }) {
        SCOPED_TRACE(c.text);
        // Comparing optionals keeps the empty text, which decodes to an empty string, apart from a
        // refusal, which has no value.
        EXPECT_EQ(gateway::DecodeBase64(c.text), c.bytes);
    }
}

TEST(DecodeBase64, RoundTripsTheClientsEncoding) {
    // A fixed seed makes each run use the same bytes, so a failure can be repeated.
    std::mt19937 random(7);
    // The sizes cover every remainder modulo 3, and so every padding length, both for short input
    // and for long: 1000 leaves 1 and 4097 leaves 2.
    for (std::size_t size : {0U, 1U, 2U, 3U, 4U, 5U, 1000U, 4097U}) {
        std::string bytes(size, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(random());
        }
        EXPECT_EQ(gateway::DecodeBase64(fax::Base64Encode(bytes)), bytes) << size;
    }
}

std::string Form(std::string_view sn, std::string_view pwd, std::string_view mobile,
                 std::string_view content) {
    // Going through the client's own form builder ties these tests to the body the client really
    // sends. The last two fields are left empty.
    return fax::BuildFaxForm({sn, pwd, mobile, content, fax::kFaxTitle, {}, {}}).ToString();
}

TEST(CheckFaxForm, AcceptsTheClientsRequestAndRefusesEachFaultWithItsCode) {
    const gateway::DemoAccount account{std::string(kSerial), fax::Secret(kPassword)};
    const std::string digest = fax::Md5Hex(std::string(kSerial) + std::string(kPassword));
    // The explicit length keeps the bytes after the embedded zero, so the check covers binary
    // documents.
    const std::string document("%PDF\0\xFF\r\n", 8);
    const std::string content = fax::FaxContent(document);

    const gateway::CheckedRequest good =
        gateway::CheckFaxForm(Form(kSerial, digest, "01012345678", content), account);
    ASSERT_TRUE(good) << good.error().message;
    EXPECT_EQ(good->document, document);
    EXPECT_EQ(good->mobile, "01012345678");

    using gateway::AnswerCode;
    struct Case {
        const char* name;
        std::string body;
        AnswerCode code;
        const char* why;
    };
    // The checks run in a fixed order, visible in "credentials before the rest": pwd, mobile and
    // content are all wrong there, yet the answer is WrongCredentials. A caller without the
    // password therefore learns nothing about the other fields. "digest with a byte more" makes
    // sure that a matching prefix is not enough.
    const Case cases[] = {
        {"not a form", "sn=%", AnswerCode::MalformedRequest, "not a form: bad percent escape"},
        {"no pwd", "sn=a&mobile=1&content=x", AnswerCode::MalformedRequest, "field pwd is missing"},
        {"mobile twice", Form(kSerial, digest, "1", content) + "&mobile=2",
         AnswerCode::MalformedRequest, "field mobile is given more than once"},
        {"wrong digest", Form(kSerial, fax::Md5Hex("x"), "1", content),
         AnswerCode::WrongCredentials, "wrong sn or pwd"},
        {"digest of another serial", Form("DEM-ACC-123-45670", digest, "1", content),
         AnswerCode::WrongCredentials, "wrong sn or pwd"},
        {"digest with a byte more", Form(kSerial, digest + "0", "1", content),
         AnswerCode::WrongCredentials, "wrong sn or pwd"},
        {"credentials before the rest", Form(kSerial, "", "x", "y"), AnswerCode::WrongCredentials,
         "wrong sn or pwd"},
        {"bad destination", Form(kSerial, digest, "+86 10", content), AnswerCode::BadDestination,
         "mobile is not a fax number"},
        {"no comma", Form(kSerial, digest, "1", fax::Base64Encode(document)),
         AnswerCode::BadContent, "content is not a name, a comma and Base64"},
        {"empty name", Form(kSerial, digest, "1", "," + fax::Base64Encode(document)),
         AnswerCode::BadContent, "content is not a name, a comma and Base64"},
        {"not Base64", Form(kSerial, digest, "1", "1.doc,!!!!"), AnswerCode::BadContent,
         "content after the comma is not Base64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gateway::CheckedRequest checked = gateway::CheckFaxForm(c.body, account);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().code, c.code);
        // Only the start is compared because a message may go on with details, such as the byte
        // offset of a bad escape.
        EXPECT_TRUE(checked.error().message.starts_with(c.why)) << checked.error().message;
        // The messages must not repeat the valid digest, which would work as a credential.
        EXPECT_EQ(checked.error().message.find(digest), std::string::npos);
    }
}

TEST(CheckFaxForm, EmptyDocumentAndOptionalFieldsAreFine) {
    const gateway::DemoAccount account{std::string(kSerial), fax::Secret(kPassword)};
    const std::string digest = fax::Md5Hex(std::string(kSerial) + std::string(kPassword));
    // The content decodes to "1.doc,", whose Base64 part is empty and stands for a document of
    // zero bytes. The fields are also in another order than in the other bodies here, and title,
    // stime and srcnumber are left out.
    const std::string body =
        "content=1.doc%2C&mobile=01012345678&pwd=" + digest + "&sn=" + std::string(kSerial);
    const gateway::CheckedRequest checked = gateway::CheckFaxForm(body, account);
    ASSERT_TRUE(checked) << checked.error().message;
    EXPECT_EQ(checked->document, "");
}

TEST(AnswerBody, IsWhatTheClientExtractsItsAnswerFrom) {
    const std::string ns = "http://tempuri.org/";
    // The id is wrapped in std::string because all elements of a braced list in a range-based for
    // must have the same type.
    for (const std::string& answer :
         {gateway::AnswerText(gateway::AnswerCode::WrongCredentials), std::string("123456789012"),
          gateway::AnswerText(gateway::AnswerCode::NotStored)}) {
        SCOPED_TRACE(answer);
        const std::string body = gateway::AnswerBody(ns, answer);
        EXPECT_TRUE(body.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"));
        // The client's parser reads the gateway's output, so a change on either side that breaks
        // the exchange shows up here.
        EXPECT_EQ(fax::ExtractReplyText(body, ns), answer);
    }
    EXPECT_EQ(gateway::AnswerText(gateway::AnswerCode::BodyTooLarge), "-4");
}

TEST(Amounts, ReadInHundredthsAndWrittenWithTwoDecimals) {
    struct Case {
        const char* text;
        std::optional<gateway::Cents> cents;
        const char* written;  // FormatAmount of cents
    };
    // One decimal digit counts as tenths, so "12.5" is 1250 cents. Up to 12 digits before the
    // point are accepted and 13 are refused. Signs, exponents, blanks, a third decimal and a point
    // without digits on both sides are refused rather than partly read.
    const Case cases[] = {
        {"100", 10000, "100.00"},
        {"12.5", 1250, "12.50"},
        {"0.10", 10, "0.10"},
        {"0", 0, "0.00"},
        {"999999999999.99", 99999999999999, "999999999999.99"},
        {"1234567890123", {}, ""},
        {"-1", {}, ""},
        {"1.234", {}, ""},
        {"1.", {}, ""},
        {".5", {}, ""},
        {"1e3", {}, ""},
        {" 1", {}, ""},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(gateway::ParseAmount(c.text), c.cents);
        // A refused text has no amount to write back.
        if (c.cents) {
            EXPECT_EQ(gateway::FormatAmount(*c.cents), c.written);
        }
    }
    // Integer division turns -10 / 100 into 0, which has no sign, so small negative amounts show
    // whether the minus is handled separately.
    EXPECT_EQ(gateway::FormatAmount(-10), "-0.10");
    EXPECT_EQ(gateway::FormatAmount(-1205), "-12.05");
}

TEST(AccountBook, EachFaxLowersTheBalanceAndIsReportedAfterItsPredecessors) {
    // This instant is 2026-06-16 08:00:00 UTC, so the expected texts below are in UTC.
    const auto opened = std::chrono::system_clock::time_point(std::chrono::seconds(1781596800));
    gateway::AccountBook book(15, opened);
    EXPECT_EQ(book.Opened(), "2026-06-16 08:00:00");
    book.Charge("111111111111", "0101", opened + std::chrono::seconds(61));
    book.Charge("222222222222", "0202", opened + std::chrono::hours(24));
    EXPECT_EQ(book.Balance(), 15 - 2 * gateway::kFaxPrice);  // below zero is allowed
    // Report ids start at 1 and the argument is exclusive: 0 returns everything, 1 skips the first
    // fax and 2 leaves nothing. A caller can thus pass the last id it has seen to get only newer
    // faxes.
    const auto all = book.FaxesAfter(0);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].reportId, 1);
    EXPECT_EQ(all[0].faxId, "111111111111");
    EXPECT_EQ(all[0].destination, "0101");
    EXPECT_EQ(all[0].time, "2026-06-16 08:01:01");
    EXPECT_EQ(all[1].reportId, 2);
    EXPECT_EQ(all[1].time, "2026-06-17 08:00:00");
    const auto later = book.FaxesAfter(1);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].faxId, "222222222222");
    EXPECT_TRUE(book.FaxesAfter(2).empty());
}

TEST(AccountBook, AFaxIsReportedOnlyAfterTheDelayAndFailsOnABusyNumber) {
    const auto stored = std::chrono::system_clock::time_point(std::chrono::seconds(1781596800));
    // Reports are held back for 3 seconds after each charge, and faxes to 0202 fail as busy.
    gateway::AccountBook book(100, stored, {std::chrono::seconds(3), {"0202"}});
    book.Charge("111111111111", "0101", stored);
    book.Charge("222222222222", "0202", stored + std::chrono::seconds(1));
    struct Case {
        const char* name;
        std::chrono::milliseconds after;
        std::size_t due;
    };
    // The delay runs from each fax's own time. The first is due at exactly 3000 ms, so 2999 ms is
    // still too early, and the second, stored 1000 ms later, is due at 4000 ms.
    const Case cases[] = {
        {"none yet", std::chrono::milliseconds(2999), 0},
        {"the first", std::chrono::milliseconds(3000), 1},
        {"both", std::chrono::milliseconds(4000), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(book.FaxesAfter(0, stored + c.after).size(), c.due);
    }
    const auto all = book.FaxesAfter(0, stored + std::chrono::seconds(4));
    ASSERT_EQ(all.size(), 2u);
    // A busy number does not keep a fax out of the report; the entry is listed with its flag set.
    EXPECT_FALSE(all[0].busy);
    EXPECT_TRUE(all[1].busy);
    EXPECT_EQ(all[1].destination, "0202");
}

TEST(CheckListenAddress, AllowsLoopbackLiteralsOnly) {
    struct Case {
        const char* address;
        bool allowed;
    };
    for (const Case& c :
         {Case{"127.0.0.1", true}, Case{"127.0.0.2", true}, Case{"127.255.255.254", true},
          Case{"::1", true}, Case{"0:0:0:0:0:0:0:1", true}, Case{"0.0.0.0", false},
          Case{"128.0.0.1", false}, Case{"126.255.255.255", false}, Case{"10.0.0.1", false},
          Case{"::", false}, Case{"::2", false}, Case{"::ffff:127.0.0.1", false},
          Case{"localhost", false}, Case{"127.1", false}, Case{"127.0.0.1 ", false},
          Case{"", false}}) {
        SCOPED_TRACE(c.address);
        // The result is the reason for refusing, so an empty string means that the address is
        // allowed.
        const std::string why = gateway::CheckListenAddress(c.address);
        EXPECT_EQ(why.empty(), c.allowed) << why;
    }
}

TEST(Authority, BracketsIpv6) {
    EXPECT_EQ(gateway::Authority("127.0.0.2", 8060), "127.0.0.2:8060");
    // Without brackets the colon before the port could not be told from those within the address.
    EXPECT_EQ(gateway::Authority("::1", 0), "[::1]:0");
}

TEST(LogSafe, MasksControlAndHighBytesAndCuts) {
    // Each masked byte becomes one question mark, so CR LF gives two. With line breaks gone, a
    // peer's text cannot start a log line of its own.
    EXPECT_EQ(gateway::LogSafe("/a\r\nb\x1B[31m\xE4"), "/a??b?[31m?");
    // The limit counts the kept characters and not the dots; text of exactly that length is left
    // whole.
    EXPECT_EQ(gateway::LogSafe("abcdef", 3), "abc...");
    EXPECT_EQ(gateway::LogSafe("abc", 3), "abc");
}

class OutboxTest : public ::testing::Test {
  protected:
    // This must stay declared before dir_, because members are initialised in order and dir_ is
    // built from its path.
    testsupport::TempDir temp_;
    std::filesystem::path dir_ = temp_.Path();
};

TEST_F(OutboxTest, CreatesAPrivateFolderAndStoresUnderFreshIds) {
    gateway::Outbox outbox(dir_ / "nested" / "outbox");
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / "nested" / "outbox").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the folder is open to its
    // owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700U);

    const std::string a = outbox.Store("first");
    // An empty document is stored like any other and gets its own id.
    const std::string b = outbox.Store("");
    EXPECT_NE(a, b);
    for (const std::string& id : {a, b}) {
        EXPECT_EQ(id.size(), 12U) << id;
        // No character outside the ten digits is found, so the id can serve as a file name without
        // escaping.
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
        ASSERT_EQ(::stat((outbox.Folder() / id).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600U);
    }
    std::ifstream in(outbox.Folder() / a, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first");
}

TEST_F(OutboxTest, NeverReplacesAFileAndDrawsAgainWhenAnIdIsTaken) {
    // The outbox draws its ids from this list: 111 is refused twice and 222 is free. Because at()
    // throws past the end, a fourth draw would fail the test instead of reading out of bounds.
    std::vector<std::uint64_t> draws = {111, 111, 222};
    std::size_t next = 0;
    gateway::Outbox outbox(dir_, [&] { return draws.at(next++); });
    { std::ofstream(dir_ / "111") << "kept"; }
    // 111 is taken by a file the outbox did not write, then drawn again.
    EXPECT_EQ(outbox.Store("new"), "222");
    EXPECT_EQ(next, 3U);
    std::ifstream kept(dir_ / "111");
    // The earlier content must survive, so the outbox may not open a taken name for overwriting.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

TEST_F(OutboxTest, FailsWithTheFolderNamedWhenEveryIdIsTaken) {
    // A source that always gives 5 lets the first document in and leaves the second without a free
    // id. Store has to give up after 32 tries, or this test would hang.
    gateway::Outbox outbox(dir_, [] { return std::uint64_t{5}; });
    EXPECT_EQ(outbox.Store("x"), "5");
    try {
        outbox.Store("y");
        // Reached only if Store returned. Without it a missing exception would let the test pass.
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "No free id found in the outbox \"" + dir_.string() + "\" after 32 tries.");
    }
}

TEST_F(OutboxTest, RefusesAFileWhereTheFolderShouldBe) {
    std::filesystem::create_directories(dir_);
    { std::ofstream(dir_ / "file") << "x"; }
    try {
        // The error is expected from the constructor, before any document is handed over.
        gateway::Outbox outbox(dir_ / "file");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The outbox \"" + (dir_ / "file").string() + "\" is not a folder.");
    }
}

}  // namespace
