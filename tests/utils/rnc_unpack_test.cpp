#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/byte_writer.h"
#include "utils/rnc.h"
#include "utils/rnc_internal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes a method-1 bit stream by hand: bits least significant first into
// 16-bit little-endian words, raw bytes held back while a word is open.
// Independent of the packer, so the unpacker is checked against the format
// itself.
class Rnc1Stream {
  public:
    Rnc1Stream() { bits(0, 2); }

    Rnc1Stream &bits(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) {
            word_ |= ((value >> i) & 1u) << count_;
            if (++count_ == 16) {
                flushWord();
            }
        }
        return *this;
    }

    Rnc1Stream &raw(std::string_view text) {
        for (char c : text) {
            if (count_ == 0) {
                out_.u8(static_cast<uint8_t>(c));
            } else {
                pending_.push_back(static_cast<uint8_t>(c));
            }
        }
        return *this;
    }

    // A Huffman table from its code lengths (symbols 0 .. n-1).
    Rnc1Stream &table(const std::vector<int> &lengths) {
        bits(static_cast<uint32_t>(lengths.size()), 5);
        for (int length : lengths) {
            bits(static_cast<uint32_t>(length), 4);
        }
        return *this;
    }

    // A value coded with the canonical codes of `lengths`, then its extra bits.
    Rnc1Stream &value(const std::vector<int> &lengths, uint32_t v) {
        const int symbol = v <= 1 ? static_cast<int>(v) : 32 - __builtin_clz(v);
        uint32_t code = 0;
        uint32_t found = 0;
        int foundLength = 0;
        for (int length = 1; length <= 15; ++length) {
            for (size_t s = 0; s < lengths.size(); ++s) {
                if (lengths[s] == length) {
                    if (static_cast<int>(s) == symbol) {
                        found = code;
                        foundLength = length;
                    }
                    ++code;
                }
            }
            code <<= 1;
        }
        EXPECT_GT(foundLength, 0) << "symbol " << symbol << " has no code";
        for (int i = foundLength - 1; i >= 0; --i) { // first bit of the code first
            bits((found >> i) & 1u, 1);
        }
        if (symbol >= 2) {
            bits(v - (1u << (symbol - 1)), symbol - 1);
        }
        return *this;
    }

    Bytes finish() {
        if (count_ > 0 || !pending_.empty()) {
            flushWord();
        }
        return out_.take();
    }

  private:
    void flushWord() {
        out_.u16le(static_cast<uint16_t>(word_));
        out_.bytes(pending_);
        pending_.clear();
        word_ = 0;
        count_ = 0;
    }

    cx_test::ByteWriter out_;
    Bytes pending_;
    uint32_t word_ = 0;
    int count_ = 0;
};

// Every symbol 0..15 with a 4-bit code: any value below 2^15 can be written.
const std::vector<int> kFlat(16, 4);

Bytes rncFile(const Bytes &packed, uint32_t unpackedSize, uint16_t unpackedCrc) {
    cx_test::ByteWriter w;
    w.str("RNC").u8(1).u32be(unpackedSize).u32be(static_cast<uint32_t>(packed.size()));
    w.u16be(unpackedCrc).u16be(static_cast<uint16_t>(rnc::crc(packed.data(), packed.size())));
    w.u8(0).u8(1).bytes(packed);
    return w.take();
}

uint16_t crcOf(std::string_view text) {
    return static_cast<uint16_t>(
        rnc::crc(reinterpret_cast<const unsigned char *>(text.data()), text.size()));
}

struct Unpacked {
    int code;
    std::string data;
    unsigned long length;
};

// Unpacks into a buffer of exactly the announced size, so that the sanitizer
// sees any write past it.
Unpacked unpackFile(const Bytes &file) {
    unsigned long size = 0;
    if (rnc::unpackedLength(file.data(), file.size(), size) != 0) {
        size = 0;
    }
    Bytes out(size);
    unsigned long length = 12345;
    const int code = rnc::unpack(file.data(), file.size(), out.data(), length);
    return {code, std::string(out.begin(), out.end()), length};
}

