/*
 * Tests MissionBriefing. loadBriefing reads a buffer laid out as information cost lines, a bar,
 * enhancement cost lines, a second bar, then text pieces. It keeps up to kTextCount texts,
 * converted to UTF-8, with line breaks tidied. The caller's last byte is never part of the text:
 * loadBriefing writes a zero there, so every buffer carries a spare byte. init_minimap then builds
 * a minimap from a Map and an overlay that marks agents, read from a LevelDataAll whose records
 * the fixture writes byte by byte. The parse cases are data-driven and share one loop that checks
 * the costs and all the texts.
 */
#include "kernel/missions/mission_briefing.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mission_file_reader.h"
#include "kernel/world/map.h"
#include "kernel/world/mini_map.h"
#include "support/briefing_builder.h"
#include "support/mutator.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"

namespace {

using cx_knl::MiniMap;
using cx_knl::MissionBriefing;
using cx_test::BriefingBuilder;
namespace LevelData = cx_knl::LevelData;

// The extra zero is the byte loadBriefing leaves out of the text and overwrites.
std::vector<uint8_t> bytesOf(const std::string &s) {
    std::vector<uint8_t> out(s.begin(), s.end());
    out.push_back(0); // the loader's spare byte
    return out;
}

// When ok is false the parse must fail, and the remaining fields are not checked.
struct ParseCase {
    const char *name;
    std::vector<uint8_t> buffer;
    bool ok;
    std::vector<int32_t> infoCosts;
    std::vector<int32_t> enhancementCosts;
    // Texts 0.. in order; the rest must be empty.
    std::vector<std::string> texts;
};

// Ten information costs, 100 to 1000, are accepted; eleven are refused. Each information gets its
// own text after the brief, so all eleven texts are filled.
BriefingBuilder tenInfos() {
    BriefingBuilder b;
    for (int i = 1; i <= 10; ++i) {
        b.infoCost(i * 100);
    }
    b.enhancementCost(7).text("Brief");
    for (int i = 1; i <= 10; ++i) {
        b.text("Info " + std::to_string(i));
    }
    return b;
}

std::vector<ParseCase> parseCases() {
    std::vector<ParseCase> cases;
    // With informations, each text is given a leading line feed.
    cases.push_back({"two informations and one enhancement",
                     BriefingBuilder()
                         .infoCost(100)
                         .infoCost(200)
                         .enhancementCost(50)
                         .text("Briefing")
                         .text("Info one")
                         .text("Info two")
                         .buffer(),
                     true,
                     {100, 200},
                     {50},
                     {"\nBriefing", "\nInfo one", "\nInfo two"}});
    // With no information costs, text 0 has no leading line feed and later pieces are dropped.
    cases.push_back({"no informations: no leading line feed",
                     BriefingBuilder().enhancementCost(5).text("Only").text("ignored").buffer(),
                     true,
                     {},
                     {5},
                     {"Only"}});
    // Two informations need three texts, but only two pieces are given, so the last piece is used
    // again.
    cases.push_back({"a missing information text repeats the last piece",
                     BriefingBuilder().infoCost(1).infoCost(2).text("Brief").text("One").buffer(),
                     true,
                     {1, 2},
                     {},
                     {"\nBrief", "\nOne", "\nOne"}});
    {
        std::vector<std::string> texts{"\nBrief"};
        for (int i = 1; i <= 10; ++i) {
            texts.push_back("\nInfo " + std::to_string(i));
        }
        cases.push_back({"ten informations get eleven texts",
                         tenInfos().buffer(),
                         true,
                         {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000},
                         {7},
                         texts});
    }
    // A negative cost or one that cannot be read becomes 0, a cost too large to hold is clamped to
    // kMaxCost, and leading spaces are skipped.
    cases.push_back({"negative, unreadable and huge costs",
                     BriefingBuilder()
                         .infoCost("-500")
                         .infoCost("abc")
                         .infoCost("99999999999999")
                         .infoCost("  42")
                         .enhancementCost("-1")
                         .text("T")
                         .buffer(),
                     true,
                     {0, 0, MissionBriefing::kMaxCost, 42},
                     {0},
                     {"\nT", "\nT", "\nT", "\nT", "\nT"}}); // no bar: every text gets the rest
    {
        BriefingBuilder eleven;
        for (int i = 0; i < 11; ++i) {
            eleven.infoCost(i);
        }
        // Eleven costs of either kind are one more than the parser takes, and the whole buffer is
        // refused, not cut down to ten.
        cases.push_back({"eleven information costs", eleven.text("x").buffer(), false, {}, {}, {}});
        BriefingBuilder elevenEnht;
        for (int i = 0; i < 11; ++i) {
            elevenEnht.enhancementCost(i);
        }
        cases.push_back(
            {"eleven enhancement costs", elevenEnht.text("x").buffer(), false, {}, {}, {}});
    }
    // Each of these buffers ends before the layout is complete, so the parser must stop and fail
    // rather than read past the end.
    cases.push_back({"ends before the second bar", bytesOf("100\n|\n50\n"), false, {}, {}, {}});
    cases.push_back({"cost line without a line feed", bytesOf("100"), false, {}, {}, {}});
    cases.push_back({"first bar is the last byte", bytesOf("|"), false, {}, {}, {}});
    cases.push_back({"second bar's skipped byte past the end", bytesOf("|\n|"), false, {}, {}, {}});
    // The explicit length keeps the embedded zero byte, which would otherwise end the string
    // literal.
    cases.push_back({"a zero byte among the costs",
                     bytesOf(std::string("1\n\0|\n|\nT", 8)),
                     false,
                     {},
                     {},
                     {}});
    // These two bytes carry no spare byte, and the bar is the only content.
    cases.push_back({"two bytes", {'|', '\n'}, false, {}, {}, {}});
    return cases;
}

TEST(MissionBriefingTest, ParsesTheCostsAndTextsOfEachBuffer) {
    for (auto &c : parseCases()) {
        SCOPED_TRACE(c.name);
        MissionBriefing briefing;
        // The case is copied because loadBriefing writes a zero into the buffer's last byte.
        auto buffer = c.buffer;
        ASSERT_EQ(briefing.loadBriefing(buffer.data(), static_cast<int>(buffer.size())), c.ok);
        if (!c.ok) {
            continue;
        }
        ASSERT_EQ(briefing.infoCount(), static_cast<int>(c.infoCosts.size()));
        for (size_t i = 0; i < c.infoCosts.size(); ++i) {
            EXPECT_EQ(briefing.infoCost(static_cast<int>(i)), c.infoCosts[i]) << "info " << i;
        }
        ASSERT_EQ(briefing.enhancementCount(), static_cast<int>(c.enhancementCosts.size()));
        for (size_t i = 0; i < c.enhancementCosts.size(); ++i) {
            EXPECT_EQ(briefing.enhancementCost(static_cast<int>(i)), c.enhancementCosts[i]);
        }
        // Every text slot is checked, so any text beyond the expected ones must be empty.
        for (int i = 0; i < MissionBriefing::kTextCount; ++i) {
            const std::string expected = i < static_cast<int>(c.texts.size()) ? c.texts[i] : "";
            EXPECT_EQ(briefing.text(i), expected) << "text " << i;
        }
    }
}

// A null buffer is refused. Out-of-range text indices give an empty string, and out-of-range costs
// give 0. There is no minimap until init_minimap is called.
TEST(MissionBriefingTest, NullBufferAndOutOfRangeQueriesAreHarmless) {
    MissionBriefing briefing;
    EXPECT_FALSE(briefing.loadBriefing(nullptr, 100));
    EXPECT_EQ(briefing.text(-1), "");
    EXPECT_EQ(briefing.text(MissionBriefing::kTextCount), "");
    EXPECT_EQ(briefing.infoCost(0), 0);
    EXPECT_EQ(briefing.enhancementCost(10), 0);
    EXPECT_EQ(briefing.minimap(), nullptr);
}

// A single line feed becomes a space, two or more become one blank line, and trailing line feeds
// are removed. Bytes above 127 become the UTF-8 characters listed, and a carriage return stays as
// it is.
TEST(MissionBriefingTest, LineBreaksBecomeSpacesAndParagraphsInUtf8) {
    struct Case {
        std::string piece;
        std::string text;
    };
    const Case cases[] = {
        {"x\ny\n\nz", "x y\n\nz"},
        {"x\n\n\n\ny", "x\n\ny"},
        {"trailing\n\n", "trailing"},
        {"caf\x82", "caf\xC3\xA9"},           // e acute
        {"\xE1\xDB", "\xC3\x9F\xE2\x96\x88"}, // sharp s, full block
        {"a\rb", "a\rb"},                     // 13 stays 13
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.piece);
        auto buffer = BriefingBuilder().text(c.piece).buffer();
        MissionBriefing briefing;
        ASSERT_TRUE(briefing.loadBriefing(buffer.data(), static_cast<int>(buffer.size())));
        EXPECT_EQ(briefing.text(0), c.text);
    }
}

