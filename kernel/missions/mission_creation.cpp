// Turning a level record into a running mission: every object it describes,
// linked through the record's references.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/ped_manager.h"
#include "kernel/missions/vehicle_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/sfx_object.h"
#include "kernel/world/squad.h"
#include "kernel/world/static.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "utils/error.h"
#include "utils/file.h"
#include "utils/log.h"

namespace cx_knl {

namespace {

using LevelData::Cars;
using LevelData::LevelDataAll;
using LevelData::People;
using LevelData::Weapons;

// Message for the LoadMissionException thrown when a level needs the expansion's data but the data
// folder has none; create_mission logs its text and also passes it to cx_utl::Error::setError.
constexpr const char *kCaldrithRequired =
    "This mission requires Kallorine: Caldrith data assets (Air Strike / Clone Shield), but the "
    "active game data folder only contains original Kallorine files.\n\nPlease point your data "
    "directory to an Caldrith installation (such as Kallorine Plus DATADISK/DATA) in Settings.";

// Every vehicle gets this footprint: one tile of 256 units square (see worldCoords), and 192 units
// high, a tile and a half of 128.
constexpr int kVehicleSizeXY = 256;
constexpr int kVehicleSizeZ = 192;
// Animations past this are not the data set's: the type's own is used.
constexpr int kMaxVehicleAnimation = 2000;
// A direction byte whose low seven bits equal this sets the train flag passed to TrainHead and
// TrainBody; e.g. 0xC0 & 0x7F = 0x40, so the flag is set; 0x40 | 0x01 is not.
constexpr uint8_t kTrainFlagDirection = 0x40;
// A train's chain walk follows at most this many couplings.
constexpr int kMaxCouplingSteps = 16;
// A lone locomotive joins a listed one closer than 1792 units that pulls
// fewer than 5 cars.
constexpr int64_t kTrainJoinDistanceSquared = 49 * 65536;
// countBodies stops counting at six, so a chain with a loop cannot hang the walk; a head joins
// only while its count is below five.
constexpr int kMaxBodiesToJoin = 5;
// The tier byte in the level is clamped to this, e.g. a stored 7 becomes 3, in the mission's copy
// of the level.
constexpr int kMaxCyberTier = 3;
// Byte 27 of the squad infos block holds the enemy cyberware tier.
constexpr size_t kCyberTierByte = LevelData::kSquadInfosOffset + 27;
// Enemy agents hunt the squad in a combat sweep without tactics: those of the
// first enemy squad, or of the first seven with the expansion.
constexpr unsigned kFirstHunter = 8;
// Records 8 to 15 are eight agents; 8 to 63 are fifty-six, seven squads of eight.
constexpr unsigned kLastHunter = 15;
constexpr unsigned kLastExpansionHunter = 63;

// Creation failures go to the error log under the game flag, tagged with the manager and the
// calling function.
void logCreation(const char *function, const std::string &message) {
    Log::error(Log::k_FLG_GAME, "MissionManager", function, message);
}

// Absolute position in world units, wide enough that squared differences cannot overflow.
struct WorldCoords {
    int64_t x, y, z;
};

// A tile spans 256 units across and 128 up; e.g. tileX 3 with offX 40 gives x = 808.
WorldCoords worldCoords(const MapObject &o) {
    return {o.tileX() * 256LL + o.offX(), o.tileY() * 256LL + o.offY(),
            o.tileZ() * 128LL + o.offZ()};
}

// Squared, so it is compared with squared limits and needs no square root; e.g. two heads 1792
// units apart on x give 3211264, equal to kTrainJoinDistanceSquared and so not close enough to
// join.
int64_t distanceSquared(const MapObject &a, const MapObject &b) {
    const WorldCoords p = worldCoords(a);
    const WorldCoords q = worldCoords(b);
    return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z);
}

// Cars pulled by a head, following nextCar links; at most kMaxBodiesToJoin + 1 are counted, which
// is enough to tell whether the train is already too long.
int countBodies(const TrainHead &head) {
    int n = 0;
    for (const TrainBody *car = head.nextCar(); car != nullptr && n <= kMaxBodiesToJoin;
         car = car->nextCar()) {
        ++n;
    }
    return n;
}

} // namespace