// One chunk of flat tables holding the literal "A", a match (distance, length)
// and a final empty literal run.
Bytes singleMatchFile(uint32_t distance, uint32_t length, uint32_t unpackedSize,
                      std::string_view expected) {
    Rnc1Stream s;
    s.table(kFlat).table(kFlat).table(kFlat).bits(2, 16);
    s.value(kFlat, 1).raw("A").value(kFlat, distance - 1).value(kFlat, length - 2);
    s.value(kFlat, 0);
    return rncFile(s.finish(), unpackedSize, crcOf(expected));
}

TEST(RncUnpackTest, CrcIsCrc16Arc) {
    const std::string check = "123456789";
    EXPECT_EQ(crcOf(check), 0xBB3D);
    EXPECT_EQ(rnc::crc(nullptr, 0), 0u);
}

// The CRC folds several bytes a step: every length and start, against the
// definition one bit at a time.
TEST(RncUnpackTest, CrcMatchesTheBitwiseDefinitionAtEveryLengthAndStart) {
    auto bitwise = [](const uint8_t *data, size_t length) {
        unsigned value = 0;
        for (size_t i = 0; i < length; ++i) {
            value ^= data[i];
            for (int bit = 0; bit < 8; ++bit) {
                value = (value & 1u) ? (value >> 1) ^ 0xA001u : value >> 1;
            }
        }
        return value;
    };
    std::mt19937 rng(5);
    Bytes data(300);
    for (auto &b : data) {
        b = static_cast<uint8_t>(rng());
    }
    for (size_t start = 0; start < 9; ++start) {
        for (size_t length = 0; start + length <= data.size(); length += (length < 40 ? 1 : 37)) {
            ASSERT_EQ(rnc::crc(data.data() + start, length), bitwise(data.data() + start, length))
                << "start " << start << ", length " << length;
        }
    }
}

TEST(RncUnpackTest, ErrorStringsCoverEveryCode) {
    EXPECT_STREQ(rnc::errorString(rnc::kNoError), "No error");
    EXPECT_STREQ(rnc::errorString(1), "No error");
    EXPECT_STREQ(rnc::errorString(-1), "File is not RNC-1 format");
    EXPECT_STREQ(rnc::errorString(-2), "Huffman decode error");
    EXPECT_STREQ(rnc::errorString(-3), "File size mismatch");
    EXPECT_STREQ(rnc::errorString(-4), "CRC error in packed data");
    EXPECT_STREQ(rnc::errorString(rnc::kUnpackedCrcError), "CRC error in unpacked data");
    EXPECT_STREQ(rnc::errorString(-6), "Unknown error");
}

TEST(RncUnpackTest, OnlyMethodOneCountsAsPacked) {
    Bytes file = singleMatchFile(1, 10, 11, std::string(11, 'A'));
    unsigned long length = 7;
    EXPECT_TRUE(rnc::isRncCompressed(file.data()));
    EXPECT_EQ(rnc::unpackedLength(file.data(), length), 0);
    EXPECT_EQ(length, 11u);

    file[3] = 2;
    length = 7;
    EXPECT_FALSE(rnc::isRncCompressed(file.data()));
    EXPECT_EQ(rnc::unpackedLength(file.data(), length), -1);
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(unpackFile(file).code, rnc::kNotRncFormat);

    // Too short to hold a signature or a header.
    EXPECT_FALSE(rnc::isRncCompressed(file.data(), 3));
    file[3] = 1;
    EXPECT_EQ(rnc::unpackedLength(file.data(), 17, length), -1);
    EXPECT_EQ(rnc::unpack(file.data(), 3, nullptr, length), rnc::kNotRncFormat);
    EXPECT_EQ(rnc::unpack(file.data(), 17, nullptr, length), rnc::kFileSizeMismatch);
    EXPECT_EQ(length, 7u);
}

