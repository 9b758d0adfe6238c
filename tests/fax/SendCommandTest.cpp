/*
 * Follows a document from the file on disk to the form body on the wire, and checks the messages
 * given when it cannot be opened. Reading can pass the pieces to a watcher and can count the
 * length of the escaped Base64 on the way; the content built from that read must equal the content
 * built in one go. The last stage posts to a loopback server and decodes what arrived with small
 * decoders written here, so the encoder is not checked against itself. The file tests share a
 * temporary folder, and one of them changes the working directory of the whole process for a
 * moment.
 */
#include "HttpMessage.h"
#include "fax/SendCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "DocumentProblem.h"
#include "LoopbackServer.h"
#include "TempDir.h"
#include "fax/FieldCoding.h"
#include "fax/ReplyText.h"
#include "fax/SendFax.h"

namespace {

using namespace std::chrono_literals;
using fax::AnswerBody;
using testsupport::LoopbackServer;

// The rule compares byte values: a stop is added when the last byte is greater than '.', which is
// 0x2E. So '/' (0x2F) gets one, while '-' (0x2D), ',' and ')' do not.
TEST(AddFullStop, AppendsUnlessTheLastByteIsAFullStopOrBefore) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The last case ends in byte 0x87, which must be compared as unsigned. As a signed char it
    // would be negative, sort before '.' and get no stop. Empty text has no last byte and stays
    // empty.
    for (const Case& c : {Case{"Stream read error", "Stream read error."}, Case{"ends.", "ends."},
                          Case{"ends ", "ends "}, Case{"a,", "a,"}, Case{"(x)", "(x)"},
                          Case{"a-", "a-"}, Case{"a/", "a/."}, Case{"9", "9."}, Case{"", ""},
                          Case{"\xE6\x96\x87", "\xE6\x96\x87."}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(fax::AddFullStop(c.in), c.out);
    }
}

class Documents : public ::testing::Test {
  protected:
    testsupport::TempDir temp_;
    // This refers to the path held by temp_, so it has to be declared after it: members are
    // initialised in the order of declaration.
    const std::filesystem::path& dir_ = temp_.Path();

    std::string Write(const std::string& name, const std::string& bytes) {
        const auto file = dir_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }
    // A successful read gives "no error" instead of an empty string, so a test that expected a
    // failure shows plainly what happened.
    static std::string ErrorOf(const std::string& path) {
        const fax::DocumentRead read = fax::ReadDocument(path);
        return read ? "no error" : read.error().text;
    }
};

TEST_F(Documents, ReadsWholeFilesIncludingEmptyAndReadOnlyOnes) {
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // It is 8 bytes of header text plus four more: 0, 0xFF, CR and LF.
    const std::string bytes("%PDF-1.4\0\xFF\r\n", 12);
    EXPECT_EQ(fax::ReadDocument(Write("a.pdf", bytes))->View(), bytes);
    EXPECT_EQ(fax::ReadDocument(Write("empty.doc", ""))->View(), "");
    const std::string readOnly = Write("ro.doc", "read only");
    ::chmod(readOnly.c_str(), 0444);
    EXPECT_EQ(fax::ReadDocument(readOnly)->View(), "read only");
}

TEST_F(Documents, CountsTheEscapesOfTheBase64InTheReadPassOverSeveralPieces) {
    // More than three read pieces and not a whole number of Base64 groups;
    // a stretch of 0xFF (all "/") among random bytes. The larger file's
    // pieces are seen beside the read, all of them before it returns.
    for (const std::size_t size : {std::size_t{3 * 256 * 1024 + 2}, std::size_t{5 << 20} + 3}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\xFF');
        for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
            // These values run from 0 to 250, so the first half has no 0xFF. In the second half
            // every three bytes become "////", which grows from 4 to 12 characters once each "/"
            // is sent as "%2F".
            bytes[i] = static_cast<char>(i * 7919 % 251);
        }
        const std::string path = Write("large.doc", bytes);
        std::string seen;
        const fax::DocumentRead read =
            fax::ReadDocument(path, fax::kDefaultMaxDocumentBytes, &fax::ReadFromFile,
                              [&seen](std::string_view chunk) { seen.append(chunk); });
        ASSERT_TRUE(read);
        EXPECT_EQ(read->View(), bytes);
        EXPECT_EQ(seen.size(), bytes.size());
        EXPECT_EQ(seen, bytes);
        const auto countedRead = fax::ReadCountedDocument(path, fax::kDefaultMaxDocumentBytes);
        ASSERT_TRUE(countedRead);
        const fax::CountedDocument& counted = *countedRead;
        EXPECT_EQ(counted.bytes.View(), bytes);
        // The length counted during the read is held against a full encoding made afterwards. Each
        // escaped character adds two to the Base64 length, so a missed or doubled escape at the
        // edge of a piece would change the total.
        EXPECT_EQ(counted.encodedLength, fax::EncodeFormField(fax::Base64Encode(bytes)).size());
        EXPECT_EQ(fax::DocumentContent(counted).Whole(), fax::FaxContent(bytes));
    }
    // A file that says it is empty is read to its end, and seen all the same.
    std::string seen;
    const fax::DocumentRead status =
        fax::ReadDocument("/proc/self/status", fax::kDefaultMaxDocumentBytes, &fax::ReadFromFile,
                          [&seen](std::string_view chunk) { seen.append(chunk); });
    ASSERT_TRUE(status);
    EXPECT_FALSE(seen.empty());
    // The text of this file can change between two reads, so the pieces are compared with the
    // result of the same read and not with a second one.
    EXPECT_EQ(seen, status->View());
}