// Any old mission is destroyed first; the new one is installed through setMission before its
// navigation graph and palette are built, so a failure in either must tear it down again.
Mission *MissionManager::loadMission(int missionId, int paletteId) {
    // The old mission goes first: nothing of it may outlive the switch.
    destroyMission();
    // A palette of zero or less means the mission's own palette.
    if (paletteId <= 0) {
        paletteId = getMissionPaletteId(missionId);
    }
    auto level = std::make_unique<LevelDataAll>();
    if (load_level_data(missionId, *level, "", true)) {
        Mission *created = create_mission(*level, "");
        if (created != nullptr) {
            // setMission takes ownership; from here the mission is reached through the pointer it
            // returns.
            Mission *mission = setMission(std::unique_ptr<Mission>(created));
            if (mission->buildNavigationGraph() && mapManager_.loadPalette(paletteId)) {
                return mission;
            }
            // Runs before destroyMission on a late failure, the same cleanup the exception path in
            // create_mission does.
            returnSquadWeapons(*mission);
        }
    }
    // Every failure ends here, also when nothing was installed yet.
    destroyMission();
    return nullptr;
}

// Returns a mission owned by the caller, or null when no map is found, init fails or a
// LoadMissionException is thrown; other exceptions pass through.
Mission *MissionManager::create_mission(LevelDataAll &level, const std::string &mapPath) {
    const LevelData::MapInfos infos = level.mapInfos();
    // An empty path picks the map from the level's map infos; otherwise the map is read from the
    // given path.
    Map *map =
        mapPath.empty() ? mapManager_.getMap(infos) : mapManager_.getMapFromPath(mapPath, infos);
    if (map == nullptr) {
        return nullptr;
    }
    auto mission = std::make_unique<Mission>();
    // Maps level record numbers to slots in the mission's lists; each create step fills part of it
    // and later steps read it, and it dies with this call.
    auto index = std::make_unique<DataIndex>();
    try {
        // Checked before anything is built, so a mission that cannot run leaves no objects behind.
        if (missionRequiresCaldrith(level) && !cx_utl::File::hasCaldrithData("")) {
            throw LoadMissionException(kCaldrithRequired);
        }
        if (!mission->init(map)) {
            logCreation("loadMission", "Failed to load mission : init failed");
            destroyHeldWeapons(*mission);
            return nullptr;
        }
        // The mission keeps its own copy of the level with the clamped tier; the caller's level
        // keeps the original byte.
        const int tier = std::min<int>(level.bytes[kCyberTierByte], kMaxCyberTier);
        mission->levelData() = level;
        mission->levelData().bytes[kCyberTierByte] = static_cast<uint8_t>(tier);
        mission->setCyberTier(tier);
        // The first spawn-slot people records give where each squad slot starts and which way it
        // faces.
        for (size_t j = 0; j < Mission::kSquadSpawnSlots; ++j) {
            const People spawn = level.people(j);
            mission->setSquadSpawnPoint(j, spawn.position(), spawn.direction);
        }

        // Order matters: createPeds reads the driver and car slots filled here, createWeapons
        // reads the ped slots filled by createPeds, and scripts and objectives come after all
        // objects exist.
        createVehicles(level, *index, mission.get());
        createPeds(level, *index, mission.get());
        // A record with state 0 is empty; a static's id is its record number.
        for (size_t i = 0; i < LevelData::kStaticsSection.count; ++i) {
            const std::span<const uint8_t> record = level.record(LevelData::kStaticsSection, i);
            if (record[LevelData::ObjectHead::kState] != 0) {
                if (auto object = Static::loadInstance(record, static_cast<uint16_t>(i), map)) {
                    mission->addStatic(std::move(object));
                }
            }
        }
        createWeapons(level, *index, mission.get());
        // Only peds that are not our agents get scripted actions.
        for (PedInstance *ped : mission->peds()) {
            if (ped != nullptr && ped->isOurAgent() == 0) {
                createScriptedActionsForPed(mission.get(), *index, level, ped);
            }
        }
        createObjectives(level, *index, mission.get());

        // Four selection markers, then one marker for each of the four agent slots.
        for (int i = 0; i < 4; ++i) {
            mission->addSfxObject(
                std::make_unique<SFXObject>(map, SFXObject::kSfxTypeSelection, false, 0));
        }
        for (SFXObject::SfxType marker :
             {SFXObject::kSfxTypeAgentMarker1, SFXObject::kSfxTypeAgentMarker2,
              SFXObject::kSfxTypeAgentMarker3, SFXObject::kSfxTypeAgentMarker4}) {
            mission->addSfxObject(std::make_unique<SFXObject>(map, marker, true, 0));
        }
    } catch (const LoadMissionException &e) {
        logCreation("loadMission", fmt::format("Failed to load mission {}", e.what()));
        cx_utl::Error::setError(Log::k_FLG_GAME, "MissionManager", "loadMission", "{}", e.what());
        returnSquadWeapons(*mission);
        destroyHeldWeapons(*mission);
        return nullptr;
    }
    // Ownership passes to the caller.
    return mission.release();
}