TEST(RncUnpackTest, MatchOfDistanceOneRepeatsTheLastByte) {
    const Unpacked result = unpackFile(singleMatchFile(1, 10, 11, std::string(11, 'A')));
    EXPECT_EQ(result.code, rnc::kNoError);
    EXPECT_EQ(result.data, std::string(11, 'A'));
    EXPECT_EQ(result.length, 11u);
}

TEST(RncUnpackTest, DecodesCanonicalCodesOfMixedLengths) {
    // Literal table: symbol 0 "0", symbol 1 "10", symbol 3 "11"; the run of 5
    // uses symbol 3 with two extra bits. Distances use a one-symbol table.
    const std::vector<int> lit = {1, 2, 0, 2};
    const std::vector<int> dist = {1};
    const std::vector<int> len = {0, 0, 1};
    Rnc1Stream s;
    s.table(lit).table(dist).table(len).bits(3, 16);
    s.value(lit, 5).raw("hello").value(dist, 0).value(len, 3); // "o" repeated 5 times
    s.value(lit, 1).raw("!").value(dist, 0).value(len, 2);     // "!" 4 more times
    s.value(lit, 0);
    const std::string expected = "hello"
                                 "ooooo"
                                 "!"
                                 "!!!!";
    const Unpacked result = unpackFile(rncFile(s.finish(), 15, crcOf(expected)));
    EXPECT_EQ(result.code, rnc::kNoError);
    EXPECT_EQ(result.data, expected);
}

// Codes of 7 to 15 bits in one table: the short ones are looked up at once,
// the long ones searched; both must give the value the stream wrote.
TEST(RncUnpackTest, DecodesCodesOfEveryLength) {
    // Symbol s has the code length 16 - s, symbol 0 as long as symbol 1:
    // small values get the longest codes.
    std::vector<int> lit(16);
    for (int s = 0; s < 16; ++s) {
        lit[s] = s == 0 ? 15 : 16 - s;
    }
    const std::vector<uint32_t> runs = {1, 0, 3, 5, 9, 17, 33, 70, 130, 300};
    Rnc1Stream s;
    s.table(lit).table(kFlat).table(kFlat).bits(static_cast<uint32_t>(runs.size()), 16);
    std::string expected;
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string text(runs[i], static_cast<char>('a' + i));
        s.value(lit, runs[i]).raw(text);
        expected += text;
        if (i + 1 < runs.size()) {
            s.value(kFlat, 0).value(kFlat, 0); // distance 1, length 2
            expected += std::string(2, expected.back());
        }
    }
    const Unpacked result =
        unpackFile(rncFile(s.finish(), static_cast<uint32_t>(expected.size()), crcOf(expected)));
    EXPECT_EQ(result.code, rnc::kNoError);
    EXPECT_EQ(result.data, expected);
}

// A match longer than its distance repeats the last `distance` bytes, however
// the copy is cut into pieces.
TEST(RncUnpackTest, OverlappingMatchesRepeatTheirSource) {
    const std::string lead = "0123456789abcdefghijklmnopqrstuv";
    for (uint32_t distance : {2u, 3u, 7u, 15u, 16u, 17u, 31u}) {
        for (uint32_t length : {2u, 5u, 33u, 100u, 1000u}) {
            SCOPED_TRACE(std::to_string(distance) + " back, " + std::to_string(length) + " long");
            Rnc1Stream s;
            s.table(kFlat).table(kFlat).table(kFlat).bits(2, 16);
            s.value(kFlat, static_cast<uint32_t>(lead.size())).raw(lead);
            s.value(kFlat, distance - 1).value(kFlat, length - 2).value(kFlat, 0);
            std::string expected = lead;
            for (uint32_t i = 0; i < length; ++i) {
                expected.push_back(expected[expected.size() - distance]);
            }
            const Unpacked result = unpackFile(
                rncFile(s.finish(), static_cast<uint32_t>(expected.size()), crcOf(expected)));
            EXPECT_EQ(result.code, rnc::kNoError);
            EXPECT_EQ(result.data, expected);
        }
    }
}

