/*
 * Checks LogoManager against logo files written into a temporary data folder. loadLogos reads
 * mlogos.dat, raw or packed, decodes it with a palette and lays the 32-pixel logos out in a
 * 1024-wide texture, 32 logos per row. draw fills a colour square and then copies or stretches the
 * logo over it. FakeSystem keeps every texture and draw call, so each test reads back what the
 * manager produced.
 */
#include "engine/logo_manager.h"

#include <gtest/gtest.h>

#include "engine/font_manager.h"
#include "engine/initialization_failed_exception.h"
#include "engine/palette.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using cx_eng::LogoManager;
using cx_test::Picture;

class LogoTest : public ::testing::Test {
  protected:
    // Builds count test pictures, appends extraBytes bytes of value 7 after the logo data and
    // writes the result, packed or not, as mlogos.dat.
    void writeLogos(int count, size_t extraBytes = 0, bool packed = false) {
        std::vector<Picture> logos;
        for (int i = 0; i < count; ++i) {
            logos.push_back(cx_test::logoPicture(i));
        }
        auto bytes = cx_test::logosFile(logos);
        bytes.insert(bytes.end(), extraBytes, 7);
        dir.write("mlogos.dat", packed ? cx_test::packedCopy(bytes) : bytes);
    }
    // Each load creates a texture, so the newest one held by the fake system is the one just
    // built.
    const cx_test::FakeTexture *texture() { return system.textures().back(); }

    cx_test::TempDir dir{"logos"};
    // Declared after dir because it reads dir.path(), and members are initialised in declaration
    // order.
    cx_test::ScopedDataSetFolder folder{dir.path()};
    cx_test::FakeSystem system;
    cx_eng::CXPalette palette =
        cx_eng::Palette::decode(cx_test::paletteFile(cx_test::patternPalette(4)));
    LogoManager logos;
};

TEST_F(LogoTest, LogosLandAtTheirPlacesFromRawAndPackedFiles) {
    for (bool packed : {false, true}) {
        writeLogos(40, 0, packed);
        logos.loadLogos(palette);
        ASSERT_EQ(logos.numLogos(), 40);
        // Logo 33 sits in column 33 % 32 = 1 and row 33 / 32 = 1, so at (32, 32). Forty logos fill
        // two rows, hence the 64-pixel height checked below.
        EXPECT_EQ(logos.positions()[33], (cx_eng::Point2D{32, 32}));
        const cx_test::FakeTexture *t = texture();
        EXPECT_EQ(t->width(), 1024);
        EXPECT_EQ(t->height(), 64);
        EXPECT_EQ(t->colourKey(), 254);
        EXPECT_TRUE(t->textureLoaded());
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(Picture::crop(t->pixels(), 1024, (i % 32) * 32, (i / 32) * 32, 32, 32),
                      cx_test::logoPicture(i))
                << "logo " << i << " packed " << packed;
        }
    }
}

TEST_F(LogoTest, CountIgnoresATrailingPartialLogo) {
    // Two logos with 952 spare bytes still count as two, and 1023 spare bytes alone count as none:
    // bytes too few for another whole logo are not counted.
    const std::pair<int, size_t> cases[] = {{2, 0}, {2, 952}, {0, 1023}};
    for (auto [count, extra] : cases) {
        writeLogos(count, extra);
        logos.loadLogos(palette);
        EXPECT_EQ(logos.numLogos(), count) << extra;
    }
}

TEST_F(LogoTest, MoreThanSixtyFourLogosGetATallerTexture) {
    writeLogos(70);
    logos.loadLogos(palette);
    // Seventy logos need three rows of 32 pixels. Logo 69 lands at column 69 % 32 = 5 and row 69 /
    // 32 = 2, so at (160, 64).
    EXPECT_EQ(texture()->height(), 96);
    EXPECT_EQ(Picture::crop(texture()->pixels(), 1024, 5 * 32, 64, 32, 32),
              cx_test::logoPicture(69));
}

