#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fli_player.h"
#include "support/byte_writer.h"
#include "support/fake_system.h"
#include "support/fli_writer.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/error.h"
#include "utils/file.h"

namespace {

using cx_eng::FliPlayer;
using cx_test::FliWriter;

std::unique_ptr<uint8_t[]> copyOf(const std::vector<uint8_t> &bytes) {
    auto data = std::make_unique<uint8_t[]>(bytes.size() + 1);
    std::memcpy(data.get(), bytes.data(), bytes.size());
    data[bytes.size()] = 0;
    return data;
}

bool start(FliPlayer &player, const std::vector<uint8_t> &film) {
    return player.startFli(copyOf(film), film.size(), "test.fli");
}

// Points the data-set folder at a temporary folder and puts it back.
class DataFolder {
  public:
    DataFolder() : saved_(cx_utl::File::folders()) {
        cx_utl::File::setOriginalDataFolder(dir_.path().string());
    }
    ~DataFolder() { cx_utl::File::setFolders(saved_); }
    const cx_test::TempDir &dir() const { return dir_; }

  private:
    cx_test::TempDir dir_{"films"};
    cx_utl::File::Folders saved_;
};

class FliPlayerTest : public ::testing::Test {
  protected:
    cx_test::FakeSystem system_;
};

TEST_F(FliPlayerTest, DecodedFramesEqualEncodedPictures) {
    // An odd width sends the last column of changed lines through the
    // last-pixel control word of the delta chunks.
    struct Size {
        uint16_t width;
        uint16_t height;
    };
    for (Size size : {Size{320, 200}, Size{33, 21}}) {
        SCOPED_TRACE(size.width);
        std::vector<std::vector<uint8_t>> pictures;
        for (int i = 0; i < 5; ++i) {
            pictures.push_back(FliWriter::pattern(size.width, size.height, i));
        }
        auto palette = FliWriter::rampPalette();
        FliPlayer player;
        ASSERT_TRUE(start(player, FliWriter::film(size.width, size.height, pictures, palette)));
        EXPECT_EQ(player.framesLeft(), 5);
        for (int i = 0; i < 5; ++i) {
            int changed = -1;
            ASSERT_EQ(player.decodeFrame(changed), i);
            EXPECT_EQ(changed, i == 0 ? 256 : 0);
            EXPECT_EQ(player.frameBuffer(), pictures[size_t(i)]) << "frame " << i;
            EXPECT_EQ(player.framesLeft(), 4 - i);
        }
        for (size_t c = 0; c < 256; ++c) {
            cx_eng::CXColor expected{FliWriter::expand(palette[c][0]),
                                     FliWriter::expand(palette[c][1]),
                                     FliWriter::expand(palette[c][2]), 255};
            ASSERT_EQ(player.palette()[c], expected) << c;
        }
        auto *texture = dynamic_cast<cx_test::FakeTexture *>(player.texture());
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->streamingUpdates(), 5);
        EXPECT_EQ(texture->gpuColourAt(0, 0), player.palette()[pictures[4][0]]);
    }
}

TEST_F(FliPlayerTest, LoadsFilmFromDataSetAndRendersAtDoubleSize) {
    DataFolder folder;
    auto pictures = std::vector<std::vector<uint8_t>>{FliWriter::pattern(16, 10, 0)};
    folder.dir().write("mtitle.dat", FliWriter::film(16, 10, pictures, FliWriter::rampPalette()));
    FliPlayer player;
    ASSERT_TRUE(player.loadFliData("mtitle.dat"));
    int changed = 0;
    EXPECT_EQ(player.decodeFrame(changed), 0);
    player.renderFrame();
    auto renders = system_.callsOf(cx_test::DrawOp::TextureStretch);
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].width, 16);
    EXPECT_EQ(renders[0].height, 10);
    EXPECT_EQ(renders[0].scale, 2);
}