TEST(RncUnpackTest, EmptyTableKeepsThePreviousChunksTable) {
    Rnc1Stream s;
    s.table(kFlat).table(kFlat).table(kFlat).bits(1, 16).value(kFlat, 2).raw("AB");
    s.table({}).table({}).table({}).bits(1, 16).value(kFlat, 1).raw("C");
    const Unpacked result = unpackFile(rncFile(s.finish(), 3, crcOf("ABC")));
    EXPECT_EQ(result.code, rnc::kNoError);
    EXPECT_EQ(result.data, "ABC");
}

TEST(RncUnpackTest, UnpackedSizeZeroReadsNoChunk) {
    const Bytes nothing;
    EXPECT_EQ(unpackFile(rncFile(nothing, 0, 0)).code, rnc::kNoError);
    EXPECT_EQ(unpackFile(rncFile(nothing, 0, 0x1234)).code, rnc::kUnpackedCrcError);
}

// Damaged and hostile files: each gives its failure code, leaves `length`
// alone and stays inside both buffers (the sanitizer build checks the latter).
TEST(RncUnpackTest, RejectsDamagedFiles) {
    struct Case {
        const char *name;
        Bytes file;
        int code;
    };
    std::vector<Case> cases;
    const std::string elevenA(11, 'A');

    Bytes badPackedCrc = singleMatchFile(1, 10, 11, elevenA);
    badPackedCrc[15] ^= 0xFF;
    cases.push_back({"packed CRC differs", badPackedCrc, rnc::kPackedCrcError});
    cases.push_back(
        {"unpacked CRC differs", singleMatchFile(1, 10, 11, "wrong"), rnc::kUnpackedCrcError});

    Bytes truncated = singleMatchFile(1, 10, 11, elevenA);
    truncated.pop_back();
    cases.push_back({"packed size past the buffer", truncated, rnc::kFileSizeMismatch});

    cases.push_back({"match before the output start", singleMatchFile(2, 10, 11, elevenA),
                     rnc::kFileSizeMismatch});
    cases.push_back(
        {"match past the output end", singleMatchFile(1, 10, 6, "AAAAAA"), rnc::kFileSizeMismatch});
    {
        Rnc1Stream s;
        s.table(kFlat).table(kFlat).table(kFlat).bits(1, 16).value(kFlat, 5).raw("ABCDE");
        cases.push_back({"literal run past the output end", rncFile(s.finish(), 3, crcOf("ABC")),
                         rnc::kFileSizeMismatch});
    }
    {
        Rnc1Stream s;
        s.table(kFlat).table(kFlat).table(kFlat).bits(1, 16).value(kFlat, 9).raw("ABC");
        cases.push_back({"literal run past the packed data",
                         rncFile(s.finish(), 9, crcOf("ABCDEFGHI")), rnc::kFileSizeMismatch});
    }
    {
        Rnc1Stream s;
        s.table({1, 1, 1}).table(kFlat).table(kFlat).bits(1, 16).value(kFlat, 0);
        cases.push_back(
            {"over-full code lengths", rncFile(s.finish(), 1, 0), rnc::kHuffmanDecodeError});
    }
    {
        // The only literal code is "0"; the stream offers "1".
        Rnc1Stream s;
        s.table({1}).table(kFlat).table(kFlat).bits(1, 16).bits(1, 1);
        cases.push_back({"no code matches", rncFile(s.finish(), 1, 0), rnc::kHuffmanDecodeError});
    }
    {
        Rnc1Stream s;
        s.table({0, 0}).table(kFlat).table(kFlat).bits(1, 16);
        cases.push_back(
            {"empty literal table", rncFile(s.finish(), 1, 0), rnc::kHuffmanDecodeError});
    }
    {
        Rnc1Stream s;
        s.table(kFlat).table(kFlat).table(kFlat).bits(0, 16).value(kFlat, 1).raw("A");
        cases.push_back(
            {"chunk of zero pieces", rncFile(s.finish(), 1, crcOf("A")), rnc::kFileSizeMismatch});
    }
    {
        Rnc1Stream s;
        s.table(kFlat).table(kFlat).table(kFlat).bits(1, 16).value(kFlat, 2).raw("AB");
        cases.push_back({"stream ends short of the unpacked size",
                         rncFile(s.finish(), 4, crcOf("ABCD")), rnc::kFileSizeMismatch});
    }

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Unpacked result = unpackFile(c.file);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.length, 12345u);
    }
}

