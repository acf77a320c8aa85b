#pragma once

// What the targets of the game's own files share: a mission played for a few
// ticks as the gameplay screen plays it, the squad given orders so that
// shots, walks and deaths happen; levels made on the synthetic data set; and
// one campaign over it per process. Each has a custom-mission folder the
// targets write into.
// A broken rule of play traps, as a sanitizer report would.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "support/campaign_fixture.h"
#include "support/scene.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"

namespace cx_fuzz {

// A mission played as the gameplay screen plays it.
struct Play {
    // Ticks of 33 and 50 ms in turn; every eighth tick each agent of the
    // squad is sent toward another ped and shoots at it.
    static void run(cx_knl::Mission &mission, int ticks) {
        for (int n = 0; n < ticks && mission.status() == cx_knl::Mission::kRunning; ++n) {
            if (n % 8 == 0) {
                order(mission, n);
            }
            const unsigned int ms = n % 2 == 0 ? 33 : 50;
            mission.handleTick(ms, ms);
            check(mission);
        }
    }

  private:
    static void order(cx_knl::Mission &mission, int n) {
        cx_knl::Squad *squad = mission.getSquad();
        if (squad == nullptr || mission.numPeds() == 0) {
            return;
        }
        for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
            cx_knl::PedInstance *agent = squad->member(slot);
            if (agent == nullptr || agent->health() <= 0 || agent->inVehicle() != nullptr) {
                continue;
            }
            const size_t other = (static_cast<size_t>(n) * 7 + slot * 3) % mission.numPeds();
            cx_knl::PedInstance *target = mission.peds()[other];
            if (target == nullptr || target == agent || !target->isOnMap()) {
                continue;
            }
            agent->addActionWalk(target->position(), false);
            agent->selectShootingWeaponWithAmmo();
            if (agent->selectedWeapon() != nullptr) {
                agent->addActionShootAt(target->worldPosition());
            }
        }
    }

    // What a player could see go wrong whatever the files say: a ped in a
    // vehicle that does not hold it, a weapon held but not owned, or
    // selected but not held.
    static void check(cx_knl::Mission &mission) {
        for (cx_knl::PedInstance *ped : mission.peds()) {
            if (ped == nullptr) {
                continue;
            }
            if (ped->health() > 0 && ped->inVehicle() != nullptr &&
                !ped->inVehicle()->containsPed(ped)) {
                __builtin_trap();
            }
            bool holdsSelected = ped->selectedWeapon() == nullptr;
            for (size_t i = 0; i < ped->numWeapons(); ++i) {
                cx_knl::WeaponInstance *w = ped->weapon(i);
                holdsSelected = holdsSelected || w == ped->selectedWeapon();
                if (w->owner() != ped) {
                    __builtin_trap();
                }
            }
            if (!holdsSelected) {
                __builtin_trap();
            }
        }
    }
};

// Levels created on their own, as the mission loader creates them, without a
// campaign around them (a new campaign per input costs more than the
// mission): the synthetic data set, a roster of four, and a custom-mission
// folder that the targets write into.
class LevelWorld {
  public:
    static LevelWorld &get() {
        static LevelWorld world;
        return world;
    }

    cx_knl::MissionManager &missions() { return scene_->missionManager(); }
    const std::filesystem::path &missionFolder() const { return missions_.path(); }

    // The level of that number from the custom-mission folder (else the data
    // set's) on its map, created, started and played for `ticks` ticks, then
    // torn down as the game tears a mission down. False when none was made.
    bool playLevel(int missionId, int ticks) {
        auto level = std::make_unique<cx_knl::LevelData::LevelDataAll>();
        if (!missions().load_level_data(missionId, *level, "", true)) {
            return false;
        }
        cx_knl::Mission *mission = scene_->createLevel(*level);
        if (mission == nullptr) {
            return false;
        }
        mission->start(*cx_knl::WeaponManager::singleton());
        Play::run(*mission, ticks);
        missions().destroyMission();
        return true;
    }

  private:
    LevelWorld() : scene_(cx_test::Scene::forLevels(cx_test::sharedSyntheticDataSet())) {
        missions().mapManager().missionDir_ = missions_.path().string();
    }

    std::unique_ptr<cx_test::Scene> scene_;
    cx_test::TempDir missions_{"fuzz-levels"};
};

class GameWorld {
  public:
    // The synthetic data set's mission 1 (played on a corner of the town).
    static constexpr int kMission1 = 1;

    static GameWorld &get() {
        static GameWorld world;
        return world;
    }

    GameController &controller() { return campaign_.controller(); }
    cx_test::SyntheticCampaign &campaign() { return campaign_; }
    // Empty between inputs; the controller reads custom missions from it.
    const std::filesystem::path &missionFolder() const { return missions_.path(); }

    // A new campaign, with nothing in the custom-mission folder but the
    // small mission 1, so that no input depends on the ones before it.
    void reset() {
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(missions_.path(), ec)) {
            const auto name = entry.path().filename();
            if (name != kSmallLevel && name != kSmallMap) {
                std::filesystem::remove_all(entry.path(), ec);
            }
        }
        controller().reset();
        controller().setCustomMissionDir(missions_.path().string());
    }

    // Starts the new campaign when the input is done, however it ends: the
    // next input finds one, and this one frees what it built. An input that
    // kept its campaign to the next would hold more blocks at its end than at
    // its start, and libFuzzer would play it a second time looking for a leak.
    struct NewCampaignAfterwards {
        NewCampaignAfterwards() = default;
        NewCampaignAfterwards(const NewCampaignAfterwards &) = delete;
        NewCampaignAfterwards &operator=(const NewCampaignAfterwards &) = delete;
        ~NewCampaignAfterwards() { get().reset(); }
    };

    // The country whose mission has that number; -1 when none has.
    static int countryOf(int missionId) {
        for (size_t i = 0; i < g_Blocks.size(); ++i) {
            if (g_Blocks[i].missionId == missionId) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Loads the country's mission as the world map starts it, plays it and
    // applies its end as the debriefing does. False when no mission was made.
    bool playCountry(int country, int ticks) {
        if (country < 0) {
            return false;
        }
        cx_knl::Mission *mission = campaign_.loadCountry(country);
        if (mission == nullptr) {
            return false;
        }
        mission->start(controller().weapons());
        Play::run(*mission, ticks);
        if (mission->status() == cx_knl::Mission::kRunning) {
            mission->endWithStatus(cx_knl::Mission::kAborted);
        }
        controller().handle_mission_end(mission);
        controller().missions().destroyMission();
        return true;
    }

  private:
    static constexpr const char *kSmallLevel = "game01.dat";
    static constexpr const char *kSmallMap = "map01.dat";

    // Mission 1 is played on a corner of the town: a mission per input on
    // the whole town would keep the campaign targets below 50 inputs a
    // second.
    GameWorld() {
        cx_test::syntheticSmallMission().write(missions_.path() / kSmallLevel);
        cx_test::writeBytes(missions_.path() / kSmallMap, cx_test::syntheticSmallTownMap());
        reset();
        // A world whose mission 1 cannot be played would fuzz the loading
        // alone, and quietly.
        if (!campaign_.initialised() || !playCountry(countryOf(kMission1), 1)) {
            __builtin_trap();
        }
        reset();
    }

    cx_test::SyntheticCampaign campaign_{cx_test::SyntheticCampaign::DataSet::kOriginal,
                                         cx_test::SyntheticCampaign::Platform::kFakeSystem};
    cx_test::TempDir missions_{"fuzz-missions"};
};

} // namespace cx_fuzz