// Two passes: the first creates each non-empty car record and notes its slot, driver and coupling;
// the second links train cars into trains using those notes.
void MissionManager::createVehicles(const LevelDataAll &level, DataIndex &index, Mission *mission) {
    constexpr size_t kNoLink = DataIndex::kNone;
    std::array<size_t, LevelData::kCarsSection.count> next;
    // next[i] is the car record that record i couples to, set only for trains; kNoLink ends a
    // chain.
    next.fill(kNoLink);
    std::vector<size_t> created;

    for (size_t i = 0; i < LevelData::kCarsSection.count; ++i) {
        const Cars record = level.car(i);
        // Kind 0 marks an empty car record.
        if (record.kind == 0) {
            continue;
        }
        Vehicle *vehicle =
            createVehicleInstance(record, static_cast<unsigned short>(i), mission->getMap());
        // The slot is the vehicle's position in the list, taken before the push.
        index.carSlots[i] = static_cast<uint16_t>(mission->vehicles().size());
        mission->vehicles().push_back(vehicle);
        created.push_back(i);

        if (record.driver != 0) {
            // A reference that does not fall on a people record gives no index and the driver is
            // dropped.
            if (auto k = LevelData::kPeopleSection.index(record.driver)) {
                index.driverOf[*k] = index.carSlots[i];
            }
        }
        if (vehicle != nullptr && Vehicle::isTrainType(vehicle->getType())) {
            const std::optional<size_t> n = LevelData::kCarsSection.index(record.coupling);
            // A car coupled to itself is treated as uncoupled.
            if (n && *n != i) {
                next[i] = *n;
            }
        }
    }

    // Null for a record that made no vehicle.
    const auto vehicleOf = [&](size_t record) -> Vehicle * {
        const uint16_t slot = index.carSlots[record];
        return slot == DataIndex::kNone ? nullptr : mission->vehicles()[slot];
    };
    // The car at the end of the couplings from `record`, or null when a
    // coupling names no car or the walk does not end.
    const auto chainEnd = [&](size_t record) -> Vehicle * {
        size_t at = record;
        // E.g. A couples to B, B to C, C to nothing: A steps to B, then to C, and C has no link,
        // so C is returned; a loop such as A to B to A uses up the steps and ends in null.
        for (int step = 0; step < kMaxCouplingSteps; ++step) {
            if (next[at] == kNoLink) {
                return vehicleOf(at);
            }
            at = next[at];
            if (vehicleOf(at) == nullptr) {
                return nullptr;
            }
        }
        return next[at] == kNoLink ? vehicleOf(at) : nullptr;
    };

    // Heads that lead a train of their own, in record order; later cars and heads can join them.
    std::vector<TrainHead *> heads;
    for (size_t i : created) {
        Vehicle *vehicle = vehicleOf(i);
        if (vehicle == nullptr) {
            continue;
        }
        // A head whose couplings end at another head becomes a car of that train; an uncoupled
        // head joins the first listed head that is near and short; any other head leads its own
        // train.
        if (vehicle->getType() == Vehicle::kVehicleTypeTrainHead) {
            auto *head = static_cast<TrainHead *>(vehicle);
            Vehicle *end = chainEnd(i);
            if (end != nullptr && end != head && end->getType() == Vehicle::kVehicleTypeTrainHead) {
                static_cast<TrainHead *>(end)->appendTrainBody(head);
                continue;
            }
            // Only an uncoupled head looks for a nearby train; a coupled head whose chain fails
            // leads its own.
            if (next[i] == kNoLink) {
                // The first listed head that qualifies is taken, not the nearest.
                auto near = std::find_if(heads.begin(), heads.end(), [&](const TrainHead *h) {
                    return distanceSquared(*h, *head) < kTrainJoinDistanceSquared &&
                           countBodies(*h) < kMaxBodiesToJoin;
                });
                if (near != heads.end()) {
                    (*near)->appendTrainBody(head);
                    continue;
                }
            }
            heads.push_back(head);
        } else if (vehicle->getType() == Vehicle::kVehicleTypeTrainBody) {
            auto *body = static_cast<TrainBody *>(vehicle);
            Vehicle *end = chainEnd(i);
            // A body joins the head its couplings end at; otherwise the nearest head listed so
            // far, ties going to the earlier one; with no head listed yet it stays alone.
            if (end != nullptr && end->getType() == Vehicle::kVehicleTypeTrainHead) {
                static_cast<TrainHead *>(end)->appendTrainBody(body);
            } else if (!heads.empty()) {
                TrainHead *nearest = heads.front();
                for (TrainHead *h : heads) {
                    if (distanceSquared(*h, *body) < distanceSquared(*nearest, *body)) {
                        nearest = h;
                    }
                }
                nearest->appendTrainBody(body);
            }
        }
    }
}

