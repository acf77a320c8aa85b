/*
 * Builds a copy of synthetic mission 1 with three squads of one agent each, whose first objective
 * is taking weapon record 0.
 */
#include "support/take_weapon_mission.h"

#include "support/synthetic_dataset.h"

namespace cx_test {

LevelBuilder takeTheControlledAgentsPistol() {
    LevelBuilder level = syntheticMission1();
    LevelBuilder::SquadSettings settings;
    settings.squads = 3;
    settings.agentsPerSquad = 1;
    level.squadSettings(settings);
    // The objective type goes at the objectives offset, and the weapon it names goes in the 16-bit
    // field two bytes after it.
    level.set16(LevelBuilder::kObjectivesOffset, LevelBuilder::kTakeWeapon);
    level.set16(LevelBuilder::kObjectivesOffset + 2, LevelBuilder::weaponRef(0));
    return level;
}

} // namespace cx_test
