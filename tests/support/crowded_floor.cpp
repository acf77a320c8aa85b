/*
 * Builds a floor map from a typed tile manager, hands a new mission over it to the manager, and
 * fills it with civilians placed from a seeded generator. Members initialise in declaration order,
 * so the tiles exist before the map and the map before the mission.
 */
#include "support/crowded_floor.h"

#include <random>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "support/floor_map.h"
#include "support/tile_fixture.h"

namespace cx_test {

CrowdedFloor::CrowdedFloor(int w, int h, int levels, int peds, unsigned int seed)
    : tiles(typedTileManager({{20, 5}})), map(floorMap(*tiles, w, h, levels)), manager(tiles.get()),
      mission(manager.setMission(std::make_unique<cx_knl::Mission>(map.get()))) {
    constexpr int kSpread = 12;
    std::mt19937 rng(seed);
    // The range is inclusive: w = 40 gives x from 8 to 32.
    std::uniform_int_distribution<int> tileX(w / 2 - kSpread, w / 2 + kSpread);
    std::uniform_int_distribution<int> tileY(h / 2 - kSpread, h / 2 + kSpread);
    std::uniform_int_distribution<int> offset(0, 255);
    for (int i = 0; i < peds; ++i) {
        auto *ped = new cx_knl::PedInstance(static_cast<uint16_t>(i), map.get(),
                                            cx_knl::PedInstance::kPedTypeCivilian, false, 256);
        // Each ped joins the mission's list before it is positioned.
        mission->peds().push_back(ped);
        const int x = tileX(rng);
        const int y = tileY(rng);
        // Level 1, with sub-tile offsets from 0 to 255 in x and y.
        ped->setPosition({x, y, 1, offset(rng), offset(rng), 0});
        ped->setHealth(cx_knl::PedInstance::kAgentMaxHealth);
        ped->setAnimations(1);
    }
    if (peds > 0) {
        // The first ped becomes squad member 0 and moves to the middle at offsets 128, 128; with
        // no peds the squad stays empty.
        mission->getSquad()->setMember(0, mission->peds().front());
        mission->peds().front()->setPosition({w / 2, h / 2, 1, 128, 128, 0});
    }
    // Built only after every ped is placed.
    mission->buildNavigationGraph();
}

} // namespace cx_test
