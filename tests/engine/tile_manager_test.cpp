/*
 * Checks tile decoding and loading. unpackBlocks4 turns one 20-byte row (a 4-byte mask and four
 * 4-byte bit planes) into 32 pixel indices; decodeTiles builds from the tile file and the type
 * table a 1024x768 atlas of 256 cells of 64x48, sixteen to a row, and one Tile per id. loadTiles
 * reads hblk01.dat and col01.dat, raw or packed, from the data-set folder and uploads the atlas as
 * a texture keyed on index 255. setPalette only works after loadTiles and combines hpal files into
 * the atlas colours.
 */
#include "engine/tile_manager.h"

#include <gtest/gtest.h>

#include "engine/initialization_failed_exception.h"
#include "engine/palette.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using cx_eng::CXColor;
using cx_eng::Tile;
using cx_eng::TileManager;
using cx_test::Picture;

// Three tiles unlike each other: a busy pattern with holes, one opaque pixel,
// and a tile with only its right-bottom subtile drawn.
std::map<int, Picture> knownTiles() {
    // Ids 1, 17 and 255 are drawn; every other id is expected to decode to a blank 64x48 picture.
    std::map<int, Picture> tiles;
    tiles[1] = Picture::pattern(64, 48, 3, 7, 1, 16, 5);
    Picture single(64, 48);
    single.set(40, 20, 9);
    tiles[17] = single;
    Picture corner(64, 48);
    // Only x 32..63 and y 32..47 are filled, with (x + y) % 16 so each value stays within 0..15.
    for (int y = 32; y < 48; ++y) {
        for (int x = 32; x < 64; ++x) {
            corner.set(x, y, static_cast<uint8_t>((x + y) % 16));
        }
    }
    tiles[255] = corner;
    return tiles;
}

Picture atlasTile(const std::vector<uint8_t> &atlas, int id) {
    // Ids run sixteen to an atlas row: id 17 sits at (64, 48), id 255 at (960, 720).
    return Picture::crop(atlas, TileManager::kAtlasWidth, (id % 16) * 64, (id / 16) * 48, 64, 48);
}

TEST(TileRowTest, DecodesMaskAndPlanes) {
    struct Case {
        const char *name;
        std::array<uint8_t, 20> row;
        std::array<uint8_t, 32> expected;
    };
    std::array<uint8_t, 20> allMasked = {0xFF, 0xFF, 0xFF, 0xFF};
    allMasked.fill(0xFF);
    std::array<uint8_t, 32> clear;
    clear.fill(255);
    std::array<uint8_t, 20> onePixel = {};
    // Bytes 0-3 are the mask and each plane takes four bytes after it, so byte 8 starts plane 1,
    // whose bit adds 2; the high bit of a byte is the leftmost pixel.
    onePixel[8] = 0x80; // plane of value 2, first byte, leftmost pixel
    std::array<uint8_t, 32> firstIsTwo = {};
    firstIsTwo[0] = 2;
    std::array<uint8_t, 20> lastFifteen = {};
    lastFifteen[0] = 0xFF;
    lastFifteen[1] = 0xFF;
    lastFifteen[2] = 0xFF;
    // 0xFE in the mask's last byte leaves only pixel 31 unmasked; setting the low bit of each
    // plane's last byte gives it 1 + 2 + 4 + 8 = 15, and every other pixel reads 255.
    lastFifteen[3] = 0xFE;
    for (int plane = 0; plane < 4; ++plane) {
        lastFifteen[4 + plane * 4 + 3] = 0x01;
    }
    std::array<uint8_t, 32> onlyLast;
    onlyLast.fill(255);
    onlyLast[31] = 15;
    const Case cases[] = {{"mask hides whatever the planes hold", allMasked, clear},
                          {"plane value 2 on the first pixel", onePixel, firstIsTwo},
                          {"all planes on the last pixel", lastFifteen, onlyLast}};
    for (const Case &c : cases) {
        std::array<uint8_t, 32> pixels = {};
        cx_eng::unpackBlocks4(c.row.data(), pixels.data());
        EXPECT_EQ(pixels, c.expected) << c.name;
    }
}

