#pragma once

// Levels the mission tests and benchmarks load: a small one whose every
// object a test can name, and a full one with every record of every table.

#include <cstdint>
#include <vector>

#include "support/ascii_map.h"
#include "support/level_builder.h"

namespace cx_test {

// On an 8 × 8 map of three levels (floor below, two empty levels above):
// two squad agents, an enemy agent holding a pistol, a guard, a civilian
// patrolling between two points, a car with a driver and a passenger, a
// shotgun on the ground; objectives: assassinate the enemy agent, then
// evacuate to the far corner.
struct MiniLevel {
    static constexpr uint16_t kMapNumber = 2;
    static constexpr int kSide = 8;
    static constexpr int kLevels = 3;
    // Where the agents are evacuated to, in world units.
    static constexpr int16_t kEvacX = 7 * 256 + 128;
    static constexpr int16_t kEvacY = 7 * 256 + 128;
    static constexpr int16_t kEvacZ = 128;

    LevelBuilder level;
    AsciiMap map;
    uint16_t agents[2] = {};
    uint16_t enemy = 0;
    uint16_t guard = 0;
    uint16_t civilian = 0;
    uint16_t car = 0;
    uint16_t driver = 0;
    uint16_t passenger = 0;
    uint16_t heldPistol = 0;
    uint16_t groundShotgun = 0;
    // The civilian's two points, tiles at level 1 (standing on the floor).
    LevelBuilder::Point patrolA{1, 5, 1, 0, 0, 0};
    LevelBuilder::Point patrolB{5, 5, 1, 0, 0, 0};
};
MiniLevel miniLevel();

// Every table full on the synthetic town (map 1, 32 × 32 × 4): 256 peds, the
// level's ones with two-step walking scripts, 64 cars on the streets, 16 of
// them driven, 400 static objects, 512 weapons (one held by each level ped,
// the rest on the ground); an eliminate-the-agents objective; enemy agents
// at every record 8 k + 7, and tactic chains for squads 1 to 3 and any squad
// (roots 10, 20, 40 and 30).
LevelBuilder fullLevel();

} // namespace cx_test
