/*
 * Runs whole saved games through GameController over a synthetic campaign. CampaignView and
 * FullView snapshot what a load restores: session fields, countries, available weapons and mods,
 * the roster with each agent's gear, the squad and research projects. One equality then compares
 * two states. SaveWriter builds files from records and places them in numbered slots. The tests
 * cover round trips and older versions. Newer or missing versions must be refused, and failing
 * saves must leave the previous file untouched. Cut, damaged or fuzzed files must be refused
 * without changing the running campaign. The last tests check research names and the flush order
 * around a save's rename.
 */
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "kernel/missions/agent.h"
#include "kernel/world/squad.h"
#include "kernel/world/weapon_instance.h"
#include "support/campaign_fixture.h"
#include "support/log_capture.h"
#include "support/mutator.h"
#include "support/save_writer.h"
#include "support/sync_recorder.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace {

namespace fs = std::filesystem;

// Used as an element count that no saved list can hold.
constexpr uint32_t kHuge = 0xFFFFFFFFu;
using cx_test::SaveRecord;
using cx_test::SaveWriter;

// One research project as a player sees it.
struct ProjectView {
    std::string name;
    int status = 0, funding = 0;
    int16_t level = 0;
    // Each point holds a percent, a number of hours and a level, in the order projectView copies
    // them.
    std::vector<std::tuple<float, int16_t, int16_t>> points;

    bool operator==(const ProjectView &) const = default;
};

// An agent and the gear it carries.
struct AgentView {
    std::string name;
    bool female = false;
    std::vector<std::pair<int, int>> weapons; // type, ammunition
    std::vector<std::pair<int, int>> mods;    // type, version of each slot held

    bool operator==(const AgentView &) const = default;
};

// What a saved game can change, apart from the owners a reset draws.
struct CampaignView {
    std::string company, user;
    int logo = 0, colour = 0, money = 0;
    uint32_t year = 0, day = 0, hour = 0;
    // Each country's eight saved fields in the order viewOf pushes them. The owner is left out
    // because a reset redraws it.
    std::vector<std::array<int32_t, 8>> countries;
    std::vector<int> weapons;
    std::vector<std::pair<int, int>> mods;
    std::vector<std::optional<AgentView>> agents;
    std::vector<int> squad; // roster slot of each squad member, -1 for none
    std::vector<ProjectView> modProjects, weaponProjects;
    // Name of the research project under way, or "-" when none is.
    std::string running;

    bool operator==(const CampaignView &) const = default;
};

ProjectView projectView(const cx_knl::Research &r) {
    ProjectView v{r.getName(), r.getStatus(), r.currentFunding(), r.getFundingLevel(), {}};
    for (const cx_knl::Research::ProgressPoint &p : r.getProgressList()) {
        v.points.emplace_back(p.percent, p.hours, p.level);
    }
    return v;
}

