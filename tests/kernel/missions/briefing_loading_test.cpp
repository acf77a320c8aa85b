// Loading a mission's briefing file: the language's name, the custom folder
// before the data set, packed files, and the level and map for its minimap.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "kernel/missions/mission_briefing.h"
#include "kernel/missions/mission_manager.h"
#include "support/asset_writers.h"
#include "support/briefing_builder.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"

namespace {

namespace fs = std::filesystem;
using cx_eng::AppContext;
using cx_knl::MissionBriefing;
using cx_knl::MissionManager;
using cx_test::BriefingBuilder;

// A briefing whose only text names where it came from; the text's last byte
// is the file's last byte, so a lost last byte shows.
BriefingBuilder tagged(const std::string &tag) {
    BriefingBuilder b;
    b.infoCost(300).enhancementCost(100);
    b.text("Briefing from " + tag).text("Info from " + tag);
    return b;
}

class BriefingLoadingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tiles_ = cx_test::typedTileManager();
        manager_ = std::make_unique<MissionManager>(tiles_.get());
    }
    // The level and map of mission 1 in `folder`.
    static void writeLevelAndMap(const fs::path &folder) {
        cx_test::syntheticMission1().write(folder / "game01.dat");
        cx_test::writeBytes(folder / "map01.dat", cx_test::syntheticTownMap());
    }
    void setLanguage(int language) {
        // The settings number English 4; 0 is the platform's choice.
        context_.readLanguage(language == AppContext::kLangEnglish ? 4 : language);
        ASSERT_EQ(context_.language(), language);
    }

    cx_test::ScopedEngineDataFolder engineData_{cx_test::repoDataFolder()};
    AppContext context_;
    cx_test::TempDir dataSet_{"briefing-data"};
    cx_test::TempDir custom_{"briefing-custom"};
    cx_test::ScopedDataSetFolder dataSetFolder_{dataSet_.path()};
    std::unique_ptr<cx_eng::TileManager> tiles_;
    std::unique_ptr<MissionManager> manager_;
};

TEST(BriefingFileNames, CarryTheLanguageDigitBeforeTheMissionNumber) {
    struct Case {
        int language;
        int mission;
        const char *name;
    };
    const Case cases[] = {
        {0, 5, "miss05.dat"},   {1, 5, "miss105.dat"},  {2, 5, "miss205.dat"},
        {3, 5, "miss305.dat"},  {3, 20, "miss320.dat"}, {4, 5, "miss05.dat"},
        {-1, 12, "miss12.dat"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MissionManager::briefingFileName(c.mission, c.language), c.name) << c.language;
    }
}

// Where each language's briefing comes from: a folder's file (the
// language's, else the English one) is final; the data set gives only the
// language's own file. Names in the folder may be in capitals, files packed.
TEST_F(BriefingLoadingTest, LanguageAndFallbackTable) {
    struct File {
        const char *name;
        bool packed = false;
    };
    struct Case {
        const char *what;
        int language;
        std::vector<File> folder;
        bool useFolder;
        std::vector<File> dataSet;
        const char *expected; // the tag of the file read, null for no briefing
    };
    const Case cases[] = {
        {"german, folder has only english",
         3,
         {{"miss01.dat"}},
         true,
         {{"miss301.dat"}},
         "folder miss01.dat"},
        {"german, folder has a capitalised german",
         3,
         {{"MISS301.DAT"}, {"miss01.dat"}},
         true,
         {},
         "folder MISS301.DAT"},
        {"italian, folder has it packed",
         2,
         {{"miss201.dat", true}},
         true,
         {},
         "folder miss201.dat"},
        {"french, folder has none for this mission",
         1,
         {{"miss05.dat"}},
         true,
         {{"miss101.dat"}},
         "data miss101.dat"},
        {"german, data set has german",
         3,
         {},
         false,
         {{"miss301.dat"}, {"miss01.dat"}},
         "data miss301.dat"},
        {"german, data set has only english", 3, {}, false, {{"miss01.dat"}}, nullptr},
        {"english, data set packed", 0, {}, false, {{"miss01.dat", true}}, "data miss01.dat"},
        {"french, data set has french", 1, {}, false, {{"miss101.dat"}}, "data miss101.dat"},
    };
    writeLevelAndMap(dataSet_.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path &folder : {dataSet_.path(), custom_.path()}) {
            for (const auto &entry : fs::directory_iterator(folder)) {
                if (entry.path().filename().string().rfind("miss", 0) == 0 ||
                    entry.path().filename().string().rfind("MISS", 0) == 0) {
                    fs::remove(entry.path());
                }
            }
        }
        for (const File &f : c.folder) {
            tagged(std::string("folder ") + f.name).write(custom_ / f.name, f.packed);
        }
        for (const File &f : c.dataSet) {
            tagged(std::string("data ") + f.name).write(dataSet_ / f.name, f.packed);
        }
        manager_->mapManager().missionDir_ = c.useFolder ? custom_.path().string() : "";
        setLanguage(c.language);

        std::unique_ptr<MissionBriefing> briefing = manager_->loadBriefing(1);
        if (c.expected == nullptr) {
            EXPECT_EQ(briefing, nullptr);
            continue;
        }
        ASSERT_NE(briefing, nullptr);
        // One information: each text after its line feed, whole to its last
        // byte.
        EXPECT_EQ(briefing->text(0), std::string("\nBriefing from ") + c.expected);
        EXPECT_EQ(briefing->text(1), std::string("\nInfo from ") + c.expected);
        EXPECT_EQ(briefing->infoCost(0), 300);
        EXPECT_EQ(briefing->enhancementCost(0), 100);
        EXPECT_NE(briefing->minimap(), nullptr);
    }
}