// Caller owns the vehicle; trains and other cars are built differently, then all get the same
// position, size, direction and animation setup.
Vehicle *MissionManager::createVehicleInstance(const Cars &record, unsigned short recordIndex,
                                               Map *map) {
    const uint8_t type = record.type;
    const VehicleStats &stats = VehicleManager().getStats(type);
    // A wreck starts at health -1 and shows its destroyed animation.
    const bool wreck = (record.health & Cars::kHealthWreckBit) != 0 ||
                       type == Vehicle::kVehicleTypeLargeArmoredDamaged;
    // A record health of 0 means the type's default; e.g. record 0 and stats 100 give 100.
    const int health = wreck ? -1 : (record.health != 0 ? record.health : stats.health);
    const bool trainFlag = (record.direction & 0x7F) == kTrainFlagDirection;

    std::unique_ptr<Vehicle> vehicle;
    int animation = 0;
    if (type == Vehicle::kVehicleTypeTrainHead) {
        // Record speed is scaled by 8, e.g. 5 becomes 40; 0 means the type's default.
        const int speed = record.speed != 0 ? 8 * record.speed : stats.speed;
        vehicle = std::make_unique<TrainHead>(recordIndex, type, map, health, trainFlag, speed);
        animation = stats.baseAnim;
    } else if (type == Vehicle::kVehicleTypeTrainBody) {
        vehicle = std::make_unique<TrainBody>(recordIndex, type, map, health, trainFlag, 0);
        // Each record anim step moves six frames on, e.g. anim 2 gives baseAnim + 12.
        animation = stats.baseAnim + 6 * record.anim;
    } else {
        vehicle =
            std::make_unique<GenericCar>(recordIndex, type, map, stats.speed, stats.acceleration);
        // Only generic cars get their health clamped to [-1, 255]; trains take it unclamped in
        // their constructor.
        vehicle->setHealth(std::clamp(health, -1, 255));
        vehicle->setStartHealth(std::clamp(health, -1, 255));
        // The top three bits of the direction are taken off the stored animation; e.g. currentAnim
        // 500 with direction 0x60 gives 497.
        animation = record.currentAnim - (record.direction >> 5);
        switch (type) {
        case Vehicle::kVehicleTypeLargeArmored:
        case Vehicle::kVehicleTypeRegularCar:
        case Vehicle::kVehicleTypeFireFighter:
        case Vehicle::kVehicleTypeSmallArmored:
        case Vehicle::kVehicleTypePolice:
        case Vehicle::kVehicleTypeMedics:
            break;
        case Vehicle::kVehicleTypeLargeArmoredDamaged:
            // E.g. direction 0x80 adds 2 - 12, so 10 less.
            animation += (record.direction >> 6) - 12;
            break;
        default:
            // An unknown subtype is logged but still becomes a generic car.
            Log::error(Log::k_FLG_GAME, "Mission", "createVehicleInstance",
                       fmt::format("Unknown Car subtype : {}", type));
            break;
        }
        // An animation of zero or less, or above the limit, falls back to the type's base
        // animation.
        if (animation <= 0 || animation > kMaxVehicleAnimation) {
            animation = stats.baseAnim;
        }
    }
    vehicle->setPosition(record.position());
    vehicle->setSize(kVehicleSizeXY, kVehicleSizeXY, kVehicleSizeZ);
    vehicle->setDirection(record.direction);
    vehicle->setAnimations(static_cast<uint16_t>(animation));
    // Trains get -1 from their constructor already; this sets it again for every wreck kind before
    // the destroyed animation plays.
    if (wreck) {
        vehicle->setHealth(-1);
        vehicle->playDestroyedAnimation();
    } else {
        vehicle->playNormalAnimation();
    }
    return vehicle.release();
}