// bytes() adds no spare byte, so the final "f" is taken as the spare and replaced by the zero that
// loadBriefing writes there.
TEST(MissionBriefingTest, TheLastByteIsNotPartOfTheText) {
    auto buffer = BriefingBuilder().text("Brief").bytes(); // no spare byte
    MissionBriefing briefing;
    ASSERT_TRUE(briefing.loadBriefing(buffer.data(), static_cast<int>(buffer.size())));
    EXPECT_EQ(briefing.text(0), "Brie");
    EXPECT_EQ(buffer.back(), 0);
}

TEST(MissionBriefingTest, DamagedBuffersNeverReadOutside) {
    cx_test::Mutator mutator(24);
    const std::vector<std::vector<uint8_t>> seeds = {
        tenInfos().buffer(),
        BriefingBuilder().infoCost(1).enhancementCost(2).text("A\n\nB").text("C").buffer(),
    };
    // Seeds alternate between the full ten-information buffer and a small one. Any buffer that is
    // accepted must stay within the count limits and have no negative cost.
    for (int round = 0; round < 2000; ++round) {
        auto buffer = mutator.mutate(seeds[round % seeds.size()], 24);
        // An exact-size heap copy, so the sanitizer sees any step past it.
        auto copy = std::make_unique<unsigned char[]>(buffer.size() + 1);
        std::copy(buffer.begin(), buffer.end(), copy.get());
        MissionBriefing briefing;
        if (briefing.loadBriefing(copy.get(), static_cast<int>(buffer.size()))) {
            EXPECT_LE(briefing.infoCount(), MissionBriefing::kMaxInfos);
            EXPECT_LE(briefing.enhancementCount(), MissionBriefing::kMaxEnht);
            for (int i = 0; i < briefing.infoCount(); ++i) {
                EXPECT_GE(briefing.infoCost(i), 0);
            }
        }
    }
}

