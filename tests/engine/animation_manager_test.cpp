/*
 * Checks how AnimationManager, fed by OriginalFilesAnimationLoader, reads the element, frame and
 * animation tables and the hspr-0 sprite bank from a temporary data folder. It also checks that
 * tables of wrong length or with dangling indexes are refused, that frames are drawn as chains of
 * elements, and how the faction head texture is built. Each test writes the files with writeFiles,
 * loads them with load, and reads back the fake system's textured draw calls through draws, which
 * empties the record each time. The heads are bank sprites 41 to 46, copied into a texture 128
 * pixels wide with one 16 pixel row per faction colour.
 */
#include "engine/animation_manager.h"

#include <gtest/gtest.h>

#include "engine/animation_loader.h"
#include "engine/initialization_failed_exception.h"
#include "engine/palette.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using cx_eng::AnimationManager;
using cx_eng::OriginalFilesAnimationLoader;
using cx_test::Picture;

// Head j: a 12 x 10 face whose pixels of index 6 take the faction colour.
Picture headPicture(int j) {
    // Row 4, columns 2 to 9, is painted with index 6, the pixels that recolouring replaces;
    // FactionHeadsTakeTheirRowColour rebuilds this same picture to get its expectation.
    Picture p = Picture::pattern(12, 10, 1, 2, j, 16, 7);
    for (int x = 2; x < 10; ++x) {
        p.set(x, 4, 6);
    }
    return p;
}

// A game bank of 60 planar sprites, the heads at 41..46.
cx_test::SpriteBankWriter gameBank() {
    cx_test::SpriteBankWriter bank(false);
    for (int i = 0; i < 60; ++i) {
        // Each other sprite is an 8 x 8 pattern made from its own index, so RecordsDecodeAsWritten
        // can rebuild sprite 7's expected pixels from the number alone.
        bank.add(i >= 41 && i <= 46 ? headPicture(i - 41) : Picture::pattern(8, 8, 1, 1, i, 16));
    }
    return bank;
}

// Returns the message of an InitializationFailedException thrown by load, or an empty string when
// load completes; any other exception passes through.
std::string loadFailure(const std::function<void()> &load) {
    try {
        load();
    } catch (const cx_eng::InitializationFailedException &e) {
        return e.what();
    }
    return "";
}

class AnimationTest : public ::testing::Test {
  protected:
    // All five files are rewritten on each call, so a case that broke or deleted one file leaves
    // the next case a whole set; with packed, each file goes through packedCopy and the same
    // content reaches the loader's unpacking path.
    void writeFiles(const cx_test::AnimationTablesWriter &tables, bool packed = false) {
        const auto bank = gameBank();
        auto put = [&](const char *name, const std::vector<uint8_t> &bytes) {
            dir.write(name, packed ? cx_test::packedCopy(bytes) : bytes);
        };
        put("hspr-0.tab", bank.tab());
        put("hspr-0.dat", bank.dat());
        put("HELE-0.ANI", tables.elements());
        put("HFRA-0.ANI", tables.frames());
        put("HSTA-0.ANI", tables.animations());
    }
    // Both steps run, and an InitializationFailedException from either reaches loadFailure as its
    // message.
    void load() {
        OriginalFilesAnimationLoader().loadAnimations(manager);
        manager.checkLoadIsOk();
    }
    // Only TextureExtended calls are returned, and the record is emptied, so each check counts
    // just the draws made since the previous call.
    std::vector<cx_test::DrawCall> draws() {
        auto calls = system.callsOf(cx_test::DrawOp::TextureExtended);
        system.clearDrawCalls();
        return calls;
    }
    cx_eng::Point2D atlasOf(int sprite) {
        return {manager.sprites().sprite(sprite)->x(), manager.sprites().sprite(sprite)->y()};
    }

    // Declared before folder because members initialise in declaration order and folder takes
    // dir's path.
    cx_test::TempDir dir{"anim"};
    cx_test::ScopedDataSetFolder folder{dir.path()};
    cx_test::FakeSystem system;
    AnimationManager manager;
};