namespace {

// An enemy agent of people record `record` starts with its squad's root
// tactic; without one, a combat sweep of the expansion with tactics sends
// the agents of the first seven squads hunting.
void giveStartTactic(Mission *mission, PedInstance *ped, unsigned record, bool expansionSweep) {
    // The squad is derived from the ped itself, and its root tactic decides how it starts.
    const int squad = Mission::squadNumberOf(*ped);
    auto *hostile = ped->behaviour().getComponent<PlayerHostileBehaviourComponent>();
    const int tactic = mission->getRootTacticIndex(static_cast<uint8_t>(squad));
    // With a root tactic the hostile component takes the squad and tactic, and the ped's hunter
    // flag follows what the tactic made of it.
    if (tactic >= 0) {
        if (hostile != nullptr) {
            hostile->setSquad(static_cast<uint8_t>(squad));
            hostile->initFromTactic(mission, tactic);
            ped->setHunter(hostile->isHunter());
        }
    } else if (expansionSweep && record >= kFirstHunter && record <= kLastExpansionHunter) {
        ped->setHunter(true);
        if (hostile != nullptr) {
            hostile->setHunter(true);
        }
    }
}

} // namespace

// Each people record that yields a ped is appended in record order, indexed, set up as enemy agent
// if it is one, put in its car and, for our agents, placed in the squad.
void MissionManager::createPeds(const LevelDataAll &level, DataIndex &index, Mission *mission) {
    const bool sweep = mission->isCombatSweep();
    const bool tactics = mission->numTactics() != 0;
    const bool expansion = missionRequiresCaldrith(level);
    PedManager peds;

    for (unsigned i = 0; i < LevelData::kPeopleSection.count; ++i) {
        const unsigned lastHunter = expansion ? kLastExpansionHunter : kLastHunter;
        // Hunting without tactics depends only on the record number; e.g. record 20 in a sweep
        // hunts with the expansion but not without it.
        const bool hunter = sweep && !tactics && i >= kFirstHunter && i <= lastHunter;
        const People record = level.people(i);
        PedInstance *ped =
            peds.loadInstance(record, static_cast<unsigned short>(i), mission->getMap(),
                              PedInstance::kPlayerGroupId, hunter);
        // A record that yields no ped leaves its ped slot unset.
        if (ped == nullptr) {
            continue;
        }
        index.pedSlots[i] = static_cast<uint16_t>(mission->peds().size());
        mission->peds().push_back(ped);

        // Only enemy agents get the hunter flag, the cyberware tier and a start tactic.
        if (ped->type() == PedInstance::kPedTypeAgent && ped->isOurAgent() == 0) {
            ped->setHunter(hunter);
            if (mission->isHeaderControlledEnemyAgent(ped)) {
                ped->applyCyberwareTier(mission->cyberTier());
            }
            giveStartTactic(mission, ped, i, sweep && tactics && expansion);
        }

        Vehicle *vehicle = nullptr;
        // Set by createVehicles when a car record names this ped as its driver.
        bool driver = index.driverOf[i] != DataIndex::kNone;
        if (driver) {
            vehicle = mission->vehicles()[index.driverOf[i]];
        } else if (record.state == People::kStateInVehicle) {
            // Byte offset from the first car reference, kept in 16 bits so a reference below the
            // first wraps to a large value that fails the range check.
            const size_t rest =
                static_cast<uint16_t>(record.inVehicle - LevelData::kCarsSection.firstReference());
            const bool inRange = record.inVehicle != 0 && rest < LevelData::kCarsSection.size();
            // E.g. inVehicle = firstReference + 2 * recordSize gives record 2.
            const size_t n = rest / LevelData::kCarsSection.recordSize;
            if (!inRange || index.carSlots[n] == DataIndex::kNone) {
                // Aborts the whole mission: create_mission catches it and returns null.
                throw LoadMissionException("Vehicle not found");
            }
            vehicle = mission->vehicles()[index.carSlots[n]];
        }
        if (vehicle != nullptr) {
            // A driver is also a passenger and is moved onto the car.
            vehicle->addPassenger(ped);
            if (driver) {
                vehicle->setDriver(ped, true);
                ped->setPosition(vehicle->position());
            }
        }

        // Our agents in the first records take the squad slot of the same number.
        if (ped->isOurAgent() != 0 && i < Squad::kMaxSlot) {
            mission->getSquad()->setMember(i, ped);
        }
    }
}