TEST(TileManagerTest, DecodedAtlasEqualsTheEncodedTiles) {
    const auto tiles = knownTiles();
    TileManager manager;
    std::vector<uint8_t> atlas;
    ASSERT_TRUE(manager.decodeTiles(cx_test::tilesFile(tiles), cx_test::tileTypesFile({}), atlas));
    // 256 cells of 64x48 make 16 x 64 = 1024 columns by 16 x 48 = 768 rows.
    ASSERT_EQ(atlas.size(), size_t(1024 * 768));
    for (int id = 0; id < 256; ++id) {
        auto it = tiles.find(id);
        const Picture expected = it != tiles.end() ? it->second : Picture(64, 48);
        EXPECT_EQ(atlasTile(atlas, id), expected) << "tile " << id;
        ASSERT_NE(manager.getTile(static_cast<unsigned char>(id)), nullptr);
        // Only the three known tiles report drawn(); blank ones still get a Tile and an atlas
        // position.
        EXPECT_EQ(manager.getTile(static_cast<unsigned char>(id))->drawn(), it != tiles.end())
            << "tile " << id;
        EXPECT_EQ(manager.getTile(static_cast<unsigned char>(id))->atlasPosition(),
                  (cx_eng::Point2D{(id % 16) * 64, (id / 16) * 48}));
    }
}

TEST(TileManagerTest, TypesKeepOneToSixteenOnly) {
    TileManager manager;
    std::vector<uint8_t> atlas;
    ASSERT_TRUE(manager.decodeTiles(
        cx_test::tilesFile({}),
        cx_test::tileTypesFile({{1, 0}, {2, 1}, {3, 16}, {4, 17}, {5, 200}, {6, 9}}), atlas));
    const std::pair<int, int> expected[] = {{1, 0}, {2, 1}, {3, 16}, {4, 0}, {5, 0}, {6, 9}};
    for (auto [id, type] : expected) {
        EXPECT_EQ(manager.getTile(static_cast<unsigned char>(id))->type(), type) << "tile " << id;
    }
}

TEST(TileManagerTest, RoadConnexionsByTileId) {
    const std::pair<int, int> cases[] = {
        {80, 0xCC},  {81, 0x33},  {106, 0xB7}, {107, 0x7B}, {108, 0xDE}, {109, 0xED}, {110, 0x96},
        {111, 0xA5}, {112, 0x5A}, {113, 0x69}, {120, 0x82}, {121, 0x24}, {122, 0x41}, {123, 0x18},
        {225, 0xFF}, {226, 0xFF}, {0, 0},      {82, 0},     {227, 0}};
    for (auto [id, mask] : cases) {
        // Each Tile is built directly with only its id varying; ids not listed as road pieces,
        // such as 0, 82 and 227, get mask 0.
        EXPECT_EQ(Tile(id, true, Tile::kNone, {}).getEdgeConnexionsForRoadTile(), mask)
            << "tile " << id;
    }
}

TEST(TileManagerTest, DamagedFilesAreRefusedWithoutReadingOutside) {
    const auto good = cx_test::tilesFile(knownTiles());
    struct Case {
        const char *name;
        std::vector<uint8_t> hblk;
        std::vector<uint8_t> types;
        const char *reason;
    };
    auto pastEnd = good;
    // Tile 3, subtile 2: 100 bytes before the end, so its 320 bytes overrun.
    const uint32_t off = static_cast<uint32_t>(good.size() - 100);
    for (int i = 0; i < 4; ++i) {
        pastEnd[3 * 24 + 2 * 4 + i] = static_cast<uint8_t>(off >> (8 * i));
    }
    auto huge = good;
    // Byte 3 is the most significant of tile 5's first offset, so 0x7F puts it past 0x7F000000.
    huge[5 * 24 + 3] = 0x7F; // offset far beyond the file
    const Case cases[] = {
        {"subtile overruns the file", pastEnd, cx_test::tileTypesFile({}), "Tile 3 subtile 2"},
        {"offset beyond the file", huge, cx_test::tileTypesFile({}), "Tile 5 subtile 0"},
        {"index cut short", std::vector<uint8_t>(good.begin(), good.begin() + 6000),
         cx_test::tileTypesFile({}), "tile index"},
        {"type table cut short", good, cx_test::tileTypesFile({}, 255), "col01.dat holds 255"},
    };
    for (const Case &c : cases) {
        TileManager manager;
        std::vector<uint8_t> atlas;
        std::string failure;
        EXPECT_FALSE(manager.decodeTiles(c.hblk, c.types, atlas, &failure)) << c.name;
        EXPECT_NE(failure.find(c.reason), std::string::npos) << c.name << ": " << failure;
        // A failed first decode leaves no tiles at all.
        EXPECT_EQ(manager.getTile(3), nullptr) << c.name;
        // A damaged reload keeps the tiles that holders point at.
        ASSERT_TRUE(manager.decodeTiles(good, cx_test::tileTypesFile({}), atlas));
        const Tile *before = manager.getTile(1);
        EXPECT_FALSE(manager.decodeTiles(c.hblk, c.types, atlas)) << c.name;
        // The same Tile object survives a failed decode, so pointers taken before it stay valid.
        EXPECT_EQ(manager.getTile(1), before) << c.name;
    }
}

