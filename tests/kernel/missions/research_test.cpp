// Research projects: funding, hourly progression and its cost, weapons
// brought back, completion opening the next project, and the saved-game
// section in both byte orders, whole and damaged.
#include "kernel/missions/research.h"

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kernel/missions/mod_manager.h"
#include "kernel/missions/research_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "support/campaign_sections.h"
#include "support/log_capture.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "support/weapon_table.h"
#include "utils/event_manager.h"
#include "utils/model_listener.h"

namespace research_test {

namespace {

using cx_knl::Mod;
using cx_knl::Research;
using cx_knl::ResearchEndEvent;
using cx_knl::ResearchManager;
using cx_knl::Weapon;
using cx_test::ResearchPointRecord;
using cx_test::ResearchRecord;
using cx_test::ResearchSectionRecord;
using cx_test::SaveLayout;
using cx_test::SectionFile;
using Point = Research::ProgressPoint;

// Per cent as the research screen shows it.
std::string shown(float percent) {
    // Rounds to two decimals, so the tests compare progress as text instead of as exact floats.
    return fmt::format("{:.2f}", percent);
}

// Each point prints as (percent, hours, level) followed by a space. An empty list gives "", and
// one point gives "(100.00, 240, 0) ".
std::string describe(const std::vector<Point> &points) {
    std::string text;
    for (const Point &p : points) {
        text += fmt::format("({}, {}, {}) ", shown(p.percent), p.hours, p.level);
    }
    return text;
}

// Keeps list order, so a project replaced in place shows up at the same index.
std::vector<int> weaponTypesOf(ResearchManager &manager) {
    std::vector<int> types;
    for (const Research *r : manager.getAvailableWeaponsSearch().elements()) {
        types.push_back(r->getWeaponType());
    }
    return types;
}

// Gives (part, version) pairs in the mod list's order.
std::vector<std::pair<int, int>> modsOf(ResearchManager &manager) {
    std::vector<std::pair<int, int>> mods;
    for (const Research *r : manager.getAvailableModsSearch().elements()) {
        mods.emplace_back(r->getModType(), r->getModVersion());
    }
    return mods;
}

// A running project of that base funding raised to `level`.
Research runningProject(int baseFunding, int level) {
    Research research(Weapon::kWeaponTypeUzi, "Uzi", baseFunding, Weapon::WeaponType(0));
    // Each incrFunding call raises the level by one from 0. The result is not checked, and a later
    // test shows that incrFunding refuses at level 9.
    for (int i = 0; i < level; ++i) {
        research.incrFunding();
    }
    // The status is set directly, so updateProgression runs without any manager.
    research.setStatus(Research::kStatusRunning);
    return research;
}

// Remembers the projects that ended, by id and name.
struct EndListener {
    void onEnd(ResearchEndEvent *event) {
        // The event is read when it fires, and only the formatted text is kept.
        ended.push_back(fmt::format("{} {}", event->research->getId(), event->research->getName()));
    }
    std::vector<std::string> ended;
};

// An engine data folder with the full research table and every weapon, and
// the two catalogues research feeds.
class ResearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeTable(cx_test::researchTableText());
        std::vector<int> all;
        // One weapon row for each type from 1 to 16, which covers every type the research chains
        // below reach.
        for (int type = 1; type <= 16; ++type) {
            all.push_back(type);
        }
        dir_.write("ref/weapons.dat", cx_test::weaponTableText(all));
    }
    // Loads in these tests raise the static project counter, so restoring it keeps ids in later
    // tests independent.
    void TearDown() override { Research::researchCnt = savedCount_; }

    void writeTable(const std::string &text) { dir_.write("ref/research.dat", text); }

    // Reads a section written by the test kit into the manager.
    bool load(const std::vector<uint8_t> &bytes, SaveLayout layout) {
        SectionFile file(bytes, layout);
        // The file carries the layout's version, so one loader call covers both layouts.
        return manager_.loadFromFile(file.file(), file.version());
    }

    std::vector<uint8_t> save(SaveLayout layout) {
        SectionFile file(layout);
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(manager_.saveToFile(file.file()));
        return file.bytes();
    }

    // Declared first, so it records the counter before any member below can change it.
    int savedCount_ = Research::researchCnt;
    cx_test::TempDir dir_{"research"};
    cx_test::ScopedEngineDataFolder folder_{dir_.path()};
    cx_knl::WeaponManager weapons_;
    cx_knl::ModManager mods_;
    // Declared after the two catalogues it is given, so they are built before it and destroyed
    // after it.
    ResearchManager manager_{&weapons_, &mods_};
};

// --- Progression -------------------------------------------------------------