TEST_F(AnimationTest, RecordsDecodeAsWritten) {
    cx_test::AnimationTablesWriter tables;
    tables.element(41, -3, 7, true, 1);
    tables.element(2, 300, -300, false, 0);
    tables.frame(0, 32, 48, 256, 1);
    tables.frame(1, 8, 9, 0, 0);
    tables.animation(1);
    for (int i = 0; i < 9; ++i) { // a table long enough to be packed
        tables.animation(0);
    }
    // Added after the animations, these still become element 2 and frame 2: the writer keeps one
    // list per table, as the sizes 3, 3 and 10 below confirm.
    tables.element(3, 0, 0, false, 0);
    tables.frame(0, 1, 1, 0, 0);
    for (bool packed : {false, true}) {
        writeFiles(tables, packed);
        // Emptied before each pass so the size checks see that pass's records only.
        manager.reset();
        load();
        ASSERT_EQ(manager.elements().size(), 3u);
        const auto &e = manager.elements()[0];
        EXPECT_EQ(e.sprite, 41); // stored as its table offset 246
        EXPECT_EQ(e.xOffset, -3);
        EXPECT_EQ(e.yOffset, 7);
        EXPECT_TRUE(e.flipped); // stored as 0x0100
        EXPECT_EQ(e.nextElement, 1);
        EXPECT_EQ(manager.elements()[1].xOffset, 300);
        ASSERT_EQ(manager.frames().size(), 3u);
        const auto &f = manager.frames()[0];
        EXPECT_EQ(f.firstElement, 0);
        EXPECT_EQ(f.width, 32);
        EXPECT_EQ(f.height, 48);
        EXPECT_EQ(f.flags, 256);
        EXPECT_EQ(f.nextFrame, 1);
        ASSERT_EQ(manager.animations().size(), 10u);
        EXPECT_EQ(manager.animations()[0], 1);
        EXPECT_EQ(manager.animations()[1], 0);
        // The game bank came with the check: its pictures are the encoded ones.
        const cx_eng::Sprite *s = manager.sprites().sprite(7);
        // The first texture is read as the 1024 pixel wide atlas; sprite 7's 8 x 8 cell in it must
        // match the pattern written to the bank.
        EXPECT_EQ(Picture::crop(system.textures().front()->pixels(), 1024, s->x(), s->y(), 8, 8),
                  Picture::pattern(8, 8, 1, 1, 7, 16));
    }
}

TEST_F(AnimationTest, TablesOfBrokenLengthAreRefused) {
    cx_test::AnimationTablesWriter tables;
    // A valid base set; each case below spoils one of its three tables.
    tables.cycle(2, 1);
    struct Case {
        const char *file;
        std::vector<uint8_t> bytes;
        const char *message;
    };
    const Case cases[] = {
        {"HELE-0.ANI", std::vector<uint8_t>(25), "Error in reading file HELE-0.ANI"},
        {"HFRA-0.ANI", std::vector<uint8_t>(12), "Error in reading file HFRA-0.ANI"},
        {"HSTA-0.ANI", std::vector<uint8_t>(3), "Error in reading file HSTA-0.ANI"},
    };
    for (const Case &c : cases) {
        writeFiles(tables);
        dir.write(c.file, c.bytes);
        manager.reset();
        EXPECT_EQ(loadFailure([&] { load(); }), c.message);
        // A missing table must give the same message as one of wrong length; the next case's
        // writeFiles puts the file back.
        std::filesystem::remove(dir / c.file);
        manager.reset();
        EXPECT_EQ(loadFailure([&] { load(); }), c.message);
    }
}

