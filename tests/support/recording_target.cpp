/*
 * Creates recording peds and statics and places them in a scene's mission. Each id is the current
 * length of its list, so ids run 0, 1, 2 in order of adding.
 */
#include "support/recording_target.h"

namespace cx_test {

RecordingPed *addRecordingPed(Scene &scene, const cx_knl::WorldPoint &at,
                              cx_knl::PedInstance::PedType type, bool ourAgent) {
    const auto id = static_cast<uint16_t>(scene.mission().peds().size());
    auto ped = std::make_unique<RecordingPed>(id, &scene.map(), type, ourAgent, 256);
    ped->setPosition(cx_knl::TilePoint(at));
    ped->setSize(32, 32, 96);
    ped->setHealth(cx_knl::PedInstance::kAgentMaxHealth);
    ped->setStartHealth(cx_knl::PedInstance::kAgentMaxHealth);
    ped->setGroupSubId(type);
    // Group id 1000 plus the ped id gives each ped added here a group of its own; ped 3, for
    // example, gets 1003.
    ped->setGroupId(1000u + id);
    // The raw pointer is taken before the move empties `ped`; the scene then adopts the ped into
    // the mission's list.
    auto *raw = ped.get();
    scene.adoptPed(std::move(ped));
    return raw;
}

RecordingStatic *addRecordingStatic(Scene &scene, const cx_knl::WorldPoint &at) {
    const auto id = static_cast<uint16_t>(scene.mission().statics().size());
    auto s = std::make_unique<RecordingStatic>(id, &scene.map(), cx_knl::Static::kStaticTypePlain);
    s->setPosition(cx_knl::TilePoint(at));
    s->setSize(32, 32, 96);
    s->setHealth(1);
    s->setStartHealth(1);
    s->setBlockerFlag(true);
    auto *raw = s.get();
    scene.mission().statics().push_back(std::move(s));
    // Besides the statics list, the object must also be filed in the static spatial grid.
    scene.mission().insertIntoSpatialGrid(scene.mission().staticSpatialGrid(), raw);
    return raw;
}

} // namespace cx_test