class TileFilesTest : public ::testing::Test {
  protected:
    void writeTiles(bool packed) {
        auto hblk = cx_test::tilesFile(knownTiles());
        // Tile 1 gets type 5, which the load test reads back.
        auto col = cx_test::tileTypesFile({{1, 5}});
        if (packed) {
            hblk = cx_test::packedCopy(hblk);
            col = cx_test::packedCopy(col);
        }
        dir.write("hblk01.dat", hblk);
        dir.write("col01.dat", col);
    }
    void writePalette(int n, const std::vector<cx_test::Rgb6> &entries) {
        // The file name uses a single digit, so n is expected from 0 to 9.
        dir.write("hpal0" + std::to_string(n) + ".dat", cx_test::paletteFile(entries));
    }

    cx_test::TempDir dir{"tiles"};
    // Members start in order: the folder is built from dir's path, and the FakeSystem lets the
    // test see textures loadTiles makes.
    cx_test::ScopedDataSetFolder folder{dir.path()};
    cx_test::FakeSystem system;
};

TEST_F(TileFilesTest, LoadTilesBuildsTheAtlasSurfaceFromRawAndPackedFiles) {
    for (bool packed : {false, true}) {
        // Both formats are written to the same names, so each pass replaces the last; back() is
        // the texture just made.
        writeTiles(packed);
        TileManager manager;
        ASSERT_TRUE(manager.loadTiles()) << packed;
        const cx_test::FakeTexture *atlas = system.textures().back();
        EXPECT_EQ(atlas->width(), 1024);
        EXPECT_EQ(atlas->height(), 768);
        EXPECT_EQ(atlas->colourKey(), 255);
        for (const auto &[id, picture] : knownTiles()) {
            EXPECT_EQ(atlasTile(atlas->pixels(), id), picture) << "tile " << id << " " << packed;
        }
        EXPECT_EQ(manager.getTile(1)->type(), 5);
    }
}

TEST_F(TileFilesTest, LoadTilesThrowsOnMissingOrDamagedFiles) {
    cx_test::LogCapture log;
    // Each check uses a fresh manager, and a load that does not throw is reported as a failure.
    auto expectThrow = [](const std::string &text) {
        TileManager manager;
        try {
            manager.loadTiles();
            ADD_FAILURE() << "no exception, expected " << text;
        } catch (const cx_eng::InitializationFailedException &e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    };
    // With no files at all the type table is reported first.
    expectThrow("Could not read file col01.dat");
    dir.write("col01.dat", cx_test::tileTypesFile({}));
    expectThrow("Failed to load tiles data in file hblk01.dat");
    auto hblk = cx_test::tilesFile(knownTiles());
    dir.write("hblk01.dat", std::vector<uint8_t>(hblk.begin(), hblk.end() - 1));
    // A tile file one byte short fails with the same message as a missing one; only the log tells
    // them apart.
    expectThrow("Failed to load tiles data in file hblk01.dat");
    EXPECT_NE(log.text().find("lies outside hblk01.dat"), std::string::npos);
    dir.write("hblk01.dat", hblk);
    dir.write("col01.dat", cx_test::tileTypesFile({}, 100));
    // A type table of 100 entries is reported as unreadable, like a missing file.
    expectThrow("Could not read file col01.dat");
}

TEST_F(TileFilesTest, SetPaletteBeforeLoadTilesIsRefused) {
    writePalette(4, cx_test::patternPalette(4));
    cx_test::LogCapture log;
    TileManager manager;
    EXPECT_FALSE(manager.setPalette(4));
    EXPECT_NE(log.text().find("Tiles are not loaded"), std::string::npos);
    // A refused call leaves the palette at its default, opaque black, and creates no texture.
    EXPECT_EQ(manager.palette()[10], (CXColor{0, 0, 0, 255}));
    EXPECT_EQ(system.texturesCreated(), 0);
}

TEST_F(TileFilesTest, MissionPalettesShareTheBaseColours) {
    writeTiles(false);
    const auto base = cx_test::patternPalette(4);
    const auto own = cx_test::patternPalette(2);
    writePalette(4, base);
    writePalette(2, own);
    TileManager manager;
    ASSERT_TRUE(manager.loadTiles());
    ASSERT_TRUE(manager.setPalette(2));
    auto expand = [](cx_test::Rgb6 c) {
        return CXColor{cx_eng::Palette::expandComponent(c.r), cx_eng::Palette::expandComponent(c.g),
                       cx_eng::Palette::expandComponent(c.b), 255};
    };
    for (int i = 0; i < 256; ++i) {
        // Mission palette 2 takes its first 16 entries from hpal02.dat and the rest from base
        // hpal04.dat; palette 4 is the base alone.
        EXPECT_EQ(manager.palette()[i], expand(i < 16 ? own[i] : base[i])) << i;
    }
    ASSERT_TRUE(manager.setPalette(4));
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(manager.palette()[i], expand(base[i])) << i;
    }
    const cx_test::FakeTexture *atlas = system.textures().back();
    EXPECT_TRUE(atlas->textureLoaded());
    EXPECT_EQ(atlas->palette()[255].a, 0); // the colour key
    // Tile 1's cell starts at x 64, so x 66 is its pixel (2, 0), whose index is looked up in the
    // base palette.
    EXPECT_EQ(atlas->gpuColourAt(64 + 2, 0), expand(base[knownTiles()[1].at(2, 0)]));
}