// Random and damaged packed files through the unpacker: no crash, no access
// outside the buffers, and a code of the table. Half of the damaged files get
// their packed CRC repaired so that the decoder itself sees the damage.
TEST(RncUnpackTest, SurvivesRandomAndMutatedFiles) {
    std::mt19937 rng(20240611u);
    auto byte = [&rng] { return static_cast<uint8_t>(rng() & 0xFF); };

    std::vector<Bytes> seeds;
    for (int i = 0; i < 6; ++i) {
        Bytes data(200 + rng() % 3000);
        for (size_t k = 0; k < data.size(); ++k) {
            // Text-like with runs and repeats, so that every code path is packed.
            data[k] = (k % 97 < 20) ? 'x' : static_cast<uint8_t>("abcde fgh\n"[rng() % 10]);
        }
        Bytes packed;
        ASSERT_EQ(rnc::pack(data.data(), data.size(), packed, 1), rnc::kNoError);
        seeds.push_back(std::move(packed));
    }

    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes file;
        if (round % 10 == 0) {
            // Random bytes behind a valid header.
            Bytes body(rng() % 256);
            for (auto &b : body) {
                b = byte();
            }
            file = rncFile(body, rng() % 4096, static_cast<uint16_t>(rng()));
        } else {
            file = seeds[rng() % seeds.size()];
            const int flips = 1 + static_cast<int>(rng() % 4);
            for (int f = 0; f < flips; ++f) {
                const size_t at = rnc::kHeaderSize + rng() % (file.size() - rnc::kHeaderSize);
                file[at] = byte();
            }
            if (rng() % 8 == 0) {
                file.resize(rnc::kHeaderSize + rng() % (file.size() - rnc::kHeaderSize));
            }
            if (rng() % 10 == 0) {
                // The header past the unpacked size: packed size, CRCs, leeway, chunks.
                file[8 + rng() % 10] = byte();
            }
            if (rng() % 2 == 0) {
                const uint16_t fixed = static_cast<uint16_t>(
                    rnc::crc(file.data() + rnc::kHeaderSize, file.size() - rnc::kHeaderSize));
                file[14] = static_cast<uint8_t>(fixed >> 8);
                file[15] = static_cast<uint8_t>(fixed);
            }
        }
        const Unpacked result = unpackFile(file);
        ASSERT_LE(result.code, 0);
        ASSERT_GE(result.code, rnc::kUnpackedCrcError);
        decoded += result.code != rnc::kPackedCrcError ? 1 : 0;
    }
    // Most damaged files must have reached the decoder, not stopped at the CRC.
    EXPECT_GT(decoded, 1000);
}

TEST(RncUnpackTest, MirrorReversesTheLowBitsAndKeepsTheRest) {
    EXPECT_EQ(RNC_INTERNAL::mirror(0b0001, 4), 0b1000u);
    EXPECT_EQ(RNC_INTERNAL::mirror(0b110, 3), 0b011u);
    EXPECT_EQ(RNC_INTERNAL::mirror(0x101, 1), 0x101u);
    EXPECT_EQ(RNC_INTERNAL::mirror(0x1F1, 4), 0x1F8u);
}

} // namespace