TEST_F(AnimationTest, DanglingIndexesAreRefusedInCheckOrder) {
    struct Case {
        const char *name;
        std::function<void(cx_test::AnimationTablesWriter &)> build;
        const char *message;
    };
    const Case cases[] = {
        {"element next",
         [](auto &t) {
             // The element's next (1) and the frame's element (5) and next (7) are all out of
             // range, yet the element message comes: elements are checked before frames.
             t.element(1, 0, 0, false, 1);
             t.frame(5, 0, 0, 0, 7);
         },
         "GameSpriteFrameElement references an element out of limits"},
        {"frame next before its element",
         [](auto &t) {
             t.element(1, 0, 0, false, 0);
             // With one element and one frame, frame element 3 and next frame 1 both dangle; the
             // frame message shows a frame's next is checked before its element.
             t.frame(3, 0, 0, 0, 1);
         },
         "GameSpriteFrame references a frame out of limits"},
        {"frame element",
         [](auto &t) {
             t.element(1, 0, 0, false, 0);
             t.frame(1, 0, 0, 0, 0);
         },
         "GameSpriteFrame references an element out of limits"},
        {"animation frame",
         [](auto &t) {
             t.element(1, 0, 0, false, 0);
             t.frame(0, 0, 0, 0, 0);
             t.animation(1);
         },
         "Animation references a frame out of limits"},
    };
    for (const Case &c : cases) {
        cx_test::AnimationTablesWriter tables;
        c.build(tables);
        writeFiles(tables);
        manager.reset();
        EXPECT_EQ(loadFailure([&] { load(); }), c.message) << c.name;
    }
}

TEST_F(AnimationTest, FramesCycleAndTellTheirLastFrame) {
    cx_test::AnimationTablesWriter tables;
    // four's frames are table entries 0 to 3 and one's single frame is entry 4, which the
    // getFrameFromFrameIndx checks below rely on.
    const int four = tables.cycle(4, 10); // sprites 10..13
    const int one = tables.cycle(1, 20);
    writeFiles(tables);
    load();
    EXPECT_EQ(manager.lastFrame(four), 3);
    EXPECT_EQ(manager.lastFrame(one), 0);
    EXPECT_EQ(manager.lastFrame(99), 0);
    EXPECT_TRUE(manager.lastFrame(four, 3));
    EXPECT_FALSE(manager.lastFrame(four, 2));
    EXPECT_TRUE(manager.lastFrame(99, 0));

    const struct {
        int frame;
        int sprite;
        bool last;
    } cases[] = {{0, 10, false}, {2, 12, false}, {3, 13, true}, {4, 10, false}};
    // Frame 4 of the four-frame cycle wraps to sprite 10 and is not the last; drawFrame returns
    // whether the frame it drew is the last one.
    for (const auto &c : cases) {
        EXPECT_EQ(manager.drawFrame(four, c.frame, {100, 50}, -1), c.last) << c.frame;
        const auto calls = draws();
        ASSERT_EQ(calls.size(), 1u) << c.frame;
        EXPECT_EQ(calls[0].p, atlasOf(c.sprite)) << c.frame;
        EXPECT_EQ(calls[0].p2, (cx_eng::Point2D{100, 50}));
    }
    EXPECT_FALSE(manager.drawFrame(99, 0, {0, 0}, -1));
    EXPECT_TRUE(draws().empty());
    // Frame positions within an animation, from any frame of its cycle.
    EXPECT_EQ(manager.getFrameFromFrameIndx(0), 0);
    EXPECT_EQ(manager.getFrameFromFrameIndx(2), 2);
    EXPECT_EQ(manager.getFrameFromFrameIndx(3), 3);
    // Entry 4 is the first frame of one, so its position is 0; 500 lies past the table and also
    // gives 0.
    EXPECT_EQ(manager.getFrameFromFrameIndx(4), 0);
    EXPECT_EQ(manager.getFrameFromFrameIndx(500), 0);
}

TEST_F(AnimationTest, ElementChainsDrawAtTheirOffsets) {
    cx_test::AnimationTablesWriter tables;
    tables.element(1, 0, 0, false, 0); // element 0 ends chains
    tables.element(5, -4, 6, true, 2);
    tables.element(6, 10, 0, false, 0);
    tables.frame(1, 16, 16, 256, 0);
    tables.animation(0);
    writeFiles(tables);
    load();
    // Drawing starts at the frame's element 1, since element 0 only ends chains: sprite 5 lands
    // flipped at (20 - 4, 30 + 6) = (16, 36), then element 2 puts sprite 6 at (30 + 10, 30) = (30,
    // 30) and links to 0, which stops.
    EXPECT_TRUE(manager.drawFrame(0, 0, {20, 30}, -1));
    const auto calls = draws();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].p, atlasOf(5));
    EXPECT_EQ(calls[0].p2, (cx_eng::Point2D{16, 36}));
    EXPECT_TRUE(calls[0].flip);
    EXPECT_EQ(calls[1].p, atlasOf(6));
    EXPECT_EQ(calls[1].p2, (cx_eng::Point2D{30, 30}));
    EXPECT_FALSE(calls[1].flip);
}

