#pragma once

#include <array>
#include <vector>

#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "kernel/missions/agent.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/campaign_sections.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "support/weapon_table.h"
#include "utils/file.h"

namespace cx_test {

inline std::vector<int> allWeaponTypes() {
    std::vector<int> types;
    for (int t = cx_knl::Weapon::kFirstWeaponType; t <= cx_knl::Weapon::kLastWeaponType; ++t) {
        types.push_back(t);
    }
    return types;
}

// The types of the agent's items in inventory order, -1 for an empty place.
inline std::vector<int> weaponTypesOf(const cx_knl::Agent &agent) {
    std::vector<int> types;
    for (const cx_knl::WeaponInstance *item : agent.weapons()) {
        types.push_back(item != nullptr ? item->getWeaponType() : -1);
    }
    return types;
}

// A campaign controller over its own folders: engine data with the weapon
// table of the given types (no table at all for none, so that the catalogue
// has no weapon to give) and the research table, and an empty data set
// that may be marked as holding the expansion. The company is a new
// campaign's: catalogues reset, the eight starting agents, the first four in
// the squad. The countries and rival colours are put back afterwards.
class CampaignFixture {
  public:
    explicit CampaignFixture(const std::vector<int> &weaponTypes = allWeaponTypes()) {
        if (!weaponTypes.empty()) {
            engineData_.write("ref/weapons.dat", weaponTableText(weaponTypes));
        }
        engineData_.write("ref/research.dat", researchTableText());
        cx_utl::File::setOriginalDataFolder(dataSet_.path().string());
        controller_.mods().reset();
        controller_.weapons().reset();
        controller_.agents().reset(false);
        controller_.gameSession().reset();
    }
    ~CampaignFixture() {
        g_Blocks = savedBlocks_;
        g_kallorine_color_id = savedColours_;
    }
    CampaignFixture(const CampaignFixture &) = delete;
    CampaignFixture &operator=(const CampaignFixture &) = delete;

    void withExpansion() { writeCaldrithMarker(dataSet_.path()); }

    GameController &controller() { return controller_; }
    GameSession &session() { return controller_.gameSession(); }
    const TempDir &dataSet() const { return dataSet_; }

  private:
    std::array<Block, GameSession::NB_MISSION> savedBlocks_ = g_Blocks;
    std::array<int, GameSession::kNumRivals> savedColours_ = g_kallorine_color_id;
    TempDir engineData_{"engine"};
    TempDir dataSet_{"dataset"};
    ScopedEngineDataFolder folder_{engineData_.path()};
    GameController controller_;
};

} // namespace cx_test