TEST(ResearchProgression, HoursFundingAndMoneyGiveTheExpectedPointsAndCost) {
    struct Case {
        const char *name;
        int baseFunding;
        int level;
        short hours;
        int money;
        int cost;
        std::string points;
        int status;
    };
    // The hourly cost is funding / 24 in whole units. Base 100 at level 0 costs 4 an hour, so 240
    // hours cost 960. Money of 25 buys 6 hours: a cost of 24, and 6/240 = 2.50%. Base 10 gives 0
    // an hour and needs no money. Level 9 of base 24 funds 2400, or 100 an hour, and completes
    // after 24 of the 30 hours. Because its level changed from 0, it keeps the level-0 start
    // point.
    const Case cases[] = {
        {"level 0 ends after 240 hours at 4 an hour", 100, 0, 240, 10000, 960, "(100.00, 240, 0) ",
         Research::kStatusComplete},
        {"level 9 ends after 24 hours at 100 an hour", 24, 9, 30, 10000, 2400,
         "(0.00, 0, 0) (100.00, 24, 9) ", Research::kStatusComplete},
        {"money for 6 of 10 hours", 100, 0, 10, 25, 24, "(2.50, 6, 0) ", Research::kStatusRunning},
        {"30 hours replace the first point", 100, 0, 30, 10000, 120, "(12.48, 30, 0) ",
         Research::kStatusRunning},
        {"no money, no progress", 100, 0, 30, 0, 0, "(0.00, 0, 0) ", Research::kStatusRunning},
        {"free research runs whatever the money", 10, 0, 30, 0, 0, "(12.48, 30, 0) ",
         Research::kStatusRunning},
        {"a negative step does nothing", 100, 0, -5, 10000, 0, "(0.00, 0, 0) ",
         Research::kStatusRunning},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Research research = runningProject(c.baseFunding, c.level);
        // Returns the money spent, which falls short of hours × rate when the money or completion
        // ends the step early.
        EXPECT_EQ(research.updateProgression(c.hours, c.money), c.cost);
        EXPECT_EQ(describe(research.getProgressList()), c.points);
        EXPECT_EQ(research.getStatus(), c.status);
    }
}

TEST(ResearchProgression, AFundingChangeStartsANewPoint) {
    Research research = runningProject(100, 0);
    // 30 hours at level 0 reach 12.48%. At level 1 the full run is 120 hours, so the remaining
    // 87.52% adds 105 hours: 30 + 105 = 135.
    EXPECT_EQ(research.getProjectedHour(), 240);
    research.updateProgression(30, 10000);
    ASSERT_TRUE(research.incrFunding());
    EXPECT_EQ(research.getProjectedHour(), 135);
    EXPECT_EQ(research.getCurrFunding(), 200);
    // Level 1 costs 200 / 24 = 8 an hour. The change of level starts a second point instead of
    // extending the first.
    EXPECT_EQ(research.updateProgression(30, 10000), 30 * (200 / 24));
    EXPECT_EQ(describe(research.getProgressList()), "(12.48, 30, 0) (37.38, 60, 1) ");
}

TEST(ResearchProgression, FundingStopsAtBothEndsAndNoFundingHaltsTheProject) {
    Research research = runningProject(24, 9);
    EXPECT_EQ(research.getCurrFunding(), 2400);
    // Level 9 is the top, so incrFunding returns false and leaves the level unchanged.
    EXPECT_FALSE(research.incrFunding());
    EXPECT_EQ(research.getFundingLevel(), 9);

    Research halted = runningProject(100, 0);
    // Lowering from level 0 reaches -1 with funding 0. The projection keeps 240, no hours pass
    // however many are asked, and -1 is the floor.
    ASSERT_TRUE(halted.decrFunding());
    EXPECT_EQ(halted.getFundingLevel(), -1);
    EXPECT_EQ(halted.getCurrFunding(), 0);
    EXPECT_EQ(halted.getProjectedHour(), 240);
    EXPECT_EQ(halted.updateProgression(100, 10000), 0);
    EXPECT_EQ(describe(halted.getProgressList()), "(0.00, 0, 0) ");
    EXPECT_FALSE(halted.decrFunding());
    EXPECT_EQ(halted.getFundingLevel(), -1);
}

TEST(ResearchProgression, EveryLevelNeedsItsHoursFromNothing) {
    // With no progress, the projected hour is 240 / (level + 1), truncated; for example 240 / 7 =
    // 34.28 gives 34.
    const int hours[] = {240, 120, 80, 60, 48, 40, 34, 30, 26, 24};
    for (int level = 0; level <= 9; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(runningProject(100, level).getProjectedHour(), hours[level]);
    }
}

// --- The manager ---------------------------------------------------------------

