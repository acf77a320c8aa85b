// The film decoder on its own: no platform, no texture, no SDL.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fli_decoder.h"
#include "support/byte_writer.h"
#include "support/fli_writer.h"
#include "support/log_capture.h"

namespace {

using cx_eng::CXColor;
using cx_eng::FliDecoder;
using cx_test::FliWriter;

// Opaque black, the value every palette entry is expected to hold until a palette chunk writes it.
constexpr CXColor kBlack{0, 0, 0, 255};

// Encodes five test patterns into a film and decodes them back, once at full size and once at an
// odd small size, comparing each frame buffer and the final palette.
TEST(FliDecoderTest, DecodedFramesEqualEncodedPictures) {
    // An odd width sends the last column of changed lines through the
    // last-pixel control word of the delta chunks.
    struct Size {
        uint16_t width;
        uint16_t height;
    };
    // 33 is the odd width the comment above refers to; 320 x 200 covers an even width.
    for (Size size : {Size{320, 200}, Size{33, 21}}) {
        // Tags any failure inside the loop with the width, so the two sizes can be told apart.
        SCOPED_TRACE(size.width);
        std::vector<std::vector<uint8_t>> pictures;
        for (int i = 0; i < 5; ++i) {
            pictures.push_back(FliWriter::pattern(size.width, size.height, i));
        }
        auto palette = FliWriter::rampPalette();
        const auto film = FliWriter::film(size.width, size.height, pictures, palette);
        FliDecoder decoder;
        ASSERT_EQ(decoder.open(film), FliDecoder::OpenResult::Ok);
        // framesLeft starts at the frame count and drops by one per decodeFrame, so after frame i,
        // 4 - i remain.
        EXPECT_EQ(decoder.framesLeft(), 5);
        for (int i = 0; i < 5; ++i) {
            int changed = -1;
            // decodeFrame returns the index of the frame it just decoded, counting from 0.
            ASSERT_EQ(decoder.decodeFrame(changed), i);
            // The test expects changed to be 256 on the first frame and 0 on every later one.
            EXPECT_EQ(changed, i == 0 ? 256 : 0);
            EXPECT_EQ(decoder.frameBuffer(), pictures[size_t(i)]) << "frame " << i;
            EXPECT_EQ(decoder.framesLeft(), 4 - i);
        }
        // Each entry must equal the writer's three components passed through FliWriter::expand,
        // with alpha fixed at 255.
        for (size_t c = 0; c < 256; ++c) {
            CXColor expected{FliWriter::expand(palette[c][0]), FliWriter::expand(palette[c][1]),
                             FliWriter::expand(palette[c][2]), 255};
            ASSERT_EQ(decoder.palette()[c], expected) << c;
        }
    }
}

// Checks open's result for each kind of film, and that a refused film leaves the decoder empty: no
// data, an empty frame buffer and width 0.
TEST(FliDecoderTest, OpenRefusesShortForeignAndHugeFilms) {
    struct Case {
        const char *what;
        std::vector<uint8_t> film;
        FliDecoder::OpenResult result;
    };
    // Eleven zero bytes must give TooShort, magic 0xAF11 NotFli, and 65535 x 65535 TooLarge; only
    // the 4 x 4 film opens.
    const Case cases[] = {
        {"short", std::vector<uint8_t>(11, 0), FliDecoder::OpenResult::TooShort},
        {"plain FLI", FliWriter(4, 4).magic(0xAF11).finish(), FliDecoder::OpenResult::NotFli},
        {"huge", FliWriter(65535, 65535).finish(), FliDecoder::OpenResult::TooLarge},
        {"good", FliWriter(4, 4).finish(), FliDecoder::OpenResult::Ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FliDecoder decoder;
        EXPECT_EQ(decoder.open(c.film), c.result);
        bool ok = c.result == FliDecoder::OpenResult::Ok;
        EXPECT_EQ(decoder.hasData(), ok);
        // The buffer holds one byte per pixel, so 4 x 4 gives 16.
        EXPECT_EQ(decoder.frameBuffer().size(), ok ? 16u : 0u);
        EXPECT_EQ(decoder.width(), ok ? 4 : 0);
    }
}

// Decodes the first frame of a film made of one frame holding `chunks`.
std::vector<uint8_t> decodeOneFrame(FliDecoder &decoder, FliWriter &writer, int &changed) {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; the film is returned so its bytes stay alive in the caller's scope.
    std::vector<uint8_t> film = writer.finish();
    EXPECT_EQ(decoder.open(film), FliDecoder::OpenResult::Ok);
    EXPECT_EQ(decoder.decodeFrame(changed), 0);
    return film;
}

// Frame 0 holds packets that touch only part of the palette; frame 1 holds a chunk covering all
// 256 entries.
TEST(FliDecoderTest, PaletteChunkRules) {
    FliWriter writer(2, 1);
    // Skip 16 and two colours, so only entries 16 and 17 change; 15 and 18 must stay black.
    writer.frame().palettePackets({{16, {{32, 63, 1}, {63, 0, 2}}}});
    // A full palette announced with 5 packets is still a full palette.
    std::vector<uint8_t> full = cx_test::ByteWriter().u16le(5).u8(0).u8(0).fill(768, 63).take();
    writer.frame().rawChunk(FliWriter::kChunkColor, full);
    const auto film = writer.finish();
    FliDecoder decoder;
    ASSERT_EQ(decoder.open(film), FliDecoder::OpenResult::Ok);

    int changed = -1;
    ASSERT_EQ(decoder.decodeFrame(changed), 0);
    // A partial update leaves changed at 0, unlike the 256 reported for the full palette in frame
    // 1.
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(decoder.palette()[15], kBlack);
    // Worked expansion: 32 becomes 128, 63 becomes 255, 1 becomes 5 and 2 becomes 10.
    EXPECT_EQ(decoder.palette()[16], (CXColor{128, 255, 5, 255}));
    EXPECT_EQ(decoder.palette()[17], (CXColor{255, 0, 10, 255}));
    EXPECT_EQ(decoder.palette()[18], kBlack);

    // The second frame is index 1 and reports all 256 entries changed; entry 0 is one of the 768
    // bytes of 63, hence white.
    ASSERT_EQ(decoder.decodeFrame(changed), 1);
    EXPECT_EQ(changed, 256);
    EXPECT_EQ(decoder.palette()[0], (CXColor{255, 255, 255, 255}));
}

TEST(FliDecoderTest, PalettePacketStopsAtTheLastEntry) {
    // Skip 254, four colours: entries 254 and 255 are set, the two colours
    // beyond the palette are dropped rather than written over entries 0 and 1.
    const CXColor white{255, 255, 255, 255};
    FliWriter writer(2, 1);
    writer.frame().palettePackets(
        {{254, {{63, 63, 63}, {63, 63, 63}, {63, 63, 63}, {63, 63, 63}}}});
    FliDecoder decoder;
    int changed = -1;
    // Entry 253 lies before the skip and must stay black, as must entries 0 and 1, which the two
    // extra colours would have reached had the packet wrapped.
    auto film = decodeOneFrame(decoder, writer, changed);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(decoder.palette()[253], kBlack);
    EXPECT_EQ(decoder.palette()[254], white);
    EXPECT_EQ(decoder.palette()[255], white);
    EXPECT_EQ(decoder.palette()[0], kBlack);
    EXPECT_EQ(decoder.palette()[1], kBlack);
}

TEST(FliDecoderTest, ByteRunPackets) {
    // One line of 5 pixels: +3 then 7, -2 then 9, 8. The second frame writes
    // its line count as 0 followed by the real count.
    auto chunk = cx_test::ByteWriter().u8(2).u8(3).u8(7).u8(0xFE).u8(9).u8(8).take();
    FliWriter writer(5, 1);
    writer.frame().rawChunk(FliWriter::kChunkByteRun, chunk);
    std::vector<uint8_t> second{1, 2, 3, 4, 5};
    // The true flag makes the writer emit the line count as 0 followed by the real count, as the
    // comment above says.
    writer.frame().byteRun(second, true);
    const auto film = writer.finish();
    FliDecoder decoder;
    ASSERT_EQ(decoder.open(film), FliDecoder::OpenResult::Ok);
    int changed = 0;
    ASSERT_EQ(decoder.decodeFrame(changed), 0);
    // Three copies of 7 fill pixels 0 to 2, then the two literals fill 3 and 4.
    EXPECT_EQ(decoder.frameBuffer(), (std::vector<uint8_t>{7, 7, 7, 9, 8}));
    ASSERT_EQ(decoder.decodeFrame(changed), 1);
    EXPECT_EQ(decoder.frameBuffer(), second);
}

TEST(FliDecoderTest, RunsAndLiteralsAreCutAtTheFrameEnd) {
    // 2 x 2 frame. Byte run: one line of +3 (value 4) then -3 (5, 6, 7): the
    // second packet has one pixel of room. Delta: line 1 at column 0, a
    // repeated word 3 times then two literal words; only the first word fits.
    struct Case {
        const char *what;
        uint16_t type;
        std::vector<uint8_t> data;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"byte run",
         FliWriter::kChunkByteRun,
         cx_test::ByteWriter().u8(2).u8(3).u8(4).u8(0xFD).u8(5).u8(6).u8(7).take(),
         {4, 4, 4, 5}},
        {"delta repeat",
         FliWriter::kChunkDeltaFlc,
         cx_test::ByteWriter().u16le(1).u16le(0xFFFF).u16le(1).u8(0).u8(0xFD).u8(8).u8(9).take(),
         {0, 0, 8, 9}},
        {"delta literal",
         FliWriter::kChunkDeltaFlc,
         cx_test::ByteWriter()
             .u16le(1)
             .u16le(0xFFFF)
             .u16le(1)
             .u8(1)
             .u8(2)
             .u8(1)
             .u8(2)
             .u8(3)
             .u8(4)
             .take(),
         {0, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FliWriter writer(2, 2);
        writer.frame().rawChunk(c.type, c.data);
        FliDecoder decoder;
        int changed = 0;
        auto film = decodeOneFrame(decoder, writer, changed);
        EXPECT_EQ(decoder.frameBuffer(), c.expected);
    }
}

TEST(FliDecoderTest, DeltaControlWordsAndZeroCountEndChunk) {
    // 4 x 4 picture. Line 0: a last-pixel word (0x8000 | 7) and no packets.
    // Then skip 2 lines (0xFFFE): line 3 gets one packet writing 5, 6 at
    // column 2. A packet of count 0 on the next line ends the chunk, so the
    // packet after it is ignored.
    auto delta = cx_test::ByteWriter()
                     .u16le(3)
                     .u16le(0x8007)
                     .u16le(0)
                     .u16le(0xFFFE)
                     .u16le(1)
                     .u8(2)
                     .u8(1)
                     .u8(5)
                     .u8(6)
                     .u16le(2)
                     .u8(0)
                     .u8(0)
                     .u8(0)
                     .u8(1)
                     .u8(9)
                     .u8(9)
                     .take();
    FliWriter writer(4, 4);
    writer.frame().rawChunk(FliWriter::kChunkDeltaFlc, delta);
    FliDecoder decoder;
    int changed = 0;
    auto film = decodeOneFrame(decoder, writer, changed);
    std::vector<uint8_t> expected(16, 0);
    expected[3] = 7;
    expected[3 * 4 + 2] = 5;
    expected[3 * 4 + 3] = 6;
    EXPECT_EQ(decoder.frameBuffer(), expected);
}

// A film with a black chunk and one with a copy chunk: the first decodeFrame must fail with -1,
// leave frameIndex at -1, and log the chunk's message at least twice.
TEST(FliDecoderTest, UnsupportedChunksFailTheFrameWithTheErrorTwice) {
    for (bool black : {true, false}) {
        FliWriter writer(4, 2);
        std::vector<uint8_t> picture(8, 3);
        writer.frame().byteRun(picture);
        if (black) {
            writer.black();
        } else {
            writer.copy(picture);
        }
        const auto film = writer.finish();
        FliDecoder decoder;
        ASSERT_EQ(decoder.open(film), FliDecoder::OpenResult::Ok);
        cx_test::LogCapture log;
        int changed = 0;
        EXPECT_EQ(decoder.decodeFrame(changed), -1);
        EXPECT_EQ(decoder.frameIndex(), -1);
        std::string text = log.text();
        std::string message = black ? "isValidChunk(0x000D) is NOT a valid chunk"
                                    : "isValidChunk(0x0010) is NOT a valid chunk";
        size_t first = text.find(message);
        ASSERT_NE(first, std::string::npos) << text;
        // The second search starts one past the first hit, so it finds a second copy of the
        // message, not the same one.
        EXPECT_NE(text.find(message, first + 1), std::string::npos);
    }
}

TEST(FliDecoderTest, SubChunkOfSizeZeroEndsDecoding) {
    FliWriter writer(4, 2);
    // A declared size of 0 with no data; decodeFrame must give -1 instead of looping on a chunk
    // that never advances.
    writer.frame().rawChunkWithSize(0, FliWriter::kChunkByteRun, {});
    const auto film = writer.finish();
    FliDecoder decoder;
    ASSERT_EQ(decoder.open(film), FliDecoder::OpenResult::Ok);
    cx_test::LogCapture log;
    int changed = 0;
    EXPECT_EQ(decoder.decodeFrame(changed), -1);
}

TEST(FliDecoderTest, DecodersStopAtTheEndOfTheirChunk) {
    // Each first chunk's size covers only its first line; the palette chunk
    // after it must still be read as a palette, not as more picture data.
    std::vector<uint8_t> picture(4 * 3);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = uint8_t(10 + i);
    }
    // Each byte-run line is packet count 1 and then 0xFC (-4), copying four literal pixels.
    auto byteRun = cx_test::ByteWriter().u8(1).u8(0xFC).bytes(std::span(picture).first(4));
    byteRun.u8(1).u8(0xFC).bytes(std::span(picture).subspan(4, 4));
    // Delta: line count 3, then per line a packet count of 1, column skip 0 and two literal words,
    // the four pixels.
    auto delta =
        cx_test::ByteWriter().u16le(3).u16le(1).u8(0).u8(2).bytes(std::span(picture).first(4));
    delta.u16le(1).u8(0).u8(2).bytes(std::span(picture).subspan(4, 4));
    for (bool useDelta : {false, true}) {
        SCOPED_TRACE(useDelta);
        const auto &data = useDelta ? delta.data() : byteRun.data();
        // Byte run: 2 + 4 = 6 bytes for the first line; delta: line count, packet count, skip and
        // count bytes, then 4 pixels, making 10.
        size_t firstLine = useDelta ? 2 + 2 + 2 + 4 : 2 + 4;
        FliWriter writer(4, 3);
        // The 6 added covers the chunk's size and type fields ahead of the data.
        writer.frame().rawChunkWithSize(uint32_t(6 + firstLine),
                                        useDelta ? FliWriter::kChunkDeltaFlc
                                                 : FliWriter::kChunkByteRun,
                                        std::span(data).first(firstLine));
        // Appended to the same frame, right after the shortened chunk.
        writer.palettePackets({{1, {{63, 63, 63}}}});
        FliDecoder decoder;
        int changed = 0;
        auto film = decodeOneFrame(decoder, writer, changed);
        // Only the first line of 4 pixels is written; the other 8 stay 0.
        std::vector<uint8_t> expected(12, 0);
        std::copy_n(picture.begin(), 4, expected.begin());
        EXPECT_EQ(decoder.frameBuffer(), expected);
        EXPECT_EQ(decoder.palette()[1], (CXColor{255, 255, 255, 255}));
    }
}

// Decodes until framesLeft reaches 0 and checks the indices run 0 to 4; reset must then drop the
// data and put frameIndex back to -1.
TEST(FliDecoderTest, FiveFramesGiveIndicesZeroToFour) {
    FliWriter writer(2, 2);
    std::vector<uint8_t> picture(4, 1);
    for (int i = 0; i < 5; ++i) {
        writer.frame().byteRun(picture);
    }
    const auto film = writer.finish();
    FliDecoder decoder;
    ASSERT_EQ(decoder.open(film), FliDecoder::OpenResult::Ok);
    int changed = 0;
    std::vector<int> indices;
    while (decoder.framesLeft() > 0) {
        indices.push_back(decoder.decodeFrame(changed));
    }
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 4}));
    decoder.reset();
    EXPECT_FALSE(decoder.hasData());
    EXPECT_EQ(decoder.frameIndex(), -1);
}