CampaignView viewOf(GameController &controller) {
    GameSession &s = controller.gameSession();
    CampaignView v;
    v.company = s.getCompanyName();
    v.user = s.getUserName();
    v.logo = s.getLogo();
    v.colour = s.getLogoColour();
    v.money = s.getMoney();
    v.year = s.getTimeManager().year();
    v.day = s.getTimeManager().day();
    v.hour = s.getTimeManager().hour();
    for (const Block &b : g_Blocks) {
        // Owners are left out here. fullViewOf adds them together with the rivals' colours.
        v.countries.push_back({b.population, b.taxRate, b.popularity, b.daysBeforeChange,
                               b.dayCounter, b.status, b.infosBought, b.enhancementsBought});
    }
    for (const cx_knl::Weapon *w : controller.weapons().availableWeapons().elements()) {
        v.weapons.push_back(w->getWeaponType());
    }
    for (const cx_knl::Mod *m : controller.mods().availableMods().elements()) {
        v.mods.emplace_back(m->type(), m->version());
    }
    cx_knl::AgentManager &roster = controller.agents();
    // Empty slots become empty optionals, so an agent moved to a different slot makes two views
    // differ.
    for (size_t slot = 0; slot < cx_knl::AgentManager::MAX_AGENT; ++slot) {
        const cx_knl::Agent *agent = roster.agent(slot);
        if (agent == nullptr) {
            v.agents.emplace_back();
            continue;
        }
        AgentView a{agent->getName(), agent->isFemale(), {}, {}};
        for (const cx_knl::WeaponInstance *w : agent->weapons()) {
            a.weapons.emplace_back(w->getWeaponType(), w->ammoRemaining());
        }
        // Slots are visited in type order, so two agents with the same mods always produce the
        // same list.
        for (int type = 0; type < cx_knl::Mod::kNumModTypes; ++type) {
            if (const cx_knl::Mod *m = agent->slot(static_cast<cx_knl::Mod::EModType>(type))) {
                a.mods.emplace_back(m->type(), m->version());
            }
        }
        v.agents.push_back(a);
    }
    for (size_t s = 0; s < cx_knl::Squad::kMaxSlot; ++s) {
        int at = -1;
        for (size_t slot = 0; slot < cx_knl::AgentManager::MAX_AGENT; ++slot) {
            // The null check stops an empty squad slot from matching an empty roster slot, since
            // both would be nullptr.
            if (roster.squadMember(s) != nullptr && roster.agent(slot) == roster.squadMember(s)) {
                at = static_cast<int>(slot);
            }
        }
        v.squad.push_back(at);
    }
    cx_knl::ResearchManager &research = s.researchManager();
    for (const cx_knl::Research *r : research.getAvailableModsSearch().elements()) {
        v.modProjects.push_back(projectView(*r));
    }
    for (const cx_knl::Research *r : research.getAvailableWeaponsSearch().elements()) {
        v.weaponProjects.push_back(projectView(*r));
    }
    v.running = research.getCurrSearch() != nullptr ? research.getCurrSearch()->getName() : "-";
    return v;
}

// The whole campaign, with what a reset draws or swaps: the countries'
// owners and the rivals' colours.
struct FullView {
    CampaignView campaign;
    std::array<uint8_t, GameSession::NB_MISSION> owners{};
    std::array<int, GameSession::kNumRivals> rivalColours{};

    bool operator==(const FullView &) const = default;
};

FullView fullViewOf(GameController &controller) {
    // Used where a refused load must change nothing at all, including what a reset would redraw.
    FullView v{viewOf(controller), {}, g_kallorine_color_id};
    for (size_t i = 0; i < g_Blocks.size(); ++i) {
        v.owners[i] = g_Blocks[i].owner;
    }
    return v;
}

// The controller over the synthetic data set, a new campaign begun.
class SavedGamesTest : public testing::Test {
  protected:
    void SetUp() override {
        campaign_ = std::make_unique<cx_test::SyntheticCampaign>();
        ASSERT_TRUE(campaign_->initialised());
        // The controller is owned by campaign_ and lives as long as it does.
        controller_ = &campaign_->controller();
    }

    GameSession &session() { return controller_->gameSession(); }
    const fs::path &saves() const { return campaign_->saveFolder(); }
    // Slot 3, for example, gives "03.cxg".
    fs::path slotPath(int slot) const { return saves() / fmt::format("{:02}.cxg", slot); }

    // A campaign unlike a new one in every part of a saved game.
    void loadLateCampaign() {
        SaveWriter(cx_test::fullCampaignRecord(40)).writeSlot(8);
        ASSERT_TRUE(controller_->loadGameFromFile(8));
        // The file is removed after loading, so the save folder holds only files the test itself
        // writes. The count of entries in the failed-save test depends on this.
        fs::remove(slotPath(8));
    }

    // Refused, with the reason logged, and the running campaign untouched.
    void expectRefused(int slot, const FullView &before) {
        cx_test::LogCapture log;
        GameController::SavedGameError error;
        // Each refusal must report kDamaged, log the reason and leave the full view, owners and
        // colours included, unchanged.
        EXPECT_FALSE(controller_->loadGameFromFile(slot, &error));
        EXPECT_EQ(error.kind, GameController::SavedGameError::kDamaged);
        EXPECT_NE(log.text().find("Cannot load file"), std::string::npos);
        EXPECT_EQ(fullViewOf(*controller_), before);
    }