TEST_F(Documents, WhatTheWatcherOfALargeFileThrowsEndsTheReadAsItWouldInline) {
    const std::string path = Write("large.doc", std::string(5 << 20, 'x'));
    int pieces = 0;
    EXPECT_THROW(fax::ReadDocument(path, fax::kDefaultMaxDocumentBytes, &fax::ReadFromFile,
                                   [&pieces](std::string_view) {
                                       // The throw comes at the third piece, with plenty of the 5
                                       // MiB still to go. The counter would pass 3 if later pieces
                                       // were still handed over after the exception.
                                       if (++pieces == 3) {
                                           throw std::runtime_error("refused");
                                       }
                                   }),
                 std::runtime_error);
    EXPECT_EQ(pieces, 3);  // nothing is seen after the throw
}

TEST_F(Documents, OpenErrorsCarryTheAbsolutePathAndTheSystemsWords) {
    const std::string missing = (dir_ / "missing.doc").string();
    ::mkfifo((dir_ / "pipe").c_str(), 0600);
    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    // An empty path is shown empty, not replaced by the working directory, and a trailing space is
    // kept as part of the name. The FIFO and the device have to be turned down by their type:
    // opening a FIFO for reading normally waits for a writer, and /dev/zero has no end.
    const Case cases[] = {
        {"missing", missing, "Cannot open file \"" + missing + "\". No such file or directory"},
        {"empty path", "", "Cannot open file \"\". No such file or directory"},
        {"directory", dir_.string(), "Cannot open file \"" + dir_.string() + "\". Is a directory"},
        {"FIFO", (dir_ / "pipe").string(),
         "Cannot open file \"" + (dir_ / "pipe").string() + "\". Not a regular file"},
        {"device", "/dev/zero", "Cannot open file \"/dev/zero\". Not a regular file"},
        {"path with trailing space", missing + " ",
         "Cannot open file \"" + missing + " \". No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOCUMENT_PROBLEM(fax::ReadDocument(c.path), CannotOpen, c.message);
    }
}

// The path is made absolute but ".." is not folded: with "x" missing,
// "x/../ro.doc" cannot be opened even though "ro.doc" exists.
TEST_F(Documents, RelativePathIsShownAbsoluteAsTyped) {
    Write("ro.doc", "here");
    // The working directory belongs to the whole process. It is saved here and put back before the
    // checks, so the tests that follow do not run inside a folder that is about to be removed.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    const std::string missingFolder = ErrorOf("x/../ro.doc");
    const std::string missingFile = ErrorOf("nope.doc");
    std::filesystem::current_path(cwd);
    // Joining paths with "/" leaves ".." in place, so the expected text keeps it too. Had the path
    // been folded, ro.doc would have opened and ErrorOf would have returned "no error".
    EXPECT_EQ(missingFolder, "Cannot open file \"" + (dir_ / "x/../ro.doc").string() +
                                 "\". No such file or directory");
    EXPECT_EQ(missingFile, "Cannot open file \"" + (dir_ / "nope.doc").string() +
                               "\". No such file or directory");
}

TEST(FaxContent, PrefixesTheNameAndComma) {
    // An empty document still gives the name and comma, with no Base64 after them.
    EXPECT_EQ(fax::FaxContent(""), "1.doc,");
    EXPECT_EQ(fax::FaxContent("abc"), "1.doc,YWJj");
}

// A form value as our encoder sends it: letters, digits and "%XX" escapes.
std::string FormDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two more characters after the "%"; one too close to the end is copied as
        // it is. For "%2B" the digits read as 43, which is '+', and the index skips both of them.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Plain Base64 with "=" fill; a byte outside the alphabet ends the decoding.
std::string Base64Decoded(std::string_view text) {
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string_view::npos) {
            break;
        }
        // Each character adds six bits, and a byte is taken as soon as eight are waiting. For
        // "YWJj", 'Y' is 24 and 'W' is 22, making 1558 in 12 bits; shifting right by the 4 left
        // over gives 97, 'a'. Older bits may fall off the top of the unsigned value without harm,
        // because they have already been used.
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFFU);
        }
    }
    return out;
}