TEST_F(AnimationTest, ChainsThatLoopStopAfterEveryElement) {
    // Frames and elements added by hand: a chain that never reaches 0.
    manager.addFrameElement({1, 0, 0, false, 1});
    manager.addFrameElement({2, 0, 0, false, 0});
    manager.addFrameElement({3, 0, 0, false, 1});
    manager.addFrame({2, 8, 8, 256, 0});
    manager.addFramesAnimation(0);
    // The files hold empty tables; checkLoadIsOk alone, with no loader run, checks the hand-made
    // tables and brings in the game bank.
    writeFiles(cx_test::AnimationTablesWriter());
    manager.checkLoadIsOk();
    manager.drawFrame(0, 0, {0, 0}, -1);
    EXPECT_EQ(draws().size(), 2u); // elements 2 and 1, then 0 ends it
    // Element 3 links to itself; the frame starting there must still end, after one draw per table
    // element.
    manager.addFrameElement({4, 0, 0, false, 3});
    manager.addFrame({3, 8, 8, 256, 1});
    manager.addFramesAnimation(1);
    manager.drawFrame(1, 0, {0, 0}, -1);
    EXPECT_EQ(draws().size(), 4u); // element 3 links to itself: one pass over the table
}

TEST_F(AnimationTest, FactionHeadsTakeTheirRowColour) {
    cx_test::AnimationTablesWriter tables;
    tables.element(43, 2, 3, false, 0);
    tables.frame(0, 16, 16, 256, 0);
    tables.animation(0);
    writeFiles(tables);
    load();
    const auto palette = cx_eng::Palette::decode(cx_test::paletteFile(cx_test::patternPalette(2)));
    ASSERT_TRUE(manager.setPalette(palette));
    ASSERT_TRUE(manager.headSpritesLoaded());
    // The head texture is the last one made, and it must carry the palette just set.
    const cx_test::FakeTexture *heads = system.textures().back();
    ASSERT_EQ(heads->width(), 128);
    EXPECT_EQ(heads->palette()[20], palette[20]);
    // Colour index each of the eight rows puts in place of 6, row 0 first; every other head pixel
    // is copied unchanged into the cell.
    const uint8_t rowColour[8] = {6, 7, 14, 11, 11, 12, 13, 15};
    for (int row = 0; row < 8; ++row) {
        for (int j = 0; j < 6; ++j) {
            Picture expected(16, 16);
            const Picture head = headPicture(j);
            for (int y = 0; y < head.height; ++y) {
                for (int x = 0; x < head.width; ++x) {
                    const uint8_t p = head.at(x, y);
                    expected.set(x, y, p == 6 ? rowColour[row] : p);
                }
            }
            EXPECT_EQ(Picture::crop(heads->pixels(), 128, j * 16, row * 16, 16, 16), expected)
                << "row " << row << " head " << j;
        }
    }
    // Colour 10: row 2 of the head texture; -1: the bank's own sprite.
    manager.drawFrame(0, 0, {100, 100}, 10);
    manager.drawFrame(0, 0, {100, 100}, -1);
    const auto calls = draws();
    ASSERT_EQ(calls.size(), 2u);
    // Head 43 is j = 2, so its cell in row 2 starts at (2 * 16, 2 * 16) = (32, 32); it is drawn at
    // (100 + 2, 100 + 3) with the head's own 12 x 10 size, not the 16 x 16 cell.
    EXPECT_EQ(calls[0].p, (cx_eng::Point2D{32, 32}));
    EXPECT_EQ(calls[0].p2, (cx_eng::Point2D{102, 103}));
    EXPECT_EQ(calls[0].width, 12);
    EXPECT_EQ(calls[0].height, 10);
    EXPECT_EQ(calls[0].textureId, heads->id());
    EXPECT_EQ(calls[1].p, atlasOf(43));
    EXPECT_NE(calls[1].textureId, heads->id());
}

