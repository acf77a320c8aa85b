/*
 * Builds a small mission world for kernel tests. It starts either from an ASCII map with one empty
 * mission or, through forLevels, with a roster and a mission manager that loads or creates whole
 * levels. Both paths refuse to run while another mission manager exists. Peds, statics, vehicles
 * and ground weapons are handed to the mission, so the game's own teardown frees them, while
 * weapons given to peds are tracked so the destructor frees those that left the world. Helpers
 * then tick the mission, walk peds along their paths and draw expected against actual paths as
 * text.
 */
#include "support/scene.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "kernel/missions/agent.h"
#include "kernel/world/squad.h"
#include "kernel/world/static.h"
#include "utils/config_file.h"

namespace cx_test {

Scene::Scene(const AsciiMap &ascii) : tiles_(ascii.tileManager()), map_(ascii.map(tiles_.get())) {
    // A second scene alive at the same time throws here rather than sharing the existing manager.
    if (cx_knl::MissionManager::singletonIfAny() != nullptr) {
        throw std::logic_error("a scene needs the only mission manager");
    }
    manager_ = std::make_unique<cx_knl::MissionManager>(tiles_.get());
    manager_->setMission(std::make_unique<cx_knl::Mission>(map_.get()));
}

Scene::~Scene() {
    // The game's own teardown: the mission manager deletes what the peds
    // hold, then the mission its peds and the items on the ground. Only the
    // items a test took out of the world itself are left to the scene.
    const std::vector<cx_knl::WeaponInstance *> strays = strayWeapons();
    manager_.reset();
    for (cx_knl::WeaponInstance *item : strays) {
        delete item;
    }
    roster_.reset();
    weaponCatalogue_.reset();
    mods_.reset();
}

cx_knl::PedInstance *Scene::addPed(cx_knl::PedInstance::PedType type, const cx_knl::TilePoint &pos,
                                   bool ourAgent, std::optional<uint16_t> animationBase) {
    // The ped id is its index in the mission's list, so the first ped is 0.
    const size_t index = mission().peds().size();
    auto ped = std::make_unique<cx_knl::PedInstance>(static_cast<uint16_t>(index), map_.get(), type,
                                                     ourAgent, 256);
    ped->setPosition(pos);
    ped->setGroupSubId(type);
    ped->setHealth(cx_knl::PedInstance::kAgentMaxHealth);
    ped->setStartHealth(cx_knl::PedInstance::kAgentMaxHealth);
    if (animationBase) {
        ped->setAnimations(*animationBase);
    }
    cx_knl::PedInstance *raw = adoptPed(std::move(ped));
    // The squad's agents lead the ped list, so only agents added first join.
    cx_knl::Squad &squad = *mission().getSquad();
    // An agent joins only while every earlier ped is a squad member. With two agents added first,
    // a third agent at index 2 takes slot 2, but an agent added after a civilian is left out,
    // because its index exceeds the squad size.
    if (ourAgent && index == squad.size() && index < cx_knl::Squad::kMaxSlot) {
        squad.setMember(index, raw);
    }
    return raw;
}

bool Scene::buildNavigation() {
    return mission().buildNavigationGraph();
}

cx_knl::PedInstance *Scene::adoptPed(std::unique_ptr<cx_knl::PedInstance> ped) {
    mission().peds().push_back(ped.get());
    // Ownership passes to the mission's raw list, which the mission's teardown deletes.
    return ped.release();
}

void Scene::tick(unsigned int ms) {
    mission().handleTick(ms, ms);
}

Scene::Until Scene::tickUntil(const std::function<bool()> &condition, unsigned int limitMs,
                              unsigned int stepMs) {
    // A zero step would never advance time, so it becomes 1.
    stepMs = std::max(stepMs, 1u);
    unsigned int elapsed = 0;
    while (!condition()) {
        if (elapsed >= limitMs) {
            return {false, elapsed};
        }
        // The last step is cut short to land on the limit: with a limit of 1000 and a step of 300,
        // the ticks are 300, 300, 300 and 100, and the condition gets one more check at 1000
        // before the call reports false.
        const unsigned int step = std::min(stepMs, limitMs - elapsed);
        tick(step);
        elapsed += step;
    }
    return {true, elapsed};
}

// Vehicles
cx_knl::GenericCar *Scene::addCar(const cx_knl::TilePoint &pos, uint8_t direction, uint8_t type) {
    // Train types give null here; trains go through addTrain.
    if (cx_knl::Vehicle::isTrainType(type)) {
        return nullptr;
    }
    return static_cast<cx_knl::GenericCar *>(mission().spawnVehicle(type, pos, direction, 0));
}

cx_knl::TrainHead *Scene::addTrain(const cx_knl::TilePoint &pos, uint8_t direction) {
    constexpr uint8_t kWholeTrain = 254;
    return static_cast<cx_knl::TrainHead *>(mission().spawnVehicle(kWholeTrain, pos, direction, 0));
}

// Statics and effects

cx_knl::Static *Scene::addStatic(const StaticRecord &record) {
    // The id is the next index in the statics list; the record is serialized and read back through
    // the game's own loader.
    const auto id = static_cast<uint16_t>(mission().statics().size());
    return mission().addStatic(
        cx_knl::Static::loadInstance(writeStaticRecord(record), id, map_.get()));
}

cx_knl::LargeDoor *Scene::addGate(const cx_knl::TilePoint &pos, bool eastWest) {
    StaticRecord record;
    record.subtype = 38;
    record.pos = pos;
    // The direction and the starting animation both follow eastWest.
    record.direction = eastWest ? 0x40 : 0;
    record.currentAnim = eastWest ? cx_knl::LargeDoor::kAnimEW : cx_knl::LargeDoor::kAnimNS;
    return static_cast<cx_knl::LargeDoor *>(addStatic(record));
}

// Ground weapons

cx_knl::Weapon *Scene::weapon(cx_knl::Weapon::WeaponType type, const WeaponKeyValues &overrides) {
    // Weapon types live in a vector of unique_ptr, so the returned pointer stays valid while the
    // scene lives.
    weapons_.push_back(buildWeapon(type, overrides));
    return weapons_.back().get();
}

cx_knl::WeaponInstance *Scene::addGroundWeapon(cx_knl::Weapon *weapon, const cx_knl::TilePoint &pos,
                                               int ammo) {
    std::unique_ptr<cx_knl::WeaponInstance> item =
        cx_knl::WeaponInstance::createInstance(weapon, ammo);
    item->setMap(map_.get());
    item->setPosition(pos);
    item->setOnMap(true);
    // Released to the mission's ground list, whose items the mission frees on teardown.
    cx_knl::WeaponInstance *raw = item.release();
    mission().addWeaponToGround(raw);
    return raw;
}

cx_knl::WeaponInstance *Scene::giveWeapon(cx_knl::PedInstance *ped, cx_knl::Weapon *weapon,
                                          int ammo) {
    std::unique_ptr<cx_knl::WeaponInstance> item =
        cx_knl::WeaponInstance::createInstance(weapon, ammo);
    item->setMap(map_.get());
    ped->addWeapon(item.get());
    item->setOwner(ped);
    // Tracked in givenWeapons_ so the destructor can free the item if a test takes it out of the
    // ped's hands and it is not on the ground.
    givenWeapons_.push_back(item.release());
    return givenWeapons_.back();
}

void Scene::keepWeapon(cx_knl::WeaponInstance *item) {
    // Null items and items already tracked are ignored, so each item is listed at most once.
    if (item != nullptr &&
        std::find(givenWeapons_.begin(), givenWeapons_.end(), item) == givenWeapons_.end()) {
        givenWeapons_.push_back(item);
    }
}

std::vector<cx_knl::WeaponInstance *> Scene::strayWeapons() {
    if (!hasMission()) {
        // Whatever mission they were given in has already seen to them.
        givenWeapons_.clear();
        return {};
    }
    const std::vector<cx_knl::WeaponInstance *> &ground = mission().weaponsOnGround();
    std::vector<cx_knl::WeaponInstance *> strays;
    // exchange empties givenWeapons_ while the old list is walked. An item is a stray when no ped
    // holds it and it is not on the ground, and it is listed once even if it was recorded twice.
    for (cx_knl::WeaponInstance *item : std::exchange(givenWeapons_, {})) {
        const bool onGround = std::find(ground.begin(), ground.end(), item) != ground.end();
        const bool held = std::any_of(
            mission().peds().begin(), mission().peds().end(), [item](cx_knl::PedInstance *ped) {
                return ped != nullptr && std::find(ped->weapons().begin(), ped->weapons().end(),
                                                   item) != ped->weapons().end();
            });
        if (!onGround && !held && std::find(strays.begin(), strays.end(), item) == strays.end()) {
            strays.push_back(item);
        }
    }
    return strays;
}

// Path-finding
bool Scene::walkTo(cx_knl::PedInstance *ped, const cx_knl::TilePoint &dest) {
    return ped->initMovementToDestination(&mission(), dest);
}

std::vector<cx_knl::TilePoint> Scene::walk(cx_knl::PedInstance *ped, unsigned int ms,
                                           int maxSteps) {
    std::vector<cx_knl::TilePoint> trace;
    // Stops when the path is empty or after maxSteps moves, recording the position after each
    // move; an empty path gives an empty trace.
    for (int i = 0; i < maxSteps && !ped->path().empty(); ++i) {
        ped->doMove(ms);
        trace.push_back(ped->position());
    }
    return trace;
}

std::string Scene::drawPaths(int z, const std::vector<cx_knl::TilePoint> &expected,
                             const std::vector<cx_knl::TilePoint> &actual) {
    auto on = [z](const std::vector<cx_knl::TilePoint> &points, int x, int y) {
        return std::any_of(points.begin(), points.end(), [&](const cx_knl::TilePoint &p) {
            return p.tx == x && p.ty == y && p.tz == z;
        });
    };
    std::string text = "\nlevel " + std::to_string(z) + " ('o' expected, 'x' actual, '*' both)\n";
    for (int y = 0; y < map_->maxY(); ++y) {
        for (int x = 0; x < map_->maxX(); ++x) {
            const bool e = on(expected, x, y);
            const bool a = on(actual, x, y);
            if (e || a) {
                // Path marks take precedence over the terrain; other cells show '.' when walkable
                // at level z and '#' otherwise.
                text += e && a ? '*' : e ? 'o' : 'x';
            } else {
                text += mission().isTileWalkable(x, y, z) ? '.' : '#';
            }
        }
        text += '\n';
    }
    return text;
}

cx_knl::Weapon *Scene::shippedWeapon(cx_knl::Weapon::WeaponType type) {
    // Reads the weapon table from the source tree's data folder, so the weapon has the game's
    // shipped values and no test overrides.
    ConfigFile table(std::string(CORVEXA_SOURCE_DIR) + "/data/ref/weapons.dat");
    weapons_.push_back(std::make_unique<cx_knl::Weapon>(type, table));
    return weapons_.back().get();
}

std::vector<cx_knl::WeaponInstance *>
Scene::arm(cx_knl::PedInstance *ped, std::initializer_list<cx_knl::Weapon::WeaponType> types) {
    std::vector<cx_knl::WeaponInstance *> items;
    for (cx_knl::Weapon::WeaponType type : types) {
        // One instance per listed type, given in list order.
        items.push_back(giveWeapon(ped, shippedWeapon(type)));
    }
    return items;
}

// Levels

std::unique_ptr<Scene> Scene::forLevels(const AsciiMap &ascii, int squadAgents) {
    std::unique_ptr<Scene> scene(new Scene());
    scene->levelFiles_ = std::make_unique<TempDir>("level");
    // The map is written to a temporary level folder, and createLevel later passes its path to
    // create_mission.
    scene->mapPath_ = scene->levelFiles_->write("map.dat", ascii.mapFile()).string();
    scene->tiles_ = ascii.tileManager();
    scene->createLevelWorld(squadAgents);
    return scene;
}

std::unique_ptr<Scene> Scene::forLevels(const std::filesystem::path &dataSet, int squadAgents) {
    std::unique_ptr<Scene> scene(new Scene());
    // The data-set folder stays in use for the scene's lifetime.
    scene->dataSet_ = std::make_unique<ScopedDataSetFolder>(dataSet);
    scene->tiles_ = std::make_unique<cx_eng::TileManager>();
    // Without a System the tiles are decoded but get no texture.
    scene->tiles_->loadTiles();
    scene->createLevelWorld(squadAgents);
    return scene;
}

void Scene::createLevelWorld(int squadAgents) {
    if (cx_knl::MissionManager::singletonIfAny() != nullptr) {
        throw std::logic_error("a scene needs the only mission manager");
    }
    engineData_ = std::make_unique<ScopedEngineDataFolder>(repoDataFolder());
    mods_ = std::make_unique<cx_knl::ModManager>();
    weaponCatalogue_ = std::make_unique<cx_knl::WeaponManager>();
    roster_ = std::make_unique<cx_knl::AgentManager>();
    // At most kMaxSlot agents are made, the bool alternating from true, and each goes into the
    // squad slot of its own index.
    for (int i = 0; i < squadAgents && i < static_cast<int>(cx_knl::Squad::kMaxSlot); ++i) {
        const std::string name = "AGENT" + std::to_string(i);
        const size_t slot = roster_->addAgent(new cx_knl::Agent(name.c_str(), i % 2 == 0));
        roster_->setSquadMember(static_cast<size_t>(i), roster_->agent(slot));
    }
    manager_ = std::make_unique<cx_knl::MissionManager>(tiles_.get());
}

cx_knl::Mission *Scene::loadLevel(int missionId, int paletteId) {
    map_.reset();
    return manager_->loadMission(missionId, paletteId);
}

cx_knl::Mission *Scene::createLevel(cx_knl::LevelData::LevelDataAll &level) {
    // Any current mission is destroyed first, so a failed create leaves the manager with no
    // mission set.
    manager_->destroyMission();
    cx_knl::Mission *created = manager_->create_mission(level, mapPath_);
    if (created == nullptr) {
        return nullptr;
    }
    manager_->setMission(std::unique_ptr<cx_knl::Mission>(created));
    created->buildNavigationGraph();
    map_.reset();
    return created;
}

std::vector<cx_knl::TilePoint> walkableCells(const cx_knl::Mission &mission) {
    const cx_knl::Grid<cx_knl::FloodNode> &grid = mission.floodGrid();
    std::vector<cx_knl::TilePoint> cells;
    // Scans levels, then rows, then columns, so cells come out ordered by z, then y, then x.
    for (int z = 0; z < grid.depth(); ++z) {
        for (int y = 0; y < grid.height(); ++y) {
            for (int x = 0; x < grid.width(); ++x) {
                if ((grid.at(x, y, z).flags & cx_knl::FloodNode::kFlagWalkable) != 0) {
                    cells.emplace_back(x, y, z, 128, 128);
                }
            }
        }
    }
    return cells;
}

} // namespace cx_test
