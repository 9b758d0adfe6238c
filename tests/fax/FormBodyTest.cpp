#include "fax/FormBody.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fax/FieldCoding.h"

namespace {

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

// Reads a body through its reader with a fixed chunk size.
std::string ReadInChunks(const fax::FormBody& body, std::size_t chunk) {
    fax::FormBody::Reader reader(body);
    std::string out;
    std::string buffer(chunk, '\0');
    while (const std::size_t got = reader.Read(buffer.data(), buffer.size())) {
        EXPECT_LE(got, chunk);
        out.append(buffer.data(), got);
    }
    return out;
}

TEST(FormBody, StreamsTheSameBytesAsEncodingWholeForEverySizeAndChunk) {
    for (const std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 47u, 48u, 1000u, 200001u}) {
        const std::string document = RandomBytes(size, static_cast<unsigned>(size));
        const std::string expected = "a=x%2Cy&content=1%2Edoc%2C" +
                                     fax::EncodeFormField(fax::Base64Encode(document)) + "&z=";
        fax::FormBody body;
        body.Raw("a=")
            .Encoded("x,y")
            .Raw("&content=")
            .Encoded("1.doc,")
            .EncodedBase64(document)
            .Raw("&z=");
        SCOPED_TRACE(size);
        EXPECT_EQ(body.Size(), expected.size());
        EXPECT_EQ(fax::EncodedBase64Length(document),
                  fax::EncodeFormField(fax::Base64Encode(document)).size());
        for (const std::size_t chunk : {1u, 2u, 11u, 16u, 4096u, 1u << 19}) {
            SCOPED_TRACE(chunk);
            EXPECT_EQ(ReadInChunks(body, chunk), expected);
        }
        EXPECT_EQ(body.ToString(), expected);
    }
}

TEST(EncodedBase64Length, CountsEveryEscapeWhenAllSomeOrNoSextetsNeedOne) {
    // 0xFF gives only "/" (every sextet 63), 0xFB 0xEF 0xBE only "+" (62),
    // 0x00 none: the extremes of the counts, around their tails, and past the
    // 255 steps of 24 bytes after which the vector count empties its byte
    // counters.
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size < 80; ++size) {
        sizes.push_back(size);
    }
    for (const std::size_t size : {6119u, 6120u, 6148u, 20000u}) {
        sizes.push_back(size);
    }
    const std::string random = RandomBytes(20000, 3);
    for (const std::string& unit :
         {std::string("\xFF"), std::string("\xFB\xEF\xBE"), std::string(1, '\0'), random}) {
        for (const std::size_t size : sizes) {
            std::string document;
            while (document.size() < size) {
                document += unit;
            }
            document.resize(size);
            SCOPED_TRACE(size);
            const std::size_t expected = fax::EncodeFormField(fax::Base64Encode(document)).size();
            EXPECT_EQ(fax::EncodedBase64Length(document), expected);
            EXPECT_EQ(fax::EncodedBase64LengthPortable(document), expected);
        }
    }
}

TEST(EscapeBase64, BothVersionsMatchEncodeFormFieldAtEveryLengthAndEscapePattern) {
    // Random text, and texts of nothing but escapes or none, at every length
    // around the sixteen-character steps and the fill at the end.
    const std::string random = fax::Base64Encode(RandomBytes(300, 7));
    const std::string allEscapes = fax::Base64Encode(std::string(300, '\xFF'));  // "////..."
    const std::string noEscapes = fax::Base64Encode(std::string(300, '\0'));     // "AAAA..."
    for (const std::string* text : {&random, &allEscapes, &noEscapes}) {
        for (std::size_t bytes = 0; bytes <= 120; ++bytes) {
            // The Base64 of `bytes` bytes: a prefix of the text with its fill.
            std::string base64 = text->substr(0, fax::Base64Length(bytes));
            if (bytes % 3 != 0) {
                base64.replace(base64.size() - (3 - bytes % 3), 3 - bytes % 3, 3 - bytes % 3, '=');
            }
            const std::string expected = fax::EncodeFormField(base64);
            SCOPED_TRACE(base64);
            for (const auto escape : {&fax::EscapeBase64, &fax::EscapeBase64Portable}) {
                std::string out(3 * base64.size() + 8, '\0');
                out.resize(escape(base64, out.data()));
                EXPECT_EQ(out, expected);
            }
        }
    }
}