TEST_F(LogoTest, ColourNumbersMapToPaletteIndexes) {
    // Colours 8 and -1 fall outside the table and both yield 6, the same as colour 0.
    const std::pair<int, int> cases[] = {{0, 6},  {1, 7},  {2, 14}, {3, 3}, {4, 11},
                                         {5, 12}, {6, 13}, {7, 15}, {8, 6}, {-1, 6}};
    for (auto [colour, index] : cases) {
        EXPECT_EQ(logos.getColorAtIndex(colour), index) << colour;
    }
}

TEST_F(LogoTest, DrawPutsTheLogoOnItsColourSquare) {
    writeLogos(3);
    logos.loadLogos(palette);
    // Small logo 2 in colour 7 gives a 32-pixel square in palette[15], then a straight copy from
    // the logo's cell at x = 2 × 32 = 64.
    logos.draw({10, 20}, 2, 7, false);
    // Big logo 1 in colour 0 gives a 64-pixel square in palette[6], and the cell at x 32 is
    // stretched by 2.
    logos.draw({100, 200}, 1, 0, true);
    const auto fills = system.callsOf(cx_test::DrawOp::FillRect);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].p, (cx_eng::Point2D{10, 20}));
    EXPECT_EQ(fills[0].width, 32);
    EXPECT_EQ(fills[0].colour, palette[15]);
    EXPECT_EQ(fills[1].width, 64);
    EXPECT_EQ(fills[1].height, 64);
    EXPECT_EQ(fills[1].colour, palette[6]);
    const auto small = system.callsOf(cx_test::DrawOp::TextureRender);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0].p, (cx_eng::Point2D{64, 0}));
    EXPECT_EQ(small[0].p2, (cx_eng::Point2D{10, 20}));
    const auto big = system.callsOf(cx_test::DrawOp::TextureStretch);
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big[0].p, (cx_eng::Point2D{32, 0}));
    EXPECT_EQ(big[0].scale, 2);
    // Index 254 shows the square; 255 is an ordinary colour here.
    EXPECT_EQ(texture()->colourAt(0, 0).a, 0);
    EXPECT_EQ(texture()->palette()[255], palette[255]);
}

TEST_F(LogoTest, BadColoursAndLogosDrawNothing) {
    writeLogos(3);
    logos.loadLogos(palette);
    cx_test::LogCapture log;
    // getColorAtIndex still answers for 8 and -1, yet draw logs an error and returns for them.
    // Logos 3 and -1 lie outside the three that were loaded.
    logos.draw({0, 0}, 0, 8, false);
    logos.draw({0, 0}, 0, -1, true);
    logos.draw({0, 0}, 3, 1, false);
    logos.draw({0, 0}, -1, 1, false);
    EXPECT_TRUE(system.drawCalls().empty());
    EXPECT_NE(log.text().find("Could not get color at index 8"), std::string::npos);
    EXPECT_NE(log.text().find("Could not get color at index -1"), std::string::npos);
}

TEST_F(LogoTest, MissingFileStopsStartUp) {
    try {
        // The fixture wrote no mlogos.dat, so loading must throw.
        logos.loadLogos(palette);
        ADD_FAILURE() << "no exception";
    } catch (const cx_eng::InitializationFailedException &e) {
        EXPECT_STREQ(e.what(), "Could not read mlogos.dat");
    }
}

TEST_F(LogoTest, SyntheticDataSetHasLogosAndTheIntroFont) {
    // Only the synthetic data set is present here, so both the logos and the intro font must come
    // from it.
    cx_test::writeSyntheticDataSet(dir.path());
    logos.loadLogos(palette);
    EXPECT_EQ(logos.numLogos(), 40);
    cx_eng::FontManager fonts;
    fonts.createIntroFont();
    EXPECT_EQ(fonts.introFont()->textHeight(false), 9);
    EXPECT_TRUE(fonts.introFont()->isPrintable(U'!'));
}

} // namespace
