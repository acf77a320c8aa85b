/*
 * Tests the RNC packer for both methods: headers, round trips, chunk counts and compression. It
 * also tests internal pieces: the match finder's tokens, the Huffman tables, and the method 2
 * literal and end codes. Method 1 output is checked with the library's unpacker, and method 2
 * output with Method2Reader, a bit reader here that also records each code it meets. Inputs come
 * from seeded generators, so every run packs the same bytes, and small hand-made inputs with
 * planted strings pin exact matches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "utils/rnc.h"
#include "utils/rnc_internal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Header fields are big-endian; these read them at byte offset at.
uint32_t be32(const Bytes &b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

uint16_t be16(const Bytes &b, size_t at) {
    return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}

Bytes textBytes(size_t size) {
    static const char *const kWords[] = {"agent ",         "mission ", "the ",  "corporation ",
                                         "persuadertron ", "police ",  "city ", "\n"};
    // The seed is fixed, so the same size always gives the same text.
    std::mt19937 rng(7);
    Bytes out;
    while (out.size() < size) {
        const char *word = kWords[rng() % 8];
        out.insert(out.end(), word, word + std::strlen(word));
    }
    out.resize(size);
    return out;
}

Bytes randomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto &b : out) {
        // Only the low byte of each draw is kept.
        b = static_cast<uint8_t>(rng());
    }
    return out;
}

// About a mebibyte of what the data set holds: text, long runs, random noise,
// little-endian tables and short repeats far apart.
Bytes mixedBytes(size_t size) {
    std::mt19937 rng(99);
    Bytes out;
    while (out.size() < size) {
        switch (rng() % 5) {
        case 0: {
            Bytes t = textBytes(500 + rng() % 4000);
            out.insert(out.end(), t.begin(), t.end());
            break;
        }
        case 1:
            // A run of one value, 10 to 9009 bytes long.
            out.insert(out.end(), 10 + rng() % 9000, static_cast<uint8_t>(rng()));
            break;
        case 2: {
            Bytes r = randomBytes(100 + rng() % 3000, rng());
            out.insert(out.end(), r.begin(), r.end());
            break;
        }
        case 3:
            for (uint32_t i = 0, n = 200 + rng() % 2000; i < n; ++i) {
                // Sixteen-bit values rising by 12, little-endian and padded to four bytes.
                const uint32_t v = (i * 12) & 0xFFFF;
                out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), 0, 0});
            }
            break;
        default:
            // Copying only past 40000 bytes keeps from at least 1000 behind the end and above
            // zero, so the up to 302 copied bytes lie inside what is already there.
            if (out.size() > 40000) {
                const size_t from = out.size() - 1000 - rng() % 39000;
                const size_t n = 3 + rng() % 300;
                for (size_t i = 0; i < n; ++i) {
                    out.push_back(out[from + i]);
                }
            }
            break;
        }
    }
    out.resize(size);
    return out;
}

// Method 2 is written but never read by the engine; this reader of its codes
// checks the encoder and records what it met.
struct M2Item {
    enum Kind { Literal, Block, Match, End } kind;
    uint32_t a; // block size, match length, continuation bit
    uint32_t b; // match distance
};

class Method2Reader {
  public:
    // pos_ starts past the header; neither the header nor the CRCs are checked.
    explicit Method2Reader(const Bytes &file) : file_(file), pos_(rnc::kHeaderSize) {}

    bool decode(Bytes &out, std::vector<M2Item> &items) {
        // The stream opens with two bits that carry no data here.
        bits(2);
        for (;;) {
            if (bad_) {
                return false;
            }
            // The codes are: 0 for a literal byte; 10 then two bits for lengths 4 to 8 or a
            // literal block; 110 for a two-byte match; 1110 for a three-byte match; 1111 then a
            // byte for a long match or an end of chunk.
            if (bit() == 0) {
                out.push_back(byte());
                items.push_back({M2Item::Literal, 1, 0});
                continue;
            }
            uint32_t length = 0;
            if (bit() == 0) {
                const uint32_t two = bits(2);
                if (two == 0) {
                    length = 4;
                } else if (two == 1) {
                    length = bit() == 0 ? 6 : 7;
                } else if (two == 2) {
                    length = 5;
                } else if (bit() == 0) {
                    length = 8;
                } else {
                    // Blocks hold 12 to 72 literal bytes, in steps of four.
                    const uint32_t n = 12 + 4 * bits(4);
                    for (uint32_t i = 0; i < n; ++i) {
                        out.push_back(byte());
                    }
                    items.push_back({M2Item::Block, n, 0});
                    continue;
                }
            } else if (bit() == 0) {
                // Two-byte matches reach back at most 256 bytes, through a single distance byte.
                const uint32_t distance = byte() + 1u;
                copy(out, 2, distance);
                items.push_back({M2Item::Match, 2, distance});
                continue;
            } else if (bit() == 0) {
                length = 3;
            } else {
                const uint32_t n = byte();
                if (n == 0) {
                    // A zero byte ends a chunk, and the bit after it tells whether another chunk
                    // follows.
                    const uint32_t more = bit();
                    items.push_back({M2Item::End, more, 0});
                    if (more == 0) {
                        return !bad_;
                    }
                    continue;
                }
                // Long matches run from 9 to 263 bytes.
                length = n + 8;
            }
            // The distance is a prefix-coded high part above a plain low byte, plus one, so it is
            // at most (15 << 8 | 255) + 1 = 4096.
            const uint32_t distance = (highDistance() << 8 | byte()) + 1u;
            copy(out, length, distance);
            items.push_back({M2Item::Match, length, distance});
        }
    }

  private:
    // Reads the prefix code of a distance's high part one bit at a time, up to six bits, trying
    // each gathered value against the codes of that length. Finding no code marks the stream bad.
    uint32_t highDistance() {
        static const uint8_t kCodes[] = {0,  6,  8,  9,  21, 23, 29, 31,
                                         40, 41, 44, 45, 56, 57, 60, 61};
        static const uint8_t kBits[] = {1, 3, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6};
        uint32_t code = 0;
        for (int n = 1; n <= 6; ++n) {
            code = (code << 1) | bit();
            for (uint32_t i = 0; i < 16; ++i) {
                if (kBits[i] == n && kCodes[i] == code) {
                    return i;
                }
            }
        }
        bad_ = true;
        return 0;
    }

    // The distance must not exceed what is already written. Copying byte by byte lets a match
    // overlap its own output, as a run with distance 1 does.
    void copy(Bytes &out, uint32_t length, uint32_t distance) {
        if (distance > out.size()) {
            bad_ = true;
            return;
        }
        for (uint32_t i = 0; i < length; ++i) {
            out.push_back(out[out.size() - distance]);
        }
    }

    uint8_t byte() {
        // Running past the end marks the stream bad and yields zero, so decode stops at its next
        // check.
        if (pos_ >= file_.size()) {
            bad_ = true;
            return 0;
        }
        return file_[pos_++];
    }

    // bit() and byte() share pos_, so bytes holding bits and literal bytes lie interleaved in the
    // order the reader needs them. Each bit byte is used most significant bit first.
    uint32_t bit() {
        if (left_ == 0) {
            current_ = byte();
            left_ = 8;
        }
        --left_;
        return (current_ >> left_) & 1u;
    }

    uint32_t bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            // The first bit read becomes the highest of the n bits.
            v = (v << 1) | bit();
        }
        return v;
    }

    // The file is held by reference, so it must outlive the reader.
    const Bytes &file_;
    size_t pos_;
    uint8_t current_ = 0;
    int left_ = 0;
    bool bad_ = false;
};

Bytes packOrFail(const Bytes &data, int method) {
    Bytes packed;
    // EXPECT lets the test go on, so on failure the caller gets whatever pack left.
    EXPECT_EQ(rnc::pack(data.data(), data.size(), packed, method), rnc::kNoError);
    return packed;
}

void expectHeader(const Bytes &packed, const Bytes &data, int method) {
    // ASSERT here only leaves this helper; the caller carries on.
    ASSERT_GE(packed.size(), rnc::kHeaderSize);
    // The layout is: "RNC", method byte, unpacked size, packed body size, CRC of the data, CRC of
    // the body. Bytes 16 and 17 are checked by other tests.
    EXPECT_EQ(std::string(packed.begin(), packed.begin() + 3), "RNC");
    EXPECT_EQ(packed[3], method);
    EXPECT_EQ(be32(packed, 4), data.size());
    EXPECT_EQ(be32(packed, 8), packed.size() - rnc::kHeaderSize);
    EXPECT_EQ(be16(packed, 12), rnc::crc(data.data(), data.size()));
    EXPECT_EQ(be16(packed, 14),
              rnc::crc(packed.data() + rnc::kHeaderSize, packed.size() - rnc::kHeaderSize));
}

Bytes unpackMethod1(const Bytes &packed) {
    unsigned long size = 0;
    // The output buffer is sized from the header before unpacking.
    EXPECT_EQ(rnc::unpackedLength(packed.data(), packed.size(), size), 0);
    Bytes out(size);
    unsigned long length = 0;
    EXPECT_EQ(rnc::unpack(packed.data(), packed.size(), out.data(), length), rnc::kNoError);
    EXPECT_EQ(length, size);
    return out;
}

Bytes unpackMethod2(const Bytes &packed, std::vector<M2Item> *items = nullptr) {
    Bytes out;
    std::vector<M2Item> seen;
    // The temporary reader is finished before packed goes away.
    EXPECT_TRUE(Method2Reader(packed).decode(out, seen));
    if (items != nullptr) {
        *items = std::move(seen);
    }
    return out;
}

// The match finder's tokens for the first chunk of `data`.
std::vector<uint16_t> firstChunkTokens(const Bytes &data, int method = 1) {
    // Runs only setup and match finding for the first chunk. The first token counts literals
    // before the first match. Each match then takes three tokens: its length less two, its
    // distance less one, and the literals after it.
    rnc::internal::vars_s v = rnc::internal::init_vars();
    rnc::internal::setup_vars(v, data.data(), static_cast<uint32_t>(data.size()), method);
    rnc::internal::proc_6(v);
    return v.tokens;
}

struct RoundTripCase {
    const char *name;
    Bytes data;
};

std::vector<RoundTripCase> roundTripCases() {
    std::vector<RoundTripCase> cases;
    // 19 bytes is the smallest input pack accepts.
    cases.push_back({"19 zero bytes", Bytes(19, 0)});
    cases.push_back({"19 bytes of text", textBytes(19)});
    cases.push_back({"20 random bytes", randomBytes(20, 1)});
    cases.push_back({"300 bytes of text", textBytes(300)});
    cases.push_back({"64 KiB random", randomBytes(65536, 2)});
    cases.push_back({"200 KiB of one value", Bytes(200000, 0xAB)});
    // 12288 bytes fill one chunk, so one byte more starts a second.
    cases.push_back({"one chunk and a byte", textBytes(12289)});
    Bytes alternating(50000);
    for (size_t i = 0; i < alternating.size(); ++i) {
        alternating[i] = (i / 3) % 2 ? 0x80 : 0x00; // keys ignore the top bit
    }
    cases.push_back({"alternating runs", alternating});
    // Three times the packer's window buffer: slides and slot reuse; the
    // benchmark packs and unpacks a mebibyte.
    cases.push_back({"192 KiB mixed", mixedBytes(3 << 16)});
    return cases;
}

TEST(RncPackTest, RoundTripsWithMethodOne) {
    for (const RoundTripCase &c : roundTripCases()) {
        SCOPED_TRACE(c.name);
        const Bytes packed = packOrFail(c.data, 1);
        expectHeader(packed, c.data, 1);
        EXPECT_EQ(unpackMethod1(packed), c.data);
    }
}

TEST(RncPackTest, RoundTripsWithMethodTwo) {
    for (const RoundTripCase &c : roundTripCases()) {
        SCOPED_TRACE(c.name);
        const Bytes packed = packOrFail(c.data, 2);
        expectHeader(packed, c.data, 2);
        EXPECT_EQ(unpackMethod2(packed), c.data);
    }
}

TEST(RncPackTest, PacksWellWhereThereIsSomethingToGain) {
    // A long run should shrink to under a thousand bytes, and text to under 40% with method 1.
    EXPECT_LT(packOrFail(Bytes(200000, 7), 1).size(), 1000u);
    EXPECT_LT(packOrFail(textBytes(100000), 1).size(), 40000u);
    EXPECT_LT(packOrFail(textBytes(100000), 2).size(), 50000u);
}

TEST(RncPackTest, RefusesTooLittleInput) {
    Bytes out = {1, 2, 3};
    const Bytes data(18, 1);
    // 18 bytes or a null pointer are refused, and out keeps its old contents.
    EXPECT_EQ(rnc::pack(data.data(), data.size(), out, 1), rnc::kFileSizeMismatch);
    EXPECT_EQ(rnc::pack(nullptr, 100, out, 1), rnc::kFileSizeMismatch);
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

TEST(RncPackTest, UnknownMethodPacksAsMethodOne) {
    const Bytes data = textBytes(500);
    const Bytes packed = packOrFail(data, 7);
    // Method 7 goes into the header as 1.
    EXPECT_EQ(packed[3], 1);
    EXPECT_EQ(unpackMethod1(packed), data);
}

TEST(RncPackTest, CountsChunksInTheHeader) {
    struct Case {
        size_t size;
        int method;
        uint8_t chunks;
    };
    const Case cases[] = {
        {100, 1, 1}, {12288, 1, 1}, {12289, 1, 2}, {3 * 12288 + 5, 1, 4}, {12289, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, method " + std::to_string(c.method));
        // Byte 17 counts chunks: sizes up to 12288 take one, and each further 12288 or part of it
        // one more, so 3 * 12288 + 5 takes four.
        EXPECT_EQ(packOrFail(randomBytes(c.size, 5), c.method)[17], c.chunks);
    }
}

TEST(RncPackTest, RunBecomesLiteralAndOneLongMatch) {
    // The tokens {1, 97, 0, 0} mean one literal, then one match of 99 bytes at distance 1, then no
    // literals.
    EXPECT_EQ(firstChunkTokens(Bytes(100, 'z')), (std::vector<uint16_t>{1, 99 - 2, 1 - 1, 0}));
}

// Bytes 128..255 in which no pair of neighbours repeats (a de Bruijn
// sequence), so that only planted strings, made of bytes below 128, match.
Bytes distinctPairs(size_t size) {
    Bytes out;
    // Each row writes a, then the pair a, b for every b above a.
    for (int a = 128; a < 256 && out.size() < size; ++a) {
        out.push_back(static_cast<uint8_t>(a));
        for (int b = a + 1; b < 256; ++b) {
            out.insert(out.end(), {static_cast<uint8_t>(a), static_cast<uint8_t>(b)});
        }
    }
    out.resize(size);
    return out;
}

void plant(Bytes &data, size_t at, std::string_view text) {
    // The caller keeps at + size within data.
    std::memcpy(&data[at], text.data(), text.size());
}

struct MatchAt {
    uint32_t pos;
    uint32_t length;
    uint32_t distance;
    bool operator==(const MatchAt &) const = default;
};

// The matches of a token list, with their input positions.
std::vector<MatchAt> matchesOf(const std::vector<uint16_t> &tokens) {
    std::vector<MatchAt> matches;
    // Each match's position is where the literals before it end; pos moves by the match length and
    // then by the literals after it.
    uint32_t pos = tokens.empty() ? 0 : tokens[0];
    for (size_t t = 1; t + 2 < tokens.size(); t += 3) {
        const uint32_t length = tokens[t] + 2u;
        matches.push_back({pos, length, tokens[t + 1] + 1u});
        pos += length + tokens[t + 2];
    }
    return matches;
}

TEST(RncPackTest, PairsMatchOnlyWithin256Bytes) {
    for (size_t distance : {200u, 300u}) {
        SCOPED_TRACE(distance);
        Bytes data = distinctPairs(400);
        // Different leading bytes make the match start at X, so it is exactly XY at position 10 +
        // distance.
        plant(data, 9, "\x01XY");
        plant(data, 9 + distance, "\x02XY");
        const auto matches = matchesOf(firstChunkTokens(data));
        // 256 is the farthest a two-byte match reaches.
        if (distance <= 256) {
            EXPECT_EQ(matches,
                      (std::vector<MatchAt>{{uint32_t(10 + distance), 2, uint32_t(distance)}}));
        } else {
            EXPECT_TRUE(matches.empty());
        }
        // Without the match, both methods still round-trip.
        EXPECT_EQ(unpackMethod1(packOrFail(data, 1)), data);
        EXPECT_EQ(unpackMethod2(packOrFail(data, 2)), data);
    }
}

TEST(RncPackTest, LongerMatchOneByteLaterWins) {
    // At 100 "ABC" repeats from 10 (length 3); at 101 "BCDEF" repeats from 50.
    Bytes data = distinctPairs(200);
    plant(data, 9,
          "\x01"
          "ABCx");
    plant(data, 49,
          "\x02"
          "BCDEFy");
    plant(data, 99,
          "\x03"
          "ABCDEFz");
    const auto matches = matchesOf(firstChunkTokens(data));
    ASSERT_FALSE(matches.empty());
    // The three-byte match at 100 is given up: byte 100 goes out as a literal, and the five-byte
    // match at 101, 51 back, is taken.
    EXPECT_EQ(matches.back(), (MatchAt{101, 5, 51}));
    EXPECT_EQ(unpackMethod1(packOrFail(data, 1)), data);
}

TEST(RncPackTest, EqualMatchesPreferTheNearest) {
    Bytes data = distinctPairs(300);
    plant(data, 19, "\x01QRSTq");
    plant(data, 119, "\x02QRSTr");
    plant(data, 219, "\x03QRSTs");
    const auto matches = matchesOf(firstChunkTokens(data));
    // At 220 both earlier copies give four bytes, and the one 100 back wins over the one 200 back.
    EXPECT_EQ(matches, (std::vector<MatchAt>{{120, 4, 100}, {220, 4, 100}}));
}

TEST(RncPackTest, LeewayCoversTheLead) {
    // Random data packs longer than it is: no lead over the input.
    EXPECT_EQ(packOrFail(randomBytes(5000, 3), 1)[16], 0);
    EXPECT_EQ(packOrFail(randomBytes(5000, 3), 2)[16], 2);
}

TEST(RncEncodersTest, BuildsHuffmanCodesFromCounts) {
    using rnc::internal::HufTable;
    HufTable table{};
    table[0].count = 5;
    table[1].count = 3;
    table[2].count = 3;
    // 5 against 3 + 3 puts symbol 0 alone at depth 1, and the two threes under one node at depth
    // 2.
    rnc::internal::proc_16(table, rnc::internal::kHufSymbols);
    EXPECT_EQ(table[0].depth, 1);
    EXPECT_EQ(table[1].depth, 2);
    EXPECT_EQ(table[2].depth, 2);
    // Codes 0, 10, 11 stored reversed for writing first bit first.
    EXPECT_EQ(table[0].code, 0u);
    EXPECT_EQ(table[1].code, 0b01u);
    EXPECT_EQ(table[2].code, 0b11u);
}

TEST(RncEncodersTest, SingleUsedSymbolGetsTheOneBitCodeZero) {
    using namespace rnc::internal;
    HufTable table{};
    table[3].count = 9;
    proc_16(table, kHufSymbols);
    // Even a lone symbol gets a one-bit code, so it can be written.
    EXPECT_EQ(table[3].depth, 1);
    EXPECT_EQ(table[3].code, 0u);

    vars_s v = init_vars();
    // Symbol 3's depth of 1 lands at bit 5 + 3 * 4 = 17, bit 1 of the third byte, which gives the
    // expected 0x02.
    proc_18(v, table, kHufSymbols);
    // Flushes the last partial byte of bits.
    finish_bits(v);
    // 5 bits n = 4, then depths 0, 0, 0, 1 in 4 bits each, least significant first.
    EXPECT_EQ(v.output, (std::vector<uint8_t>{0x04, 0x00, 0x02}));

    HufTable empty{};
    proc_16(empty, kHufSymbols);
    vars_s w = init_vars();
    proc_18(w, empty, kHufSymbols);
    finish_bits(w);
    // With no used symbols, only the five-bit count of zero is written, padded to one byte.
    EXPECT_EQ(w.output, (std::vector<uint8_t>{0x00}));
}

TEST(RncEncodersTest, DeepestTreeStaysWithinFourBitDepths) {
    using namespace rnc::internal;
    HufTable table{};
    uint32_t a = 1;
    uint32_t b = 1;
    for (auto &entry : table) { // Fibonacci counts give the deepest tree
        entry.count = a;
        const uint32_t next = a + b;
        a = b;
        b = next;
    }
    proc_16(table, kHufSymbols);
    // A caterpillar: the two rarest symbols 15 bits deep, then one bit less
    // for each next symbol; the codes fill the code space exactly.
    uint32_t space = 0;
    for (int s = 0; s < kHufSymbols; ++s) {
        EXPECT_EQ(table[s].depth, s == 0 ? 15 : 16 - s) << "symbol " << s;
        // Depth d takes 1 << (15 - d) slots, so depth 1 takes half the space and each depth 15
        // takes one slot.
        space += 1u << (15 - std::min<int>(table[s].depth, 15));
    }
    EXPECT_EQ(space, 1u << 15);
}

TEST(RncEncodersTest, MethodTwoLiteralRunsUseBlocksOfTwelvePlusFour) {
    struct Case {
        uint32_t run;
        std::vector<uint32_t> pieces; // 1 for a single literal, else a block size
    };
    // Runs below 12 stay single literals. 13 is one literal and a 12-block, and 100 is the largest
    // block, 72, then 28.
    const Case cases[] = {{13, {1, 12}}, {100, {72, 28}}, {11, std::vector<uint32_t>(11, 1)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.run);
        using namespace rnc::internal;
        const Bytes data = randomBytes(c.run, c.run);
        vars_s v = init_vars();
        v.method = 2;
        v.input = data.data();
        v.file_size = c.run;
        v.output.assign(rnc::kHeaderSize, 0);
        // Builds a one-chunk stream by hand: header space, the two opening bits, the literal run,
        // then the final end of chunk.
        write_bits(v, 0, 2);
        encode_matches_count(v, c.run);
        write_bits(v, 0xF, 4); // last end of chunk
        // The reader expects a zero byte after the four 1 bits, then a 0 bit for no further chunk.
        update_tmp_crc_data(v, 0);
        write_bits(v, 0, 1);
        finish_bits(v);
        flush_tmp_crc_data(v);

        Bytes out;
        std::vector<M2Item> items;
        // Method2Reader checks only the codes, not the CRCs.
        ASSERT_TRUE(Method2Reader(v.output).decode(out, items));
        EXPECT_EQ(out, data);
        std::vector<uint32_t> pieces;
        for (const M2Item &item : items) {
            // Only literals and blocks count as pieces.
            if (item.kind != M2Item::End) {
                pieces.push_back(item.a);
            }
        }
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST(RncEncodersTest, MethodTwoCodesLongMatchesAndChunkEnds) {
    // A 9-byte repeat at distance 300, then enough noise for two chunks.
    Bytes data = distinctPairs(400);
    // Nine bytes at distance 300 are beyond a two-byte match's reach, so they need the long-match
    // code with a high distance part.
    plant(data, 19, "\x01LONGMATCH\x03");
    plant(data, 319, "\x02LONGMATCH\x04");
    // That makes 13400 bytes in all, more than one 12288-byte chunk, so the stream has at least
    // two chunk ends.
    Bytes tail = randomBytes(13000, 8);
    data.insert(data.end(), tail.begin(), tail.end());
    std::vector<M2Item> items;
    const Bytes packed = packOrFail(data, 2);
    EXPECT_EQ(unpackMethod2(packed, &items), data);

    bool found = false;
    std::vector<uint32_t> ends;
    for (const M2Item &item : items) {
        found = found || (item.kind == M2Item::Match && item.a == 9 && item.b == 300);
        if (item.kind == M2Item::End) {
            ends.push_back(item.a);
        }
    }
    EXPECT_TRUE(found);
    ASSERT_GE(ends.size(), 2u);
    EXPECT_EQ(ends.back(), 0u);
    // Every end but the last says another chunk follows, and the header's chunk count equals the
    // number of ends.
    EXPECT_EQ(std::count(ends.begin(), ends.end(), 1u), static_cast<long>(ends.size() - 1));
    EXPECT_EQ(packed[17], ends.size());
}

} // namespace