TEST(EncodedBase64Counter, CountsTheSameAsTheWholeForEverySplit) {
    // Pieces of every size around a group of three, so that groups are split
    // at each of their bytes, also over several pieces; bytes of all escapes,
    // none and random ones.
    const std::string random = RandomBytes(3001, 5);
    for (const std::string& document :
         {random, std::string(3001, '\xFF'), std::string(3001, '\0'), random.substr(0, 2)}) {
        for (const std::size_t piece : {1u, 2u, 3u, 4u, 5u, 7u, 24u, 1000u, 4096u}) {
            fax::EncodedBase64Counter counter;
            for (std::size_t at = 0; at < document.size(); at += piece) {
                counter.Add(std::string_view(document).substr(at, piece));
            }
            SCOPED_TRACE(piece);
            EXPECT_EQ(counter.Length(), fax::EncodeFormField(fax::Base64Encode(document)).size());
        }
    }
    EXPECT_EQ(fax::EncodedBase64Counter().Length(), 0u);
}

// Reads a body through an AheadReader with a fixed chunk size.
std::string ReadAheadInChunks(const fax::FormBody& body, bool ahead, std::size_t chunk) {
    fax::FormBody::AheadReader reader(body, ahead);
    EXPECT_EQ(reader.Ahead(), ahead);
    std::string out;
    std::string buffer(chunk, '\0');
    while (const std::size_t got = reader.Read(buffer.data(), buffer.size())) {
        EXPECT_LE(got, chunk);
        out.append(buffer.data(), got);
    }
    EXPECT_EQ(reader.Read(buffer.data(), buffer.size()), 0u);  // stays at the end
    return out;
}

TEST(FormBodyAheadReader, HandsOutTheSameBytesAsTheReaderWithOrWithoutItsThread) {
    // Several slots' worth, escape-heavy (0xFB 0xEF 0xBE is "++++") so that
    // the escaped text, not the input, fills the slots; slot and group
    // boundaries fall inside escapes and Base64 groups; the reads are smaller
    // than, equal to and larger than a slot.
    const std::size_t slot = fax::FormBody::AheadReader::kSlotBytes;
    std::string heavy;
    while (heavy.size() < 2 * slot + 1) {
        heavy += "\xFB\xEF\xBE";
    }
    heavy.resize(2 * slot + 1);
    const std::string random = RandomBytes(2 * slot + 2, 9);
    for (const std::string& document : {heavy, random}) {
        fax::FormBody body;
        body.Raw("sn=A&pwd=0123456789ABCDEF&content=")
            .Encoded("1.doc,")
            .EncodedBase64(document)
            .Raw("&title=");
        const std::string expected = body.ToString();
        ASSERT_EQ(expected.size(), body.Size());
        for (const bool ahead : {true, false}) {
            for (const std::size_t chunk : {std::size_t{1000}, slot, slot + 13, 3 * slot}) {
                SCOPED_TRACE(testing::Message() << "ahead " << ahead << ", chunk " << chunk);
                EXPECT_EQ(ReadAheadInChunks(body, ahead, chunk), expected);
            }
        }
    }
}

TEST(FormBodyAheadReader, StopsCleanlyWhenTheSendEndsEarlyAndKeepsSmallBodiesOnOneThread) {
    const std::string document = RandomBytes(8 * fax::FormBody::AheadReader::kSlotBytes, 4);
    fax::FormBody body;
    body.EncodedBase64(document);
    {
        // A send given up after its first bytes, with the encoder waiting on a
        // full ring: the reader must end without the rest being read.
        fax::FormBody::AheadReader reader(body, true);
        std::string buffer(100, '\0');
        ASSERT_EQ(reader.Read(buffer.data(), buffer.size()), buffer.size());
        EXPECT_EQ(buffer, body.ToString().substr(0, buffer.size()));
    }
    fax::FormBody small;
    small.EncodedBase64("1 KiB or so");
    EXPECT_FALSE(fax::FormBody::AheadReader(small).Ahead());
}

TEST(FormBody, EmptyBodyReadsNothing) {
    const fax::FormBody body;
    EXPECT_EQ(body.Size(), 0u);
    EXPECT_EQ(ReadInChunks(body, 64), "");
    EXPECT_EQ(ReadAheadInChunks(body, true, 64), "");
}

}  // namespace