// Checks changedLines as a half-open [first, end) range of rows, after each frame of a mixed film.
TEST(FliDecoderTest, ChangedLinesAreTheLinesWrittenOrAllAfterAPaletteChange) {
    // 5 x 6 film; the odd width makes the last column go through the
    // last-pixel control word.
    constexpr uint16_t kWidth = 5;
    constexpr uint16_t kHeight = 6;
    const auto palette = FliWriter::rampPalette();
    std::vector<uint8_t> a(kWidth * kHeight, 1);
    std::vector<uint8_t> b = a;
    // b differs from a in rows 2 and 4, so frame 1 expects {2, 5}.
    b[2 * kWidth + 1] = 7;
    b[4 * kWidth + 3] = 8;
    std::vector<uint8_t> c = b;
    // c differs from b only in row 5, so frame 4 expects {5, 6}.
    c[5 * kWidth + 4] = 9;
    FliWriter writer(kWidth, kHeight);
    writer.frame().fullPalette(palette).byteRun(a);
    writer.frame().deltaFlc(a, b);
    writer.frame().palettePackets({{1, {palette[1]}}}); // the colour it already has
    writer.frame().palettePackets({{1, {{63, 0, 0}}}});
    writer.frame().deltaFlc(b, c);
    writer.frame().palettePackets({{1, {{63, 0, 0}}}}).deltaFlc(c, a); // same colour again
    const auto film = writer.finish();

    using Range = FliDecoder::LineRange;
    // Frame 2 rewrites an entry with its own colour, so nothing changes; frame 3 really changes
    // entry 1, so all rows count; frame 5's palette packet changes nothing, leaving only the
    // delta's rows 2, 4 and 5, that is {2, 6}.
    const Range expected[] = {{0, 6}, {2, 5}, {}, {0, 6}, {5, 6}, {2, 6}};
    FliDecoder decoder;
    ASSERT_EQ(decoder.open(film), FliDecoder::OpenResult::Ok);
    // Right after open, before any frame is decoded, the whole height is reported.
    EXPECT_EQ(decoder.changedLines(), (Range{0, kHeight}));
    for (size_t i = 0; i < std::size(expected); ++i) {
        int changed = 0;
        ASSERT_EQ(decoder.decodeFrame(changed), int(i));
        Range got = decoder.changedLines();
        // Empty ranges are checked with empty(), so their first and end values are not fixed by
        // the test.
        if (expected[i].empty()) {
            EXPECT_TRUE(got.empty()) << "frame " << i << ": " << got.first << ".." << got.end;
        } else {
            EXPECT_EQ(got, expected[i]) << "frame " << i << ": " << got.first << ".." << got.end;
        }
        // Each frame's range is cleared before the next decode, so every expected range covers
        // that frame alone.
        decoder.clearChangedLines();
        EXPECT_TRUE(decoder.changedLines().empty());
    }
}