    std::unique_ptr<cx_test::SyntheticCampaign> campaign_;
    GameController *controller_ = nullptr;
};

TEST_F(SavedGamesTest, ALoadedGameIsTheCampaignThatWasSaved) {
    loadLateCampaign();
    // Two changes leave the rivals' colours in an order no single change makes.
    session().setLogoColour(6);
    session().setLogoColour(3);
    // The pending tax change is not saved, so after the load it must read 0.
    g_Blocks[2].taxChange = 10;
    session().setReplayEnabled(true);
    const CampaignView saved = viewOf(*controller_);
    EXPECT_EQ(saved.money, 9000000);
    ASSERT_TRUE(saved.agents[17].has_value());
    EXPECT_EQ(saved.agents[17]->name, "AGENT17");
    EXPECT_EQ(saved.agents[17]->weapons.size(), 8u);
    EXPECT_EQ(saved.agents[17]->mods.size(), 6u);
    EXPECT_EQ(saved.weaponProjects.front().points.size(), 40u);
    EXPECT_NE(saved.running, "-");
    const std::array<uint8_t, 2> owners{g_Blocks[0].owner, g_Blocks[49].owner};

    const std::string title(40, 'T');
    ASSERT_TRUE(controller_->saveGameToFile(3, title));
    ASSERT_TRUE(fs::exists(slotPath(3)));
    std::vector<std::string> titles(10);
    cx_utl::File::getGameSavedNames(titles);
    // The 40-character title comes back cut to 31 characters.
    EXPECT_EQ(titles[3], std::string(31, 'T'));

    // Loading after a reset proves the file alone rebuilds the campaign.
    ASSERT_TRUE(controller_->reset());
    ASSERT_TRUE(controller_->loadGameFromFile(3));
    EXPECT_EQ(viewOf(*controller_), saved);
    EXPECT_EQ(session().getLogoColour(), 3);
    // The file keeps only the player's colour: the rivals' order is not
    // stored, but the eight colours stay distinct.
    std::array<int, GameSession::kNumRivals + 1> colours{};
    std::copy(g_kallorine_color_id.begin(), g_kallorine_color_id.end(), colours.begin());
    colours.back() = session().getLogoColour();
    std::sort(colours.begin(), colours.end());
    EXPECT_EQ(colours, (std::array<int, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Owners of the first and last country must survive the save and load, even though a reset
    // redraws them.
    EXPECT_EQ((std::array<uint8_t, 2>{g_Blocks[0].owner, g_Blocks[49].owner}), owners);
    // Not part of a saved game: the pending change goes, the flags stay.
    EXPECT_EQ(g_Blocks[2].taxChange, 0);
    EXPECT_TRUE(session().isReplayEnabled());

    // Saving again writes the same bytes.
    ASSERT_TRUE(controller_->saveGameToFile(4, title));
    EXPECT_EQ(cx_test::readFile(slotPath(4)), cx_test::readFile(slotPath(3)));
}

// Every version the game reads, written from the same campaign.
TEST_F(SavedGamesTest, OlderVersionsLoadTheSameCampaign) {
    std::vector<CampaignView> views;
    // Versions run from the current 1.3 down to 0.7. Each must load a view equal to the first one.
    for (const auto &[major, minor] : {std::pair{1, 3}, {1, 2}, {1, 1}, {1, 0}, {0, 7}}) {
        SCOPED_TRACE(testing::Message() << major << "." << minor);
        SaveRecord record = cx_test::fullCampaignRecord(12);
        record.layout = cx_test::saveLayout(major, minor);
        // Indexes from 1.2 on, colour-index owners before.
        const bool colourOwners = major == 1 && minor <= 1;
        for (size_t i = 0; i < record.campaign.countries.size(); ++i) {
            cx_test::CountryRecord &c = record.campaign.countries[i];
            // Even countries are available and odd countries are owned.
            c.status = i % 2 == 0 ? 1 : 2;
            // An owned country's owner byte means nothing to the old versions.
            c.owner = static_cast<uint8_t>(colourOwners ? 1 + i % 7 : c.status == 1 ? i % 7 : 0);
        }
        SaveWriter(record).writeSlot(1);
        ASSERT_TRUE(controller_->loadGameFromFile(1));
        views.push_back(viewOf(*controller_));
        for (size_t i = 0; i < GameSession::NB_MISSION; ++i) {
            // For 1.0 and 1.1 the stored 1 + i % 7 is a colour index that must come back as rival
            // i % 7. In every version an owned country reads owner 0.
            EXPECT_EQ(g_Blocks[i].owner, i % 2 == 0 ? i % 7 : 0) << i;
        }
        EXPECT_EQ(views.back().company, "Full Roster Inc");
        ASSERT_TRUE(views.back().agents[5].has_value());
        EXPECT_EQ(views.back().agents[5]->name, "AGENT5");
        EXPECT_EQ(views.back(), views.front());
    }
}

TEST_F(SavedGamesTest, ANewerVersionIsRefusedAndChangesNothing) {
    loadLateCampaign();
    const CampaignView before = viewOf(*controller_);
    for (const auto &[major, minor] : {std::pair{1, 4}, {2, 0}, {255, 255}}) {
        const std::string message = "ERROR: Cannot load file, unsupported version " +
                                    std::to_string(major) + "." + std::to_string(minor);
        SCOPED_TRACE(message);
        SaveRecord record = cx_test::fullCampaignRecord(1);
        record.layout = cx_test::saveLayout(major, minor);
        SaveWriter(record).writeSlot(2);
        // The refusal message goes to standard output, not to the log capture used elsewhere.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(controller_->loadGameFromFile(2));
        EXPECT_NE(testing::internal::GetCapturedStdout().find(message), std::string::npos);
        EXPECT_EQ(viewOf(*controller_), before);
    }
}

TEST_F(SavedGamesTest, AFileWithoutItsVersionChangesNothing) {
    loadLateCampaign();
    const CampaignView before = viewOf(*controller_);
    // Slot 6 has no file yet. The load must then fail for an empty file and for a single byte,
    // where the minor number is missing.
    EXPECT_FALSE(controller_->loadGameFromFile(6));
    for (const std::vector<uint8_t> &bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{1}}) {
        SaveWriter::writeSlot(6, bytes);
        EXPECT_FALSE(controller_->loadGameFromFile(6));
    }
    EXPECT_EQ(viewOf(*controller_), before);
}

// --- Saving that fails ----------------------------------------------------------

// Writes beyond `bytes` fail for the process while it lives.
class FileSizeLimit {
  public:
    // Ignoring SIGXFSZ makes a write past the limit fail with "File too large" instead of ending
    // the process.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit and then the old handler, so later tests can write files of any size.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(SavedGamesTest, AFailedSaveLeavesThePreviousGameWhole) {
    // The small new campaign is saved first. The late campaign loaded afterwards needs more than
    // the 1000 bytes allowed below.
    ASSERT_TRUE(controller_->saveGameToFile(3, "Before"));
    const std::vector<uint8_t> before = cx_test::readFile(slotPath(3));
    loadLateCampaign();

    {
        // The device fills up in the middle of the sections.
        cx_test::LogCapture log;
        FileSizeLimit limit(1000);
        GameController::SavedGameError error;
        EXPECT_FALSE(controller_->saveGameToFile(3, "After", &error));
        EXPECT_EQ(error.kind, GameController::SavedGameError::kNotWritten);
        EXPECT_NE(log.text().find("Cannot save file " + slotPath(3).string() + ": File too large"),
                  std::string::npos)
            << log.text();
    }
    // The slot's earlier bytes are intact, so a failed write must never touch the slot file
    // itself.
    EXPECT_EQ(cx_test::readFile(slotPath(3)), before);

    // The file beside the slot cannot be made.
    fs::create_directory(saves() / "03.cxg.part");
    // The folder is made non-empty so it cannot be replaced the way an empty folder or a leftover
    // file could.
    fs::create_directory(saves() / "03.cxg.part" / "busy");
    {
        cx_test::LogCapture log;
        EXPECT_FALSE(controller_->saveGameToFile(3, "After"));
        EXPECT_NE(log.text().find("Cannot save file " + slotPath(3).string() + ": Is a directory"),
                  std::string::npos)
            << log.text();
    }
    EXPECT_EQ(cx_test::readFile(slotPath(3)), before);
    fs::remove_all(saves() / "03.cxg.part");

    // Only slot 3's file remains, so neither failed save left a partial file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(saves()), fs::directory_iterator()), 1);
    ASSERT_TRUE(controller_->saveGameToFile(3, "After"));
    EXPECT_NE(cx_test::readFile(slotPath(3)), before);
}

// --- Damaged saved games --------------------------------------------------------

TEST_F(SavedGamesTest, ASaveCutAnywhereIsRefusedAndTheRunningCampaignStays) {
    const SaveWriter save(cx_test::fullCampaignRecord(30));
    const std::vector<uint8_t> &whole = save.bytes();
    std::vector<size_t> cuts;
    for (const size_t end : save.ends()) {
        // Each section end is cut one byte short, exactly at the end and one byte past it.
        cuts.insert(cuts.end(), {end - 1, end, end + 1});
    }
    cx_test::Mutator pick(25);
    for (int i = 0; i < 40; ++i) {
        // Forty more cuts come from a seeded Mutator, drawn from 2 up to one byte short of the
        // whole file.
        cuts.push_back(2 + pick.below(whole.size() - 2));
    }
    loadLateCampaign();
    // Rival colours that differ from a reset's order would reveal a load that reset the campaign
    // before failing.
    session().setLogoColour(5);
    const FullView before = fullViewOf(*controller_);
    for (const size_t cut : cuts) {
        // Cuts under 2 touch only the version, which other tests cover. Cuts at or past the end
        // would leave the file whole.
        if (cut < 2 || cut >= whole.size()) {
            continue;
        }
        SCOPED_TRACE(cut);
        SaveWriter::writeSlot(1, std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        expectRefused(1, before);
    }
}

TEST_F(SavedGamesTest, DamagedSectionsAreRefusedAndTheRunningCampaignStays) {
    struct Case {
        const char *name;
        void (*damage)(SaveRecord &);
    };
    const Case cases[] = {
        {"weapons", [](SaveRecord &r) { r.weapons.count = kHuge; }},
        {"weapons 17", [](SaveRecord &r) { r.weapons.count = 17; }},
        {"mods", [](SaveRecord &r) { r.mods.count = kHuge; }},
        {"agent weapons", [](SaveRecord &r) { r.roster.slots[17]->weaponCount = kHuge; }},
        {"agent mods", [](SaveRecord &r) { r.roster.slots[3]->modCount = 1u << 30; }},
        {"mod projects", [](SaveRecord &r) { r.research.modCount = kHuge; }},
        {"weapon projects", [](SaveRecord &r) { r.research.weaponCount = 1000; }},
        {"progress points", [](SaveRecord &r) { r.research.weapons[2].pointCount = kHuge; }},
        // The research table builds no project of weapon type 1.
        {"unknown project", [](SaveRecord &r) { r.research.weapons.back().type = 1; }},
        {"unknown mod project", [](SaveRecord &r) { r.research.mods[4].type = 9; }},
    };
    loadLateCampaign();
    session().setLogoColour(5);
    const FullView before = fullViewOf(*controller_);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SaveRecord record = cx_test::fullCampaignRecord(20);
        c.damage(record);
        SaveWriter(record).writeSlot(1);
        expectRefused(1, before);
    }
    // Bytes after the last section are no part of a saved game either.
    std::vector<uint8_t> longer = SaveWriter(cx_test::fullCampaignRecord(20)).bytes();
    longer.push_back(0);
    SaveWriter::writeSlot(1, longer);
    expectRefused(1, before);
}

// Flipped bytes and wrong values: whatever the load makes of them, it stays
// within the file, and a refused file leaves a new campaign.
TEST_F(SavedGamesTest, SeededDamageNeverLeavesAHalfLoadedCampaign) {
    const SaveWriter save(cx_test::fullCampaignRecord(8));
    cx_test::Mutator mutator(0x5A7E);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // A fresh mutated copy of the full save is made each round from the seeded mutator.
        std::vector<uint8_t> bytes = mutator.mutate(save.bytes(), save.end(SaveWriter::kCampaign));
        // Keep the version: a refused version is another test's case.
        if (bytes.size() >= 2) {
            // Major 1 with minor at most 3 is always a version the game reads.
            bytes[0] = 1;
            bytes[1] = static_cast<uint8_t>(std::min<int>(bytes[1], 3));
        }
        SaveWriter::writeSlot(1, bytes);
        // Taken each round, since an accepted load replaces the campaign.
        const FullView before = fullViewOf(*controller_);
        // An accepted file may load anything. Only a refusal must leave the state exactly as it
        // was.
        if (!controller_->loadGameFromFile(1)) {
            EXPECT_EQ(fullViewOf(*controller_), before);
        }
    }
}