TEST_F(ResearchTest, ANewCampaignOffersFourWeaponsAndTheSecondVersionOfEveryPart) {
    ASSERT_TRUE(manager_.reset());
    // reset builds the starting projects from the table: weapon types 4, 6, 7 and 12, and each of
    // the six parts at version value 1.
    EXPECT_EQ(weaponTypesOf(manager_), (std::vector<int>{4, 6, 7, 12}));
    EXPECT_EQ(modsOf(manager_),
              (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}));
    EXPECT_EQ(manager_.getCurrSearch(), nullptr);
    const Research *uzi = manager_.getAvailableWeaponsSearch().at(0);
    // Names are table keys, not display text. The Uzi's table base funding is 48, and its chain
    // leads to type 5.
    EXPECT_EQ(uzi->getName(), "RES_W4");
    EXPECT_EQ(uzi->getBaseFunding(), 48);
    EXPECT_EQ(uzi->getNextWeaponType(), 5);
    EXPECT_EQ(uzi->getStatus(), Research::kStatusNotStarted);
}

TEST_F(ResearchTest, AnEntryThatCannotBeBuiltStopsTheResetKeepingWhatCameBefore) {
    struct Case {
        const char *name;
        std::string replaced;
        std::string entry;
        size_t weapons;
        size_t mods;
        const char *logged;
    };
    const std::string w7 = cx_test::researchWeaponEntry(7, {"RES_W7", "120", ""});
    const std::string m2 = cx_test::researchModEntry(2, 1, {"RES_M2_1", "120", ""});
    // Each case edits one entry of the full table. A bad weapon 7 leaves two weapons and no mods,
    // while a bad mod 2 leaves all four weapons and mods 0 and 1. So weapons are built before
    // mods, and reset stops at the first bad entry.
    const Case cases[] = {
        {"mod funding 0", m2, cx_test::researchModEntry(2, 1, {"RES_M2_1", "0", ""}), 4, 2,
         "Cannot load mod research 2, version 1"},
        {"mod without a name", m2, cx_test::researchModEntry(2, 1, {"", "120", ""}), 4, 2,
         "Cannot load mod research 2, version 1"},
        {"negative mod funding", m2, cx_test::researchModEntry(2, 1, {"RES_M2_1", "-5", ""}), 4, 2,
         "Cannot load mod research 2, version 1"},
        {"weapon without funding", w7, cx_test::researchWeaponEntry(7, {"RES_W7", "", ""}), 2, 0,
         "Cannot load weapon research 7"},
        {"negative weapon funding", w7, cx_test::researchWeaponEntry(7, {"RES_W7", "-1", ""}), 2, 0,
         "Cannot load weapon research 7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string table = cx_test::researchTableText();
        const size_t at = table.find(c.replaced);
        ASSERT_NE(at, std::string::npos);
        table.replace(at, c.replaced.size(), c.entry);
        writeTable(table);
        cx_test::LogCapture log;
        EXPECT_FALSE(manager_.reset());
        EXPECT_EQ(manager_.getAvailableWeaponsSearch().size(), c.weapons);
        EXPECT_EQ(manager_.getAvailableModsSearch().size(), c.mods);
        // The log must name the entry that failed.
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
}

TEST_F(ResearchTest, AMissingTableIsReportedWithItsPath) {
    std::filesystem::remove(dir_.path() / "ref/research.dat");
    cx_test::LogCapture log;
    EXPECT_FALSE(manager_.reset());
    EXPECT_NE(log.text().find("File "), std::string::npos);
    // The message carries the path, which starts after "File " and ends in the table's name.
    EXPECT_NE(log.text().find("research.dat cannot be read"), std::string::npos) << log.text();
}

// A new campaign and a saved game build their projects from one reading of
// the table: what the file says later is not theirs, and a table that was
// never read is reported as before.
TEST_F(ResearchTest, ATableIsReadOnceForTheProjectsBuiltFromIt) {
    ResearchManager::Table table;
    // A Table read once serves every loadResearch call it is passed. The file is removed after the
    // first call, yet the laser and legs still build. A fresh Table, or none, reads the file again
    // and fails.
    std::unique_ptr<Research> uzi(manager_.loadResearch(Weapon::kWeaponTypeUzi, table));
    ASSERT_NE(uzi, nullptr);
    std::filesystem::remove(dir_.path() / "ref/research.dat");
    std::unique_ptr<Research> laser(manager_.loadResearch(Weapon::kWeaponTypeLaser, table));
    std::unique_ptr<Research> legs(
        manager_.loadResearch(Mod::kModTypeLegs, Mod::kModVersion2, table));
    EXPECT_NE(laser, nullptr);
    EXPECT_NE(legs, nullptr);

    cx_test::LogCapture log;
    ResearchManager::Table unread;
    EXPECT_EQ(manager_.loadResearch(Weapon::kWeaponTypeLaser, unread), nullptr);
    EXPECT_EQ(manager_.loadResearch(Weapon::kWeaponTypeLaser), nullptr);
    EXPECT_NE(log.text().find("research.dat cannot be read"), std::string::npos) << log.text();
}

TEST_F(ResearchTest, ANextWeaponOutsideTheChainableTypesMeansNone) {
    writeTable(cx_test::researchWeaponEntry(4, {"RES_W4", "48", "3"}) +
               cx_test::researchWeaponEntry(6, {"RES_W6", "48", "13"}));
    std::unique_ptr<Research> uzi(manager_.loadResearch(Weapon::kWeaponTypeUzi));
    std::unique_ptr<Research> laser(manager_.loadResearch(Weapon::kWeaponTypeLaser));
    ASSERT_TRUE(uzi && laser);
    // In the next-weapon column, 3 comes back as 0, meaning no next weapon, while 13 stays 13.
    EXPECT_EQ(uzi->getNextWeaponType(), 0);
    EXPECT_EQ(laser->getNextWeaponType(), 13);
}

TEST_F(ResearchTest, ProcessSpendsOnlyOnTheRunningProjectAndCompletesIt) {
    ASSERT_TRUE(manager_.reset());
    // Nothing is running yet, so process spends nothing.
    EXPECT_EQ(manager_.process(10, 10000), 0);
    Research *uzi = manager_.getAvailableWeaponsSearch().at(0);
    Research *legs = manager_.getAvailableModsSearch().at(0);
    manager_.start(uzi);
    // Starting legs suspends the Uzi, so only one project runs at a time.
    manager_.start(legs);
    EXPECT_EQ(uzi->getStatus(), Research::kStatusSuspended);
    EXPECT_EQ(manager_.getCurrSearch(), legs);
    // Legs, version 2: 24 a day costs 1 an hour.
    EXPECT_EQ(manager_.process(10, 10000), 10);
    // 10 hours give 4.16%, the same hourly rate as base 100 at level 0, because both are projected
    // at 240 hours.
    EXPECT_EQ(describe(legs->getProgressList()), "(4.16, 10, 0) ");

    EndListener listener;
    ListenerHandle handle = EventManager::listen(&listener, &EndListener::onEnd);
    const int legsId = legs->getId();
    // Only the 230 hours left are charged out of the 1000 asked. The project ends, fires one
    // ResearchEndEvent named with its table key, and leaves nothing running.
    EXPECT_EQ(manager_.process(1000, 10000), 230);
    EventManager::remove_callback(handle);
    EXPECT_EQ(listener.ended, std::vector<std::string>{fmt::format("{} RES_M0_1", legsId)});
    EXPECT_EQ(manager_.getCurrSearch(), nullptr);
    EXPECT_EQ(manager_.process(10, 10000), 0);
    // Completing legs at value 1 makes that version the highest held.
    EXPECT_EQ(mods_.getHighestVersion(Mod::kModTypeLegs)->version(), Mod::kModVersion2);
}

TEST_F(ResearchTest, AStepOfMoreHoursThanAPointHoldsIsCappedNotWrapped) {
    // 65536 + 10 would become 10 if cut to 16 bits. Each step must still finish the Uzi and swap
    // it for type 5.
    const int steps[] = {40000, 65536 + 10, INT_MAX};
    for (int hours : steps) {
        SCOPED_TRACE(hours);
        ASSERT_TRUE(manager_.reset());
        Research *uzi = manager_.getAvailableWeaponsSearch().at(0);
        manager_.start(uzi);
        // Uzi: 48 a day costs 2 an hour for 240 hours.
        EXPECT_EQ(manager_.process(hours, 100000), 480);
        EXPECT_EQ(weaponTypesOf(manager_), (std::vector<int>{5, 6, 7, 12}));
    }
}

TEST_F(ResearchTest, CompletionReplacesAProjectInPlaceOrEndsItsChain) {
    struct Case {
        const char *name;
        bool weapon;
        int index;
        std::vector<int> weaponsAfter;
        std::vector<std::pair<int, int>> modsAfter;
    };
    const std::vector<std::pair<int, int>> fresh = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}};
    // Completion replaces the Uzi at index 0 with type 5 in place. The flamer at index 2 ends its
    // chain, and the list shrinks to three. The access card at index 3 becomes 13. Mods go from
    // value 1 to 2 at the same index.
    const Case cases[] = {
        {"uzi leads to 5", true, 0, {5, 6, 7, 12}, fresh},
        {"flamer ends its chain", true, 2, {4, 6, 12}, fresh},
        {"access card leads to 13", true, 3, {4, 6, 7, 13}, fresh},
        {"legs 2 lead to legs 3",
         false,
         0,
         {4, 6, 7, 12},
         {{0, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"brain 2 lead to brain 3",
         false,
         5,
         {4, 6, 7, 12},
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(manager_.reset());
        auto &list =
            c.weapon ? manager_.getAvailableWeaponsSearch() : manager_.getAvailableModsSearch();
        Research *done = list.at(c.index);
        const int type = c.weapon ? static_cast<int>(done->getWeaponType())
                                  : static_cast<int>(done->getModType());
        manager_.start(done);
        // complete also clears the current project.
        manager_.complete(done);
        EXPECT_EQ(weaponTypesOf(manager_), c.weaponsAfter);
        EXPECT_EQ(modsOf(manager_), c.modsAfter);
        EXPECT_EQ(manager_.getCurrSearch(), nullptr);
        if (c.weapon) {
            EXPECT_NE(weapons_.getAvailable(Weapon::WeaponType(type)), nullptr);
        } else {
            EXPECT_NE(mods_.getHighestVersion(Mod::EModType(type)), nullptr);
        }
        // A chain that ended may leave the index past the list's end. Otherwise the project now at
        // that index has not started.
        if (c.index < static_cast<int>(list.size())) {
            EXPECT_EQ(list.at(c.index)->getStatus(), Research::kStatusNotStarted);
        }
    }
    // The third version ends the part's chain.
    ASSERT_TRUE(manager_.reset());
    // Two completions of the first part: value 1 leads to 2, and 2 ends the chain, leaving five
    // parts.
    manager_.complete(manager_.getAvailableModsSearch().at(0));
    manager_.complete(manager_.getAvailableModsSearch().at(0));
    EXPECT_EQ(manager_.getAvailableModsSearch().size(), 5u);
    EXPECT_EQ(mods_.getHighestVersion(Mod::kModTypeLegs)->version(), Mod::kModVersion3);
}

TEST_F(ResearchTest, AWeaponBroughtBackGivesItsProjectAQuarterOnce) {
    ASSERT_TRUE(manager_.reset());
    // Index 1 of the starting list is type 6, the laser.
    Research *laser = manager_.getAvailableWeaponsSearch().at(1);
    Weapon *found = weapons_.getWeapon(Weapon::kWeaponTypeLaser);
    ASSERT_NE(found, nullptr);
    // A found weapon adds one point: 25% at hour 0 with level -1. This cuts the projection from
    // 240 to 180 hours. A second find, or a null weapon, changes nothing and returns false.
    EXPECT_TRUE(manager_.handleWeaponDiscovered(found));
    EXPECT_TRUE(found->isDiscovered());
    EXPECT_EQ(laser->getName(), found->getName());
    EXPECT_EQ(describe(laser->getProgressList()), "(0.00, 0, 0) (25.00, 0, -1) ");
    EXPECT_EQ(laser->getProjectedHour(), 180);
    EXPECT_FALSE(manager_.handleWeaponDiscovered(found));
    EXPECT_EQ(laser->getProgressList().size(), 2u);
    EXPECT_FALSE(manager_.handleWeaponDiscovered(nullptr));

    // Progress after the improvement keeps the improvement's point.
    manager_.start(laser);
    // 10 hours add 4.16 to the 25, and the new point takes level 0.
    manager_.process(10, 100000);
    EXPECT_EQ(describe(laser->getProgressList()), "(0.00, 0, 0) (25.00, 0, -1) (29.16, 10, 0) ");

    // A project built later for a weapon already found starts a quarter on.
    std::unique_ptr<Research> again(manager_.loadResearch(Weapon::kWeaponTypeLaser));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(describe(again->getProgressList()), "(0.00, 0, 0) (25.00, 0, -1) ");
}

TEST_F(ResearchTest, AWeaponBroughtBackCompletesAProjectAtEightyPerCent) {
    ASSERT_TRUE(manager_.reset());
    Research *uzi = manager_.getAvailableWeaponsSearch().at(0);
    manager_.start(uzi);
    // 193 hours of the Uzi reach 80.29%. A find at that point ends the project at once instead of
    // adding 25%.
    manager_.process(193, 100000);
    ASSERT_EQ(shown(uzi->getProgressList().back().percent), "80.29");
    EndListener listener;
    ListenerHandle handle = EventManager::listen(&listener, &EndListener::onEnd);
    Weapon *found = weapons_.getWeapon(Weapon::kWeaponTypeUzi);
    EXPECT_TRUE(manager_.handleWeaponDiscovered(found));
    EventManager::remove_callback(handle);
    EXPECT_EQ(listener.ended.size(), 1u);
    EXPECT_EQ(weaponTypesOf(manager_), (std::vector<int>{5, 6, 7, 12}));
    EXPECT_EQ(manager_.getCurrSearch(), nullptr);
    EXPECT_TRUE(weapons_.isAvailable(found));
    // A weapon already available no longer counts as a new find, and the list stays as it was.
    EXPECT_FALSE(manager_.handleWeaponDiscovered(found));
    EXPECT_EQ(weaponTypesOf(manager_), (std::vector<int>{5, 6, 7, 12}));
}

TEST_F(ResearchTest, AProjectForATypeTheCatalogueCannotBuildSkipsTheWeapon) {
    writeTable(cx_test::researchWeaponEntry(0, {"RES_W0", "24", ""}));
    // Type 0 has a table entry, so the project builds; no catalogue weapon comes of it, and the
    // catalogue stays empty.
    std::unique_ptr<Research> none(manager_.loadResearch(Weapon::WeaponType(0)));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(describe(none->getProgressList()), "(0.00, 0, 0) ");
    EXPECT_EQ(weapons_.catalogueSize(), 0u);
}

// Counts the changes a research screen would redraw for.
struct ChangeCounter : ModelListener {
    // Counts each change notice; destruction notices are ignored.
    void handleModelChanged() override { ++changes; }
    void handleModelDestroyed() override {}
    int changes = 0;
};

TEST_F(ResearchTest, TheResearchScreenHearsOfEveryChangeToAList) {
    ASSERT_TRUE(manager_.reset());
    ChangeCounter weaponList;
    ChangeCounter modList;
    manager_.getAvailableWeaponsSearch().addModelListener(&weaponList);
    manager_.getAvailableModsSearch().addModelListener(&modList);
    std::list<std::string> labels;
    manager_.getAvailableModsSearch().getLabels(labels);
    EXPECT_EQ(labels.front(), "RES_M0_1");

    // Completing a mod changes only the mod list. The flamer find changes the weapon list once.
    // Completing the flamer at index 2 ends its chain and changes that list again.
    manager_.complete(manager_.getAvailableModsSearch().at(0));
    EXPECT_EQ(modList.changes, 1);
    EXPECT_TRUE(manager_.handleWeaponDiscovered(weapons_.getWeapon(Weapon::kWeaponTypeFlamer)));
    EXPECT_EQ(weaponList.changes, 1);
    manager_.complete(manager_.getAvailableWeaponsSearch().at(2));
    EXPECT_EQ(weaponList.changes, 2);
    EXPECT_EQ(modList.changes, 1);

    manager_.destroy();
    // destroy sends each list one more change notice.
    EXPECT_EQ(weaponList.changes, 3);
    EXPECT_EQ(modList.changes, 2);
    // Both counters are removed before they leave scope at the end of the test.
    manager_.getAvailableWeaponsSearch().removeModelListener(&weaponList);
    manager_.getAvailableModsSearch().removeModelListener(&modList);
}

// --- Saved-game section ----------------------------------------------------------

struct NamedLayout {
    const char *name;
    SaveLayout layout;
};
// Every section test runs under both layouts.
const NamedLayout kLayouts[] = {{"current", SaveLayout::current()},
                                {"version 1.0", SaveLayout::version10()}};

// Two mods and two weapons with uneven data: names that differ from the table keys, an empty name,
// a level -1 point among three, and a running id of 503, the Uzi.
ResearchSectionRecord wholeSection() {
    ResearchSectionRecord section;
    section.mods = {
        {0, 1, 501, "Legs II", 48, 2, 1, {{12.48f, 30, 0}, {37.38f, 60, 1}}, {}},
        {3, 2, 502, "Heart III", 0, 0, -1, {{0.0f, 0, 0}}, {}},
    };
    section.weapons = {
        {4,
         0,
         503,
         "Uzi research!!",
         960,
         1,
         9,
         {{10.0f, 5, 0}, {35.0f, 5, -1}, {47.5f, 8, 9}},
         {}},
        {12, 0, 504, "", 192, 0, 0, {{0.0f, 0, 0}}, {}},
    };
    section.running = 503;
    return section;
}

TEST_F(ResearchTest, TheSectionReadsFieldForFieldAndWritesBackWithTheTablesNames) {
    for (const NamedLayout &l : kLayouts) {
        SCOPED_TRACE(l.name);
        const ResearchSectionRecord section = wholeSection();
        const std::vector<uint8_t> bytes = cx_test::researchSectionBytes(section, l.layout);
        ASSERT_TRUE(load(bytes, l.layout));

        // Loading replaces both lists with the file's projects, in file order.
        ASSERT_EQ(modsOf(manager_), (std::vector<std::pair<int, int>>{{0, 1}, {3, 2}}));
        ASSERT_EQ(weaponTypesOf(manager_), (std::vector<int>{4, 12}));
        const std::vector<Research *> &mods = manager_.getAvailableModsSearch().elements();
        const std::vector<Research *> &weapons = manager_.getAvailableWeaponsSearch().elements();
        std::vector<const Research *> loaded(mods.begin(), mods.end());
        loaded.insert(loaded.end(), weapons.begin(), weapons.end());
        // The names are the table's: the file's 15 bytes may hold only a
        // part of a name.
        ResearchSectionRecord written = section;
        for (ResearchRecord &m : written.mods) {
            // Expected names are rebuilt as table keys from each record's type and version.
            m.name = fmt::format("RES_M{}_{}", m.type, m.version);
        }
        for (ResearchRecord &w : written.weapons) {
            w.name = fmt::format("RES_W{}", w.type);
        }
        std::vector<ResearchRecord> records = written.mods;
        records.insert(records.end(), written.weapons.begin(), written.weapons.end());
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(records[i].name);
            const Research &r = *loaded[i];
            EXPECT_EQ(r.getId(), static_cast<int>(records[i].id));
            EXPECT_EQ(r.getName(), records[i].name);
            EXPECT_EQ(r.currentFunding(), records[i].funding);
            EXPECT_EQ(r.getStatus(), static_cast<int>(records[i].status));
            EXPECT_EQ(r.getFundingLevel(), records[i].level);
            ASSERT_EQ(r.getProgressList().size(), records[i].points.size());
            for (size_t p = 0; p < records[i].points.size(); ++p) {
                EXPECT_EQ(r.getProgressList()[p],
                          (Point{records[i].points[p].percent, records[i].points[p].hours,
                                 records[i].points[p].level}));
            }
        }
        // What the table gives, and the projection from the last point.
        EXPECT_EQ(mods[0]->getBaseFunding(), 24);
        // Projections are rebuilt from the last point. Legs at 37.38%, hour 60, level 1 need
        // 62.62% of 120 hours, about 75, giving 135. The heart at level -1 keeps 240. The Uzi at
        // 47.5%, hour 8, level 9 needs 52.5% of 24, about 12, giving 20. Base funding is the
        // table's 24, not the 48 funding read from the file.
        EXPECT_EQ(mods[0]->getProjectedHour(), 135);
        EXPECT_EQ(mods[1]->getProjectedHour(), 240);
        EXPECT_EQ(weapons[0]->getNextWeaponType(), 5);
        EXPECT_EQ(weapons[0]->getProjectedHour(), 20);
        EXPECT_EQ(manager_.getCurrSearch(), weapons[0]);
        // The counter moves past the largest id loaded, 504, so new projects get fresh ids.
        EXPECT_GT(Research::researchCnt, 504);

        // The bytes written back equal the input except for the names, which come from the table.
        EXPECT_EQ(save(l.layout), cx_test::researchSectionBytes(written, l.layout));
    }
}

TEST_F(ResearchTest, ASavedGameWithNothingRunningLoadsWithNothingRunning) {
    ASSERT_TRUE(manager_.reset());
    const std::vector<uint8_t> bytes = save(SaveLayout::current());
    ASSERT_GE(bytes.size(), 4u);
    // The section ends with the running id, 0 when nothing runs.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()),
              (std::vector<uint8_t>{0, 0, 0, 0}));
    // Started after the save, so loading must clear it.
    manager_.start(manager_.getAvailableWeaponsSearch().at(0));
    ASSERT_TRUE(load(bytes, SaveLayout::current()));
    EXPECT_EQ(manager_.getCurrSearch(), nullptr);
    EXPECT_EQ(weaponTypesOf(manager_), (std::vector<int>{4, 6, 7, 12}));
    EXPECT_EQ(save(SaveLayout::current()), bytes);
}

TEST_F(ResearchTest, DamagedSectionsAreMendedOrRefusedWithinTheFile) {
    using Check = std::function<void(ResearchManager &)>;
    struct Case {
        const char *name;
        std::function<void(ResearchSectionRecord &)> damage;
        bool ok;
        size_t mods;
        size_t weapons;
        Check check;
    };
    auto firstMod = [](ResearchManager &m) -> Research & {
        return *m.getAvailableModsSearch().at(0);
    };
    // Level 12 becomes 0, so 60 + 62.62% of 240 gives about 210. With no points, the single point
    // is (0,0,0) and level 1 projects 120. Negative funding at level 1 of base 24 gives 48. Type
    // 15 rejects the second weapon, and the load fails after the first. Part 9 in the second mod
    // stops the load before any weapon. A huge count fails once the records present run out.
    const Case cases[] = {
        {"level above 9 starts at 0", [](auto &s) { s.mods[0].level = 12; }, true, 2, 2,
         [&](ResearchManager &m) {
             EXPECT_EQ(firstMod(m).getFundingLevel(), 0);
             EXPECT_EQ(firstMod(m).getProjectedHour(), 210);
         }},
        {"level below -1 starts at 0", [](auto &s) { s.mods[0].level = -7; }, true, 2, 2,
         [&](ResearchManager &m) { EXPECT_EQ(firstMod(m).getFundingLevel(), 0); }},
        {"no points starts afresh", [](auto &s) { s.mods[0].points.clear(); }, true, 2, 2,
         [&](ResearchManager &m) {
             EXPECT_EQ(describe(firstMod(m).getProgressList()), "(0.00, 0, 0) ");
             EXPECT_EQ(firstMod(m).getProjectedHour(), 120);
         }},
        {"status outside 0..3 stays 0", [](auto &s) { s.mods[0].status = 7; }, true, 2, 2,
         [&](ResearchManager &m) { EXPECT_EQ(firstMod(m).getStatus(), 0); }},
        {"negative funding comes from the level", [](auto &s) { s.mods[0].funding = -100000; },
         true, 2, 2, [&](ResearchManager &m) { EXPECT_EQ(firstMod(m).currentFunding(), 48); }},
        {"a per cent that is no number reads 0",
         [](auto &s) { s.mods[0].points[1].percent = std::numeric_limits<float>::quiet_NaN(); },
         true, 2, 2,
         [&](ResearchManager &m) {
             EXPECT_EQ(shown(firstMod(m).getProgressList()[1].percent), "0.00");
         }},
        {"an unknown running id runs nothing", [](auto &s) { s.running = 999; }, true, 2, 2,
         [](ResearchManager &m) { EXPECT_EQ(m.getCurrSearch(), nullptr); }},
        {"the largest id holds the counter", [](auto &s) { s.weapons[1].id = INT_MAX; }, true, 2, 2,
         [](ResearchManager &) { EXPECT_EQ(Research::researchCnt, INT_MAX); }},
        {"a weapon type outside 1..14 has no project", [](auto &s) { s.weapons[1].type = 15; },
         false, 2, 1, nullptr},
        {"a body part outside 0..5 has no project", [](auto &s) { s.mods[1].type = 9; }, false, 1,
         0, nullptr},
        {"a huge point count", [](auto &s) { s.mods[1].pointCount = 0xFFFFFFFFu; }, false, 1, 0,
         nullptr},
        {"a huge mod count", [](auto &s) { s.modCount = 0xFFFFFFFFu; }, false, 2, 0, nullptr},
        {"a huge weapon count", [](auto &s) { s.weaponCount = 0xFFFFFFFFu; }, false, 2, 2, nullptr},
    };
    for (const NamedLayout &l : kLayouts) {
        for (const Case &c : cases) {
            SCOPED_TRACE(fmt::format("{}, {}", l.name, c.name));
            ResearchSectionRecord section = wholeSection();
            c.damage(section);
            const std::vector<uint8_t> bytes = cx_test::researchSectionBytes(section, l.layout);
            cx_test::LogCapture log;
            EXPECT_EQ(load(bytes, l.layout), c.ok);
            EXPECT_EQ(manager_.getAvailableModsSearch().size(), c.mods);
            EXPECT_EQ(manager_.getAvailableWeaponsSearch().size(), c.weapons);
            if (c.check) {
                c.check(manager_);
            }
            // Reset inside the loop, because the INT_MAX case raises the counter and TearDown runs
            // only once per test.
            Research::researchCnt = savedCount_;
        }
    }
}

TEST_F(ResearchTest, HugeCountsStopAtTheCapOrTheEndOfTheFile) {
    struct Case {
        const char *name;
        size_t records;
        bool weapons;
        size_t expected;
    };
    // Records written after a count of 0xFFFFFFFF, then the file ends.
    const Case cases[] = {
        {"more mod projects than body parts", 8, false, 6},
        {"more weapon projects than types", 20, true, 16},
        {"the file ends first", 2, true, 2},
        {"nothing follows", 0, false, 0},
    };
    for (const NamedLayout &l : kLayouts) {
        for (const Case &c : cases) {
            SCOPED_TRACE(fmt::format("{}, {}", l.name, c.name));
            cx_test::SectionWriter out(l.layout);
            if (c.weapons) {
                // Weapon cases first write a mod count of 0, since the mod list comes before the
                // weapon list in the section.
                out.u32(0);
            }
            out.u32(0xFFFFFFFFu);
            for (size_t i = 0; i < c.records; ++i) {
                ResearchRecord record{c.weapons ? 4u : static_cast<uint32_t>(i % 6), 1,
                                      static_cast<uint32_t>(600 + i), "R"};
                cx_test::writeResearchRecord(out, record, !c.weapons);
            }
            cx_test::LogCapture log;
            EXPECT_FALSE(load(out.data(), l.layout));
            auto &list = c.weapons ? manager_.getAvailableWeaponsSearch()
                                   : manager_.getAvailableModsSearch();
            // Reading stops at six parts or 16 types, or sooner if the file ends first, and the
            // load still fails.
            EXPECT_EQ(list.size(), c.expected);
        }
    }
}

TEST_F(ResearchTest, ALoadedProjectNearTheHourLimitStopsThere) {
    ResearchSectionRecord section;
    // One running Uzi point at hour 32760, level 0.
    section.weapons = {{4, 0, 700, "Uzi", 48, 1, 0, {{0.0f, 32760, 0}}, {}}};
    section.running = 700;
    ASSERT_TRUE(
        load(cx_test::researchSectionBytes(section, SaveLayout::current()), SaveLayout::current()));
    const int cost = manager_.process(100, 100000);
    // Hours stop at 32767, so 7 hours are charged at 2 each. Any later step costs nothing.
    EXPECT_EQ(cost, 2 * 7);
    const Point last = manager_.getAvailableWeaponsSearch().at(0)->getProgressList().back();
    EXPECT_EQ(last.hours, 32767);
    EXPECT_EQ(manager_.process(100, 100000), 0);
}

} // namespace

} // namespace research_test