// Damaged films, seeded: whatever the bytes say, decoding stays inside the
// film and the frame buffer (the sanitizers watch) and always ends.
TEST(FliDecoderTest, MutatedFilmsNeverReadOrWriteOutOfBounds) {
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(FliWriter::pattern(23, 9, i));
    }
    // The second seed adds a packet setting entries 250 to 253 and a delta chunk, beside the plain
    // film.
    FliWriter extra(23, 9);
    extra.frame().fullPalette(FliWriter::rampPalette()).byteRun(pictures[0]);
    extra.frame().palettePackets({{250, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}}});
    extra.frame().deltaFlc(pictures[0], pictures[1]);
    const std::vector<std::vector<uint8_t>> seeds = {
        FliWriter::film(23, 9, pictures, FliWriter::rampPalette()), extra.finish()};

    // A fixed seed makes every run mutate the same bytes, so a failure can be repeated.
    std::mt19937 rng(20240611);
    cx_test::LogCapture log;
    for (int round = 0; round < 3000; ++round) {
        // Rounds alternate between the two seeds.
        std::vector<uint8_t> film = seeds[size_t(round) % seeds.size()];
        // One to eight mutations per round.
        int mutations = 1 + int(rng() % 8);
        for (int m = 0; m < mutations; ++m) {
            size_t at = rng() % film.size();
            switch (rng() % 4) {
            case 0:
                film[at] = uint8_t(rng());
                break;
            case 1:
                film[at] ^= uint8_t(1u << (rng() % 8));
                break;
            case 2:
                film[at] = (rng() % 2) ? 0xFF : 0x00;
                break;
            default:
                // Cuts the film just after `at`; since `at` is below the size, at least one byte
                // always remains.
                film.resize(at + 1);
                break;
            }
        }
        // Exactly as long as the film, so that the sanitizer sees any read past it.
        std::vector<uint8_t> exact(film.begin(), film.end());
        FliDecoder decoder;
        // Films that open refuses are skipped; only opened films are decoded.
        if (decoder.open(exact) != FliDecoder::OpenResult::Ok) {
            continue;
        }
        int changed = 0;
        // At most 16 frames per round, and a failed frame stops the round.
        for (int frame = 0; frame < 16 && decoder.framesLeft() > 0; ++frame) {
            if (decoder.decodeFrame(changed) < 0) {
                break;
            }
        }
    }
}

} // namespace