TEST_F(FliPlayerTest, PaletteChunkRules) {
    FliWriter writer(2, 1);
    writer.frame().palettePackets({{16, {{32, 63, 1}, {63, 0, 2}}}});
    // A full palette announced with 5 packets is still a full palette.
    std::vector<uint8_t> full = cx_test::ByteWriter().u16le(5).u8(0).u8(0).fill(768, 63).take();
    writer.frame().rawChunk(FliWriter::kChunkColor, full);
    FliPlayer player;
    ASSERT_TRUE(start(player, writer.finish()));

    int changed = -1;
    ASSERT_EQ(player.decodeFrame(changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(player.palette()[15], (cx_eng::CXColor{0, 0, 0, 255}));
    EXPECT_EQ(player.palette()[16], (cx_eng::CXColor{128, 255, 5, 255}));
    EXPECT_EQ(player.palette()[17], (cx_eng::CXColor{255, 0, 10, 255}));
    EXPECT_EQ(player.palette()[18], (cx_eng::CXColor{0, 0, 0, 255}));

    ASSERT_EQ(player.decodeFrame(changed), 1);
    EXPECT_EQ(changed, 256);
    EXPECT_EQ(player.palette()[0], (cx_eng::CXColor{255, 255, 255, 255}));
}

TEST_F(FliPlayerTest, ByteRunPackets) {
    // One line of 5 pixels: +3 then 7, -2 then 9, 8. The second frame writes
    // its line count as 0 followed by the real count.
    auto chunk = cx_test::ByteWriter().u8(2).u8(3).u8(7).u8(0xFE).u8(9).u8(8).take();
    FliWriter writer(5, 1);
    writer.frame().rawChunk(FliWriter::kChunkByteRun, chunk);
    std::vector<uint8_t> second{1, 2, 3, 4, 5};
    writer.frame().byteRun(second, true);
    FliPlayer player;
    ASSERT_TRUE(start(player, writer.finish()));
    int changed = 0;
    ASSERT_EQ(player.decodeFrame(changed), 0);
    EXPECT_EQ(player.frameBuffer(), (std::vector<uint8_t>{7, 7, 7, 9, 8}));
    ASSERT_EQ(player.decodeFrame(changed), 1);
    EXPECT_EQ(player.frameBuffer(), second);
}

TEST_F(FliPlayerTest, DeltaControlWordsAndZeroCountEndChunk) {
    // 4 x 4 picture. Line delta: skip 2 lines (0xFFFE), then line 2 gets one
    // packet writing 5, 6 at column 2; then a packet of count 0 on line 3
    // ends the chunk, so the packet after it is ignored.
    auto delta = cx_test::ByteWriter()
                     .u16le(2)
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
    FliPlayer player;
    ASSERT_TRUE(start(player, writer.finish()));
    int changed = 0;
    ASSERT_EQ(player.decodeFrame(changed), 0);
    std::vector<uint8_t> expected(16, 0);
    expected[2 * 4 + 2] = 5;
    expected[2 * 4 + 3] = 6;
    EXPECT_EQ(player.frameBuffer(), expected);
}

TEST_F(FliPlayerTest, LoadFailuresAreReportedAndLeaveTheReason) {
    DataFolder folder;
    std::vector<uint8_t> plain = FliWriter(4, 4).magic(0xAF11).finish();
    folder.dir().write("plain.fli", plain);
    folder.dir().write("short.fli", std::vector<uint8_t>(11, 0));
    folder.dir().write("huge.fli", FliWriter(65535, 65535).finish());
    struct Case {
        const char *name;
        const char *reason;
    };
    const Case cases[] = {
        {"missing.fli", "Unable to load FLI file missing.fli"},
        {"plain.fli", "Attempted to load non-FLI data (type = 0xAF11)"},
        {"short.fli", "too short"},
        {"huge.fli", "too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cx_test::LogCapture log;
        cx_utl::Error::errorMsg_.clear();
        FliPlayer player;
        EXPECT_FALSE(player.loadFliData(c.name));
        EXPECT_FALSE(player.hasData());
        EXPECT_EQ(player.framesLeft(), 0);
        EXPECT_NE(cx_utl::Error::errorMsg_.find(c.reason), std::string::npos)
            << cx_utl::Error::errorMsg_;
        EXPECT_NE(log.text().find(c.reason), std::string::npos);
    }
}

TEST_F(FliPlayerTest, UnsupportedChunksFailTheFrameWithTheErrorTwice) {
    for (bool black : {true, false}) {
        FliWriter writer(4, 2);
        std::vector<uint8_t> picture(8, 3);
        writer.frame().byteRun(picture);
        if (black) {
            writer.black();
        } else {
            writer.copy(picture);
        }
        FliPlayer player;
        ASSERT_TRUE(start(player, writer.finish()));
        cx_test::LogCapture log;
        int changed = 0;
        EXPECT_EQ(player.decodeFrame(changed), -1);
        EXPECT_EQ(player.frameIndex(), -1);
        std::string text = log.text();
        std::string message = black ? "isValidChunk(0x000D) is NOT a valid chunk"
                                    : "isValidChunk(0x0010) is NOT a valid chunk";
        size_t first = text.find(message);
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_NE(text.find(message, first + 1), std::string::npos);
        auto *texture = dynamic_cast<cx_test::FakeTexture *>(player.texture());
        EXPECT_EQ(texture->streamingUpdates(), 0);
    }
}

TEST_F(FliPlayerTest, SubChunkOfSizeZeroEndsDecoding) {
    FliWriter writer(4, 2);
    writer.frame().rawChunkWithSize(0, FliWriter::kChunkByteRun, {});
    FliPlayer player;
    ASSERT_TRUE(start(player, writer.finish()));
    cx_test::LogCapture log;
    int changed = 0;
    EXPECT_EQ(player.decodeFrame(changed), -1);
}

TEST_F(FliPlayerTest, DecodersStopAtTheEndOfTheirChunk) {
    // Each first chunk's size covers only its first line; the palette chunk
    // after it must still be read as a palette, not as more picture data.
    std::vector<uint8_t> picture(4 * 3);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = uint8_t(10 + i);
    }
    auto byteRun = cx_test::ByteWriter().u8(1).u8(0xFC).bytes(std::span(picture).first(4));
    byteRun.u8(1).u8(0xFC).bytes(std::span(picture).subspan(4, 4));
    auto delta =
        cx_test::ByteWriter().u16le(3).u16le(1).u8(0).u8(2).bytes(std::span(picture).first(4));
    delta.u16le(1).u8(0).u8(2).bytes(std::span(picture).subspan(4, 4));
    for (bool useDelta : {false, true}) {
        SCOPED_TRACE(useDelta);
        const auto &data = useDelta ? delta.data() : byteRun.data();
        size_t firstLine = useDelta ? 2 + 2 + 2 + 4 : 2 + 4;
        FliWriter writer(4, 3);
        writer.frame().rawChunkWithSize(uint32_t(6 + firstLine),
                                        useDelta ? FliWriter::kChunkDeltaFlc
                                                 : FliWriter::kChunkByteRun,
                                        std::span(data).first(firstLine));
        writer.palettePackets({{1, {{63, 63, 63}}}});
        FliPlayer player;
        ASSERT_TRUE(start(player, writer.finish()));
        int changed = 0;
        ASSERT_EQ(player.decodeFrame(changed), 0);
        std::vector<uint8_t> expected(12, 0);
        std::copy_n(picture.begin(), 4, expected.begin());
        EXPECT_EQ(player.frameBuffer(), expected);
        EXPECT_EQ(player.palette()[1], (cx_eng::CXColor{255, 255, 255, 255}));
    }
}

TEST_F(FliPlayerTest, FiveFramesGiveIndicesZeroToFour) {
    FliWriter writer(2, 2);
    std::vector<uint8_t> picture(4, 1);
    for (int i = 0; i < 5; ++i) {
        writer.frame().byteRun(picture);
    }
    FliPlayer player;
    ASSERT_TRUE(start(player, writer.finish()));
    int changed = 0;
    std::vector<int> indices;
    while (player.framesLeft() > 0) {
        indices.push_back(player.decodeFrame(changed));
    }
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 4}));
    player.resetPlayer();
    EXPECT_FALSE(player.hasData());
    EXPECT_EQ(player.frameIndex(), -1);
}

// Damaged films, seeded: whatever the bytes say, decoding stays inside the
// film and the frame buffer (the sanitizers watch) and always ends.
TEST_F(FliPlayerTest, MutatedFilmsNeverReadOrWriteOutOfBounds) {
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(FliWriter::pattern(23, 9, i));
    }
    FliWriter extra(23, 9);
    extra.frame().fullPalette(FliWriter::rampPalette()).byteRun(pictures[0]);
    extra.frame().palettePackets({{250, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}}});
    extra.frame().deltaFlc(pictures[0], pictures[1]);
    const std::vector<std::vector<uint8_t>> seeds = {
        FliWriter::film(23, 9, pictures, FliWriter::rampPalette()), extra.finish()};

    std::mt19937 rng(20240611);
    cx_test::LogCapture log;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> film = seeds[size_t(round) % seeds.size()];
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
                film.resize(at + 1);
                break;
            }
        }
        FliPlayer player;
        if (!start(player, film)) {
            continue;
        }
        int changed = 0;
        for (int frame = 0; frame < 16 && player.framesLeft() > 0; ++frame) {
            if (player.decodeFrame(changed) < 0) {
                break;
            }
        }
    }
}

} // namespace