TEST(MissionBriefingTest, SyntheticDataSetBriefingsParseInEveryLanguage) {
    cx_test::TempDir dir("briefings");
    cx_test::writeMissionFiles(dir.path());
    struct Case {
        const char *file;
        int infos, enhancements;
        const char *agent; // in UTF-8
    };
    const Case cases[] = {
        {"miss01.dat", 2, 2, "Agent:"},
        {"miss101.dat", 2, 2, "Agent \xC3\xA9lite:"},
        {"miss201.dat", 2, 2, "Agent f\xC3\xBCr:"},
        {"miss301.dat", 2, 2, "Agente:"},
        {"miss20.dat", 1, 1, "Agent:"},
        {"miss120.dat", 1, 1, "Agent \xC3\xA9lite:"},
        {"miss220.dat", 1, 1, "Agent f\xC3\xBCr:"},
        {"miss320.dat", 1, 1, "Agente:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // Each file is read with a 64 KiB limit, and a spare zero is appended before parsing.
        const auto file = cx_knl::readMissionFile(dir.path() / c.file, 1 << 16);
        ASSERT_TRUE(file.ok()) << file.reason;
        std::vector<uint8_t> buffer(file.bytes().begin(), file.bytes().end());
        buffer.push_back(0);
        MissionBriefing briefing;
        ASSERT_TRUE(briefing.loadBriefing(buffer.data(), static_cast<int>(buffer.size())));
        EXPECT_EQ(briefing.infoCount(), c.infos);
        EXPECT_EQ(briefing.enhancementCount(), c.enhancements);
        // Text 0 must start with a line feed and then the file's own word for "Agent", which
        // differs by language.
        EXPECT_EQ(briefing.text(0).rfind(std::string("\n") + c.agent, 0), 0u) << briefing.text(0);
        for (int i = 1; i <= c.infos; ++i) {
            EXPECT_GT(briefing.text(i).size(), 1u) << "text " << i;
        }
        // The text after the last information must be empty.
        EXPECT_EQ(briefing.text(c.infos + 1), "");
    }
}

// Marks of the agent overlay, from the first object of each column.
class BriefingOverlayTest : public ::testing::Test {
  protected:
    // Holds the raw sections and the per-column tile references that the overlay reads.
    std::unique_ptr<LevelData::LevelDataAll> level = std::make_unique<LevelData::LevelDataAll>();

    // Byte 28 of a people record is the type the overlay reads: in these tests 2 is an enemy agent
    // and 1 is a civilian, except for the squad's own records.
    void pedType(size_t ped, uint8_t type) {
        level->record(LevelData::kPeopleSection, ped)[28] = type;
    }
    // Byte 10 of a weapon record is its state, and 5 counts as held; the owner's reference is
    // written at byte 32.
    void heldWeapon(size_t weapon, uint8_t state, uint16_t owner) {
        auto record = level->record(LevelData::kWeaponsSection, weapon);
        record[10] = state;
        LevelData::put16(record, 32, owner);
    }
    // These are the references stored in a column, which the overlay resolves back to a record.
    static uint16_t ped(size_t k) { return LevelData::kPeopleSection.reference(k); }
    static uint16_t weapon(size_t w) { return LevelData::kWeaponsSection.reference(w); }
};

// People 0 and 5 are marked as ours whatever their type byte. Person 20, of type 2, is marked as
// an enemy. A weapon takes its owner's mark only when its state is 5 and its owner is an agent. A
// weapon lying on the ground, one with no owner and one held by a civilian are left unmarked, and
// so are cars and statics.
TEST_F(BriefingOverlayTest, MarksOurAgentsAndEnemyAgents) {
    pedType(5, 1);  // the squad's record, not an agent: still ours
    pedType(20, 2); // an enemy agent
    pedType(21, 1); // a civilian
    heldWeapon(0, 5, ped(20));
    heldWeapon(1, 5, ped(3));
    heldWeapon(2, 4, ped(20)); // lying on the ground
    heldWeapon(3, 5, 0);
    heldWeapon(4, 5, ped(21));
    struct Column {
        int x, y;
        uint16_t reference;
        int mark;
    };
    const Column columns[] = {
        {1, 1, ped(5), MiniMap::kOverlayOurAgent},
        {2, 1, ped(0), MiniMap::kOverlayOurAgent},
        {3, 1, ped(20), MiniMap::kOverlayEnemyAgent},
        {4, 1, ped(21), MiniMap::kOverlayNone},
        {5, 1, weapon(0), MiniMap::kOverlayEnemyAgent},
        {6, 1, weapon(1), MiniMap::kOverlayOurAgent},
        {7, 1, weapon(2), MiniMap::kOverlayNone},
        {8, 1, weapon(3), MiniMap::kOverlayNone},
        {9, 1, weapon(4), MiniMap::kOverlayNone},
        {127, 127, ped(20), MiniMap::kOverlayEnemyAgent},
        {10, 1, LevelData::kCarsSection.reference(0), MiniMap::kOverlayNone},
        {11, 1, LevelData::kStaticsSection.reference(0), MiniMap::kOverlayNone},
    };
    for (const auto &c : columns) {
        level->setTileIndex(c.x, c.y, c.reference);
    }
    MissionBriefing briefing;
    // No Map is given, so only the overlay can be checked.
    briefing.init_minimap(nullptr, *level);
    ASSERT_NE(briefing.minimap(), nullptr);
    for (const auto &c : columns) {
        EXPECT_EQ(briefing.getMinimapOverlay(c.x, c.y), c.mark) << c.x << "," << c.y;
    }
    EXPECT_EQ(briefing.getMinimapOverlay(0, 0), MiniMap::kOverlayNone);
}

TEST_F(BriefingOverlayTest, MinimapTakesTheMapsColours) {
    // Tile 100 is given type 12, and the minimap cell must take that type's colour.
    auto tiles = cx_test::typedTileManager({{100, 12}});
    cx_knl::Map map(tiles.get(), 1);
    std::vector<cx_eng::Tile *> cells = {tiles->getTile(100), tiles->getTile(0)};
    // The map is 1 wide, 2 tall and 1 level deep; the minimap takes its width and height from it.
    map.setTiles(1, 2, 1, cells.data());
    MissionBriefing briefing;
    briefing.init_minimap(&map, *level);
    ASSERT_NE(briefing.minimap(), nullptr);
    EXPECT_EQ(briefing.minimap()->width(), 1);
    EXPECT_EQ(briefing.minimap()->height(), 2);
    EXPECT_EQ(briefing.minimap()->getColourAt(0, 0), MiniMap::colourOfTileType(12));
}

TEST_F(BriefingOverlayTest, ColumnsOutsideTheOverlayAreUnmarked) {
    level->setTileIndex(0, 0, ped(0));
    MissionBriefing briefing;
    briefing.init_minimap(nullptr, *level);
    // The overlay covers columns 0 to 127 on each axis, so negative coordinates, 128 and larger
    // coordinates read as unmarked.
    const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {128, 0}, {0, 128}, {511, 511}};
    for (const auto &[x, y] : outside) {
        EXPECT_EQ(briefing.getMinimapOverlay(x, y), MiniMap::kOverlayNone) << x << "," << y;
    }
    EXPECT_EQ(briefing.getMinimapOverlay(0, 0), MiniMap::kOverlayOurAgent);
}

} // namespace