// A project keeps the whole name it was built with, whatever the file's
// 15 bytes held, and its progress as it was.
TEST_F(SavedGamesTest, ResearchComesBackWithWholeNamesAndItsProgress) {
    cx_knl::ResearchManager &research = session().researchManager();
    cx_knl::Research *project = research.getAvailableWeaponsSearch().elements().back();
    // Funding twice, with time passing in between, should leave three progress points on the
    // project.
    research.start(project);
    ASSERT_TRUE(project->incrFunding());
    session().setMoney(1000000);
    controller_->updateTime(30 * 4000);
    ASSERT_TRUE(project->incrFunding());
    controller_->updateTime(7 * 4000);
    const CampaignView saved = viewOf(*controller_);
    ASSERT_EQ(saved.weaponProjects.back().points.size(), 3u);
    const auto longName = [](const std::vector<ProjectView> &list) {
        return std::any_of(list.begin(), list.end(),
                           [](const ProjectView &p) { return p.name.size() > 15; });
    };
    // Without a name longer than the file's 15-byte field, this test could not show that names are
    // rebuilt from the table.
    ASSERT_TRUE(longName(saved.weaponProjects) || longName(saved.modProjects))
        << "the table must have a name longer than the file's field";

    ASSERT_TRUE(controller_->saveGameToFile(2, "Research"));
    ASSERT_TRUE(controller_->reset());
    // The reset clears the research between saving and loading.
    ASSERT_TRUE(controller_->loadGameFromFile(2));
    const CampaignView loaded = viewOf(*controller_);
    EXPECT_EQ(loaded.weaponProjects, saved.weaponProjects);
    EXPECT_EQ(loaded.modProjects, saved.modProjects);
    EXPECT_EQ(loaded.running, saved.running);
}

// The file's data reach the disk before the rename puts it in place, and the
// folder's entry after it.
TEST_F(SavedGamesTest, ASaveIsOnTheDiskBeforeAndAfterItsRename) {
    if (!cx_test::SyncRecorder::supported()) {
        GTEST_SKIP() << "flushes cannot be told apart here";
    }
    cx_test::SyncRecorder recorder(slotPath(4));
    ASSERT_TRUE(controller_->saveGameToFile(4, "Durable"));
    fs::path partial = slotPath(4);
    partial += ".part";
    // A result below syncs().size() means the partial file was flushed.
    const size_t file = recorder.find(partial);
    ASSERT_LT(file, recorder.syncs().size()) << "the written file is flushed";
    // The slot file did not exist yet when the partial file was flushed, so the data reached the
    // disk before the rename.
    EXPECT_FALSE(recorder.syncs()[file].watchedExisted) << "before the rename";
    // Searching from the file's flush onward, the folder must be flushed after it, when the
    // renamed slot file already exists.
    const size_t folder = recorder.find(saves(), file);
    ASSERT_LT(folder, recorder.syncs().size()) << "the folder is flushed after the file";
    EXPECT_TRUE(recorder.syncs()[folder].watchedExisted) << "after the rename";
}

} // namespace