TEST_F(TileFilesTest, ComponentsExpandAndShortFilesEndInBlack) {
    writeTiles(false);
    writePalette(5, {{63, 32, 1}, {0, 16, 62}});
    TileManager manager;
    ASSERT_TRUE(manager.loadTiles());
    ASSERT_TRUE(manager.setPalette(5));
    // Six-bit components widen to eight bits, for example 63 to 255, 32 to 130 and 1 to 4; entries
    // past the file's end are opaque black.
    EXPECT_EQ(manager.palette()[0], (CXColor{255, 130, 4, 255}));
    EXPECT_EQ(manager.palette()[1], (CXColor{0, 65, 251, 255}));
    EXPECT_EQ(manager.palette()[2], (CXColor{0, 0, 0, 255}));
    // One byte short of entry 1's blue: the whole entry is black.
    dir.write("hpal05.dat", std::vector<uint8_t>{63, 63, 63, 10, 10});
    ASSERT_TRUE(manager.setPalette(5));
    EXPECT_EQ(manager.palette()[1], (CXColor{0, 0, 0, 255}));
}

TEST_F(TileFilesTest, MissingPaletteFilesKeepThePalette) {
    writeTiles(false);
    writePalette(5, cx_test::patternPalette(5));
    TileManager manager;
    ASSERT_TRUE(manager.loadTiles());
    ASSERT_TRUE(manager.setPalette(5));
    const auto before = manager.palette();
    cx_test::LogCapture log;
    // Palette 1 is refused for want of base hpal04.dat, though palette 5 loaded above without it;
    // palette 7 has no file of its own.
    EXPECT_FALSE(manager.setPalette(1));
    EXPECT_NE(log.text().find("Could not read base palette hpal04.dat"), std::string::npos);
    EXPECT_FALSE(manager.setPalette(3));
    EXPECT_FALSE(manager.setPalette(7));
    EXPECT_NE(log.text().find("Could not read file hpal07.dat"), std::string::npos);
    // None of the failed calls changed the palette.
    EXPECT_EQ(manager.palette(), before);
}

TEST_F(TileFilesTest, DrawTileCopiesItsAtlasRectangle) {
    writeTiles(false);
    TileManager manager;
    ASSERT_TRUE(manager.loadTiles());
    // Tile 17's cell is at (64, 48), so one 64x48 copy from there lands at (100, 50).
    manager.drawTile(manager.getTile(17), 100, 50);
    const auto calls = system.callsOf(cx_test::DrawOp::TextureRender);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].p, (cx_eng::Point2D{64, 48}));
    EXPECT_EQ(calls[0].p2, (cx_eng::Point2D{100, 50}));
    EXPECT_EQ(calls[0].width, 64);
    EXPECT_EQ(calls[0].height, 48);
}

} // namespace