// The data set's own briefings come with the level and map they mark.
TEST_F(BriefingLoadingTest, SyntheticDataSetBriefingsLoadWithTheirMinimap) {
    cx_test::ScopedDataSetFolder shared(cx_test::sharedSyntheticDataSet());
    for (const int language : {0, 1, 2, 3}) {
        setLanguage(language);
        std::unique_ptr<MissionBriefing> briefing = manager_->loadBriefing(1);
        ASSERT_NE(briefing, nullptr) << language;
        EXPECT_EQ(briefing->infoCount(), 2) << language;
        EXPECT_NE(briefing->minimap(), nullptr);
        // Squad agents stand where the level puts them.
        bool ours = false;
        for (int i = 0; i < MissionBriefing::kOverlaySide * MissionBriefing::kOverlaySide; ++i) {
            ours = ours || briefing->getMinimapOverlay(i % 128, i / 128) == 1;
        }
        EXPECT_TRUE(ours) << language;
    }
}

// A briefing file needs its mission's level and map: from the folder when it
// holds them, else from the data set; with neither there is no briefing.
TEST_F(BriefingLoadingTest, FolderBriefingTakesTheLevelAndMapFromWhereverTheyAre) {
    setLanguage(AppContext::kLangEnglish);
    manager_->mapManager().missionDir_ = custom_.path().string();
    tagged("folder").write(custom_ / "miss01.dat");
    EXPECT_EQ(manager_->loadBriefing(1), nullptr) << "no level or map anywhere";

    writeLevelAndMap(dataSet_.path());
    EXPECT_NE(manager_->loadBriefing(1), nullptr) << "level and map of the data set";

    fs::remove(dataSet_ / "game01.dat");
    fs::remove(dataSet_ / "map01.dat");
    manager_->mapManager().clearCache();
    writeLevelAndMap(custom_.path());
    EXPECT_NE(manager_->loadBriefing(1), nullptr) << "level and map of the folder";
}

// Files that cannot be a briefing give none, and a folder's bad file is
// never replaced by the data set's good one.
TEST_F(BriefingLoadingTest, MissingEmptyAndMalformedFilesGiveNoBriefing) {
    BriefingBuilder elevenCosts;
    for (int i = 0; i < 11; ++i) {
        elevenCosts.infoCost(10 * i);
    }
    elevenCosts.enhancementCost(5).text("Too many");
    std::vector<uint8_t> brokenPack = tagged("x").packed();
    brokenPack.resize(brokenPack.size() / 2);

    struct Case {
        const char *what;
        std::optional<std::vector<uint8_t>> bytes; // nothing: no file
    };
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty", std::vector<uint8_t>{}},
        {"eleven information costs", elevenCosts.bytes()},
        {"no second bar", std::vector<uint8_t>{'1', '0', '\n', '|', '\n', '5', '\n'}},
        {"cut packed data", brokenPack},
        {"one byte", std::vector<uint8_t>{'|'}},
    };
    writeLevelAndMap(dataSet_.path());
    tagged("data").write(dataSet_ / "miss01.dat");
    setLanguage(AppContext::kLangEnglish);
    manager_->mapManager().missionDir_ = custom_.path().string();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = custom_ / "miss01.dat";
        fs::remove(path);
        if (c.bytes) {
            cx_test::writeBytes(path, *c.bytes);
        }
        EXPECT_EQ(manager_->loadBriefingFromPath(path.string()), nullptr);
        if (c.bytes) {
            EXPECT_EQ(manager_->loadBriefing(1), nullptr) << "the data set's is not tried";
        }
    }
    // The data set's file itself is good.
    manager_->mapManager().missionDir_.clear();
    EXPECT_NE(manager_->loadBriefing(1), nullptr);
}

} // namespace
