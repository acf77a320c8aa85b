/*
 * Tests FliPlayer on films built in memory with FliWriter or written to a temporary data folder.
 * The tests check that each decoded frame reaches the streaming texture through the palette, that
 * only changed lines are converted, and that frames render at double size. They also check that
 * load failures leave a reason in the error message and log, that a failed frame leaves the
 * texture untouched, and that resetPlayer empties the player but keeps its texture. copyOf and
 * start hand the player a buffer of its own, and DataFolder redirects the data-set folder for
 * loadFliData.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fli_player.h"
#include "support/fake_system.h"
#include "support/fli_writer.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/error.h"
#include "utils/file.h"

namespace {

using cx_eng::FliPlayer;
using cx_test::FliWriter;

// Copies the film into a buffer one byte longer and sets that extra byte to zero. The size passed
// to startFli is still the film's own length, so the zero lies past the data the player is told
// about.
std::unique_ptr<uint8_t[]> copyOf(const std::vector<uint8_t> &bytes) {
    auto data = std::make_unique<uint8_t[]>(bytes.size() + 1);
    std::memcpy(data.get(), bytes.data(), bytes.size());
    data[bytes.size()] = 0;
    return data;
}

bool start(FliPlayer &player, const std::vector<uint8_t> &film) {
    // The buffer is moved into the player, which owns it from here on.
    return player.startFli(copyOf(film), film.size(), "test.fli");
}

// Points the data-set folder at a temporary folder and puts it back.
class DataFolder {
  public:
    // The folders are saved before the redirect, so the destructor restores exactly the earlier
    // settings.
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

// Every decoded frame reaches the texture through the film's palette.
TEST_F(FliPlayerTest, EachFrameIsStreamedWithItsPalette) {
    // Odd sizes, so row and column handling cannot rely on even or aligned widths.
    constexpr uint16_t kWidth = 33;
    constexpr uint16_t kHeight = 21;
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(FliWriter::pattern(kWidth, kHeight, i));
    }
    auto palette = FliWriter::rampPalette();
    FliPlayer player;
    ASSERT_TRUE(start(player, FliWriter::film(kWidth, kHeight, pictures, palette)));
    EXPECT_EQ(player.framesLeft(), 4);
    auto *texture = dynamic_cast<cx_test::FakeTexture *>(player.texture());
    ASSERT_NE(texture, nullptr);
    for (int i = 0; i < 4; ++i) {
        int changed = -1;
        // decodeFrame returns the index of the frame it decoded. Each successful decode adds
        // exactly one streaming update to the texture.
        ASSERT_EQ(player.decodeFrame(changed), i);
        EXPECT_EQ(texture->streamingUpdates(), i + 1);
        const auto &picture = pictures[size_t(i)];
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                auto c = picture[size_t(y) * kWidth + size_t(x)];
                cx_eng::CXColor expected{FliWriter::expand(palette[c][0]),
                                         FliWriter::expand(palette[c][1]),
                                         FliWriter::expand(palette[c][2]), 255};
                ASSERT_EQ(texture->gpuColourAt(x, y), expected) << i << " " << x << "," << y;
            }
        }
    }
}

// The texture converts only the lines a frame changed, so a line left out
// would keep its old colours: after each frame the whole texture must still
// show the frame buffer through the palette.
TEST_F(FliPlayerTest, TextureConvertsOnlyChangedLinesYetShowsEveryFrame) {
    constexpr uint16_t kWidth = 7;
    constexpr uint16_t kHeight = 8;
    auto palette = FliWriter::rampPalette();
    std::vector<uint8_t> a = FliWriter::pattern(kWidth, kHeight, 0);
    std::vector<uint8_t> b = a;
    b[3 * kWidth + 2] = 250;
    b[3 * kWidth + 6] = 251;
    FliWriter writer(kWidth, kHeight);
    writer.frame().fullPalette(palette).byteRun(a);
    writer.frame().deltaFlc(a, b);
    writer.frame().palettePackets({{1, {{63, 63, 0}}}});
    writer.frame();
    struct Step {
        int firstLine;
        int lines;
    };
    const Step steps[] = {{0, kHeight}, {3, 1}, {0, kHeight}, {0, 0}};
    FliPlayer player;
    ASSERT_TRUE(start(player, writer.finish()));
    auto *texture = dynamic_cast<cx_test::FakeTexture *>(player.texture());
    ASSERT_NE(texture, nullptr);
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        int changed = 0;
        ASSERT_EQ(player.decodeFrame(changed), int(i));
        EXPECT_EQ(texture->lastStreamedLines(), std::make_pair(steps[i].firstLine, steps[i].lines));
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                auto index = player.frameBuffer()[size_t(y) * kWidth + size_t(x)];
                // The texture is compared with the player's own frame buffer and palette, so lines
                // left out of an update must still hold the right colours.
                ASSERT_EQ(texture->gpuColourAt(x, y), player.palette()[index]) << x << "," << y;
            }
        }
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
    // A 16 x 10 film is drawn as one stretched texture at scale 2.
    player.renderFrame();
    auto renders = system_.callsOf(cx_test::DrawOp::TextureStretch);
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].width, 16);
    EXPECT_EQ(renders[0].height, 10);
    EXPECT_EQ(renders[0].scale, 2);
}

TEST_F(FliPlayerTest, LoadFailuresAreReportedAndLeaveTheReason) {
    DataFolder folder;
    // 0xAF11 is written as the magic number so the type check fails. The 11-byte file is rejected
    // as too short, and a 65535 x 65535 header as too large.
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
        // The error message is cleared before each case, so a reason found afterwards must come
        // from that case's load.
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

TEST_F(FliPlayerTest, FailedFrameLeavesTheTextureAlone) {
    FliWriter writer(4, 2);
    std::vector<uint8_t> picture(8, 3);
    // The frame holds a valid byte run followed by a chunk that makes the frame fail. The texture
    // must get no update even though the first chunk decoded.
    writer.frame().byteRun(picture).black();
    FliPlayer player;
    ASSERT_TRUE(start(player, writer.finish()));
    cx_test::LogCapture log;
    int changed = 0;
    EXPECT_EQ(player.decodeFrame(changed), -1);
    EXPECT_EQ(player.frameIndex(), -1);
    auto *texture = dynamic_cast<cx_test::FakeTexture *>(player.texture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->streamingUpdates(), 0);
}

TEST_F(FliPlayerTest, ResetKeepsTheTextureAndEmptiesThePlayer) {
    FliWriter writer(2, 2);
    writer.frame().byteRun(std::vector<uint8_t>(4, 1));
    FliPlayer player;
    ASSERT_TRUE(start(player, writer.finish()));
    int changed = 0;
    ASSERT_EQ(player.decodeFrame(changed), 0);
    // Reset drops the data, index, frame count, size and frame buffer, but the texture survives
    // for the next film.
    player.resetPlayer();
    EXPECT_FALSE(player.hasData());
    EXPECT_EQ(player.frameIndex(), -1);
    EXPECT_EQ(player.framesLeft(), 0);
    EXPECT_EQ(player.width(), 0);
    EXPECT_TRUE(player.frameBuffer().empty());
    EXPECT_NE(player.texture(), nullptr);
}

} // namespace