// The send command's own call: SendFax with the document's content streamed
// puts the whole document on the wire, between the other fields.
TEST(SendCommand, SendFaxStreamsTheWholeDocumentBetweenTheOtherFields) {
    fax::ServiceSettings settings;
    settings.AccountSerial = "SDK-BBX-010-18057";
    settings.AccountPassword = "pass word";
    settings.ServiceNamespace = "http://tempuri.org/";
    settings.FaxDestination = "01012345678";
    // Md5Hex("SDK-BBX-010-18057" "pass word"), worked out with md5sum.
    const std::string kDigest = "8273C5B654D33E19303179E78228EE32";
    EXPECT_EQ(fax::PasswordDigest(settings), kDigest);

    std::string document(300000, '\0');
    for (std::size_t i = 0; i < document.size(); ++i) {
        document[i] = static_cast<char>(i * 7919 % 251);
    }
    // SendFax is given no endpoint in this test, so the server has to listen on the gateway's own
    // port. Its address is known only once it is running, which is why ServiceHost is set
    // afterwards.
    const auto server = LoopbackServer::AtGatewayPort(LoopbackServer::Answer(
        LoopbackServer::Response(200, "OK", AnswerBody(settings.ServiceNamespace, "42"))));
    settings.ServiceHost = server->Address();

    const fax::Secret digest = fax::PasswordDigest(settings);
    // The digest goes in place of the password, so the password itself is not part of the call's
    // arguments. The last two empty arguments appear on the wire as "stime=" and "srcnumber=" with
    // no value.
    EXPECT_EQ(fax::SendFax(settings, settings.AccountSerial.Reveal(), digest.Reveal(),
                           settings.FaxDestination, fax::DocumentContent(document), fax::kFaxTitle,
                           "", ""),
              "42");
    EXPECT_EQ(fax::DocumentContent(document).Whole(), fax::FaxContent(document));

    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string body = testsupport::BodyOf(requests[0]);
    const std::string head =
        "sn=SDK-BBX-010-18057&pwd=" + kDigest + "&mobile=01012345678&content=1%2Edoc%2C";
    // Punctuation such as '_' is escaped as well, and each byte of the title outside ASCII becomes
    // its own "%XX".
    const std::string tail = "&title=sample%5F%B4%AB%D5%E6demo&stime=&srcnumber=";
    // These are ASSERTs because the next step cuts the content out by subtracting both lengths; on
    // a shorter body the subtraction would wrap round.
    ASSERT_THAT(body, ::testing::StartsWith(head));
    ASSERT_THAT(body, ::testing::EndsWith(tail));
    const std::string content = body.substr(head.size(), body.size() - head.size() - tail.size());
    // A bare '+' would be read as a space by a form decoder, so the Base64 signs may appear only
    // as escapes.
    EXPECT_EQ(content.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%"),
              std::string::npos);
    const std::string base64 = FormDecoded(content);
    // 300000 bytes make exactly 100000 groups of three, so 400000 characters are expected and no
    // fill.
    EXPECT_EQ(base64.size(), (document.size() + 2) / 3 * 4);
    EXPECT_TRUE(Base64Decoded(base64) == document) << "the document on the wire differs";
}

TEST(GatewayEndpoint, IsTheSettingsHostOnPort8060WithSixtySecondTimeOuts) {
    fax::ServiceSettings settings;
    settings.ServiceHost = "gateway.example.com";
    // Only the host comes from the settings; the port and both time-outs are fixed. No connection
    // is made, so the host need not exist.
    const fax::Endpoint endpoint = fax::GatewayEndpoint(settings);
    EXPECT_EQ(endpoint.host, "gateway.example.com");
    EXPECT_EQ(endpoint.port, 8060);
    EXPECT_EQ(endpoint.connectTimeout, 60000ms);
    EXPECT_EQ(endpoint.replyTimeout, 60000ms);
}

}  // namespace