TEST_F(AnimationTest, PlayerColourChangeRebuildsOnlyWhenItDiffers) {
    writeFiles(cx_test::AnimationTablesWriter());
    manager.checkLoadIsOk();
    ASSERT_TRUE(manager.setPalette(cx_eng::Palette::black()));
    const cx_test::FakeTexture *heads = system.textures().back();
    const int loads = heads->loadCount();
    // Row 0 already uses 6, so the texture is not loaded again; 99 rebuilds it, changing row 0's
    // index-6 pixel at (2, 4) while row 1, at y 20, keeps 7.
    manager.setPlayerFactionColor(6);
    EXPECT_EQ(heads->loadCount(), loads);
    manager.setPlayerFactionColor(99);
    EXPECT_EQ(heads->loadCount(), loads + 1);
    EXPECT_EQ(heads->pixelAt(2, 4), 99);
    EXPECT_EQ(heads->pixelAt(2, 16 + 4), 7);
}

TEST_F(AnimationTest, HeadsOutsideTheBankAreRefusedAndDrawnUncoloured) {
    cx_test::LogCapture log;
    struct Case {
        const char *name;
        std::function<void(cx_test::SpriteBankWriter &)> damage;
    };
    const Case cases[] = {
        {"table ends before head 46",
         [](auto &b) {
             // A bank of 45 sprites has no entries for heads 45 and 46.
             b = cx_test::SpriteBankWriter(false);
             for (int i = 0; i < 45; ++i) {
                 b.add(Picture(8, 8, 1));
             }
         }},
        {"head data past the end", [](auto &b) { b.setEntry(44, 1u << 20, 16, 16); }},
        {"head rows cut by the end",
         [](auto &b) { b.setEntry(46, static_cast<uint32_t>(b.dat().size() - 20), 12, 10); }},
    };
    for (const Case &c : cases) {
        auto bank = gameBank();
        c.damage(bank);
        EXPECT_FALSE(manager.loadHeadSprites(bank.tab(), bank.dat())) << c.name;
        EXPECT_FALSE(manager.headSpritesLoaded()) << c.name;
    }
    EXPECT_NE(log.text().find("lies outside hspr-0.tab / hspr-0.dat"), std::string::npos);
    // Through the files: the bank itself loads (its own check is separate),
    // the heads do not, and no head texture is made.
    auto bank = gameBank();
    bank.setEntry(44, 1u << 20, 16, 16);
    dir.write("hspr-0.tab", bank.tab());
    dir.write("hspr-0.dat", bank.dat());
    // The overload without arguments reads the two hspr-0 files from the data folder.
    manager.loadHeadSprites();
    EXPECT_FALSE(manager.headSpritesLoaded());
    EXPECT_EQ(manager.factionHeadTexture(), nullptr);
}

TEST_F(AnimationTest, HeadsLargerThanACellAreCut) {
    auto bank = gameBank();
    // Last column and row: uncut, it would overrun the buffer. No index 6 in it.
    const Picture big = Picture::pattern(40, 30, 1, 1, 0, 6);
    bank.set(46, big);
    ASSERT_TRUE(manager.loadHeadSprites(bank.tab(), bank.dat()));
    // The buffer is 128 x 128: eight 16 pixel rows across 128 columns, of which the six heads use
    // 96.
    const auto pixels = manager.buildFactionHeadPixels();
    ASSERT_EQ(pixels.size(), 128u * 128);
    // Head 46 is j = 5 in the last row, so its cell starts at (80, 112); only the picture's
    // top-left 16 x 16 reaches it.
    EXPECT_EQ(Picture::crop(pixels, 128, 80, 112, 16, 16),
              Picture::crop(big.pixels, 40, 0, 0, 16, 16));
    EXPECT_EQ(pixels[96], 255); // columns past the six heads stay clear
}

} // namespace