// Ground weapons are placed on the map; held ones go to their owner's inventory, or are deleted
// when they have none.
void MissionManager::createWeapons(const LevelDataAll &level, DataIndex &index, Mission *mission) {
    for (size_t i = 0; i < LevelData::kWeaponsSection.count; ++i) {
        const Weapons record = level.weapon(i);
        // State 0 marks an empty weapon record.
        if (record.state == 0) {
            continue;
        }
        WeaponInstance *weapon = create_weapon_instance(record, mission->getMap());
        if (weapon == nullptr) {
            continue;
        }
        // The weapon remembers its record number.
        weapon->setLevelRecord(static_cast<int>(i));
        if (record.state != Weapons::kStateHeld) {
            weapon->setOnMap(true);
            index.weapons[i] = weapon;
            mission->addWeaponToGround(weapon);
            continue;
        }
        PedInstance *owner = nullptr;
        // E.g. owner = firstReference + 9 * recordSize gives record 9; records below the first
        // level ped record or with no ped give no owner.
        if (record.owner >= LevelData::kPeopleSection.firstReference()) {
            const size_t k = (record.owner - LevelData::kPeopleSection.firstReference()) /
                             LevelData::kPeopleSection.recordSize;
            if (k >= LevelData::kFirstLevelPedRecord && k < LevelData::kPeopleSection.count &&
                index.pedSlots[k] != DataIndex::kNone) {
                owner = mission->ped(index.pedSlots[k]);
            }
        }
        if (owner != nullptr) {
            owner->addWeapon(weapon);
        }
        // A full inventory takes nothing: the item would belong to nobody.
        if (owner == nullptr || std::find(owner->weapons().begin(), owner->weapons().end(),
                                          weapon) == owner->weapons().end()) {
            // Never indexed, so nothing else points at it.
            delete weapon;
            continue;
        }
        weapon->setOwner(owner);
        index.weapons[i] = weapon;
    }
}

// Caller owns the result; null when the subtype has no weapon type or no weapon catalogue exists.
WeaponInstance *MissionManager::create_weapon_instance(const Weapons &record, Map *map) {
    const uint8_t subType = record.subType;
    const Weapon::WeaponType type = subTypeToWeaponType(subType);
    if (type == Weapon::kWeaponTypeUnknown) {
        Log::error(Log::k_FLG_GAME, "Mission", "create_weapon_instance",
                   fmt::format("unknown weapon type : {}", subType));
        return nullptr;
    }
    // Without a catalogue, or without an entry for the type, no weapon is made.
    WeaponManager *catalogue = WeaponManager::singletonIfAny();
    Weapon *weapon = catalogue != nullptr ? catalogue->getWeapon(type) : nullptr;
    if (weapon == nullptr) {
        return nullptr;
    }
    std::unique_ptr<WeaponInstance> instance = WeaponInstance::createInstance(weapon, -1);
    instance->setMap(map);
    instance->setPosition(record.position());
    return instance.release();
}

} // namespace cx_knl
