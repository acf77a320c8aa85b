// Mission creation: a level record becomes a mission whose objects are
// linked through the record's references.
#include "kernel/missions/mission_manager.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/agent.h"
#include "kernel/missions/agent_manager.h"
#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mod_manager.h"
#include "kernel/missions/objectives.h"
#include "kernel/missions/vehicle_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"
#include "support/level_builder.h"
#include "support/log_capture.h"
#include "support/scene.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "utils/error.h"

namespace mission_creation_test {

namespace {

using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::Vehicle;
using cx_knl::LevelData::Cars;
using cx_knl::LevelData::kCarsSection;
using cx_knl::LevelData::kPeopleSection;
using cx_knl::LevelData::kWeaponsSection;
using cx_knl::LevelData::LevelDataAll;
using cx_knl::LevelData::Objectives;
using cx_knl::LevelData::People;
using cx_knl::LevelData::Weapons;

// Type bits written into People records by person(); the tests pick civilian, agent and guard
// records with them, and the expected peds, behaviours and squads below all follow from these
// choices.
constexpr uint8_t kCivilianBits = 1;
constexpr uint8_t kAgentBits = 2;
constexpr uint8_t kGuardBits = 8;
constexpr uint8_t kPistol = 2;     // weapon sub type
// The air strike sub type is the one that ExpansionWeaponsNeedTheExpansionData shows failing to
// load until the Caldrith marker is in the data-set folder; the pistol loads without it.
constexpr uint8_t kAirStrike = 14; // weapon sub type

// A floor of 20 × 4 tiles; everything stands on the level above it.
cx_test::AsciiMap floorMap() {
    // Level 0 is all floor and level 1 all air, each 20 tiles wide and 4 rows deep, so every tile
    // that at() names, with x in 0 to 19 and y in 0 to 3, stands on solid ground.
    const std::string floor(20, '#');
    const std::string air(20, '.');
    return cx_test::AsciiMap(
        cx_test::AsciiMap::Levels{{floor, floor, floor, floor}, {air, air, air, air}});
}

// Places a record at tile (x, y) on level 1 with the same in-tile offsets 128, 128, 0 each time,
// so two positions compare equal exactly when their tiles match; the position checks on vehicles
// and drivers rely on this.
TilePoint at(int x, int y) {
    return TilePoint(x, y, 1, 128, 128, 0);
}

// State 4 is kept unless a test overwrites it, as the passengers do with kStateInVehicle.
People person(uint8_t typeBits, const TilePoint &p) {
    People record;
    record.kind = cx_knl::LevelData::kKindPed;
    record.typeBits = typeBits;
    record.state = 4;
    record.setPosition(p);
    return record;
}

Cars car(uint8_t type, const TilePoint &p) {
    Cars record;
    record.kind = cx_knl::LevelData::kKindVehicle;
    record.type = type;
    record.setPosition(p);
    return record;
}

Weapons weapon(uint8_t subType, uint8_t state, const TilePoint &p) {
    Weapons record;
    record.kind = cx_knl::LevelData::kKindWeapon;
    record.subType = subType;
    record.state = state;
    record.setPosition(p);
    return record;
}

// A reference of 0 is what the tests use for "no reference"; BadObjectiveEndsTheList shows it is
// rejected for a persuade objective.
Objectives objective(uint16_t type, uint16_t reference = 0) {
    Objectives record;
    record.type = type;
    record.reference = reference;
    return record;
}

// Every test gets a fresh level record and scene, but the loop tests reuse them across cases and
// so reset the level at the start of each case.
class MissionCreationTest : public testing::Test {
  protected:
    // Runs after the members below are built, so the scene is made with the empty data-set folder
    // already current.
    void SetUp() override {
        level_ = std::make_unique<LevelDataAll>();
        scene_ = cx_test::Scene::forLevels(floorMap(), 2);
    }

    // No expansion data: the data-set folder holds nothing.
    cx_test::TempDir dataSet_{"dataset"};
    // Members are built in declaration order, so dataSet_ exists before its path is taken here;
    // they are destroyed in reverse, so this scope ends before the temporary folder goes away.
    cx_test::ScopedDataSetFolder dataSetFolder_{dataSet_.path()};
    std::unique_ptr<LevelDataAll> level_;
    std::unique_ptr<cx_test::Scene> scene_;
};

TEST_F(MissionCreationTest, ReferencesLinkDriversPassengersWeaponsAndObjectives) {
    LevelDataAll &level = *level_;
    level.setPeople(0, person(kAgentBits, at(1, 1)));
    level.setPeople(1, person(kAgentBits, at(2, 1)));
    // Agent records 0, 1, 3 and 5 fall in the squad's record range; records 8 and 16 become an
    // enemy agent and a guard, 20 a driver and 21 a passenger.
    level.setPeople(3, person(kAgentBits, at(3, 1))); // squad slot 3 is empty
    level.setPeople(5, person(kAgentBits, at(4, 1))); // never a ped
    level.setPeople(8, person(kAgentBits, at(5, 2)));
    level.setPeople(16, person(kGuardBits, at(6, 2)));
    level.setPeople(20, person(kCivilianBits, at(0, 0)));
    // The passenger's own position (0, 0) is irrelevant; it is linked by reference to car record
    // 2.
    People passenger = person(kCivilianBits, at(0, 0));
    passenger.state = People::kStateInVehicle;
    passenger.inVehicle = kCarsSection.reference(2);
    level.setPeople(21, passenger);

    // Record 20 is put at (0, 0) on purpose: the later check that the driver's position equals the
    // car's shows the car's tile replaces it.
    Cars driven = car(Vehicle::kVehicleTypeRegularCar, at(10, 2));
    driven.driver = kPeopleSection.reference(20);
    level.setCar(2, driven);

    Weapons held = weapon(kPistol, Weapons::kStateHeld, at(5, 2));
    held.owner = kPeopleSection.reference(8);
    level.setWeapon(0, held);
    // This pistol's owner is squad record 3, which yields no ped; the checks below show it is
    // neither held by any squad agent nor left on the ground.
    Weapons squadHeld = weapon(kPistol, Weapons::kStateHeld, at(3, 1));
    squadHeld.owner = kPeopleSection.reference(3);
    level.setWeapon(1, squadHeld);
    level.setWeapon(7, weapon(kPistol, Weapons::kStateOnGround, at(12, 3)));

    // Objectives name their targets by section references; the checks below show each resolves to
    // the ped or weapon instance made from that record.
    level.setObjective(0, objective(Objectives::kAssassinate, kPeopleSection.reference(8)));
    level.setObjective(1, objective(Objectives::kTakeWeapon, kWeaponsSection.reference(7)));
    level.setObjective(2, objective(Objectives::kEvacuate));

    Mission *mission = scene_->createLevel(level);
    ASSERT_NE(mission, nullptr);

    // Squad slots 0 and 1 are active; 3 is empty and 5 makes no ped.
    std::vector<uint16_t> ids;
    // Peds come out in record order, skipping records that yield no ped, so the ids are 0, 1, 8,
    // 16, 20, 21.
    for (const PedInstance *p : mission->peds()) {
        ids.push_back(p->id());
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{0, 1, 8, 16, 20, 21}));
    // Because of that order, ped(2) is record 8, ped(3) record 16, ped(4) record 20 and ped(5)
    // record 21.
    PedInstance *agent = mission->ped(0);
    PedInstance *enemy = mission->ped(2);
    PedInstance *guard = mission->ped(3);
    PedInstance *driver = mission->ped(4);
    PedInstance *rider = mission->ped(5);
    EXPECT_EQ(mission->getSquad()->member(0), agent);
    EXPECT_EQ(mission->getSquad()->member(1), mission->ped(1));
    EXPECT_TRUE(agent->isOurAgent());

    // Enemy agent and guard fight the player, also from a vehicle.
    for (PedInstance *hostile : {enemy, guard}) {
        // Both hostiles must carry the player-hostile component, and it must be set to act while
        // in a vehicle.
        auto *c = hostile->behaviour().getComponent<cx_knl::PlayerHostileBehaviourComponent>();
        ASSERT_NE(c, nullptr) << hostile->id();
        EXPECT_TRUE(c->actsInVehicle());
    }

    // Only car record 2 is filled in, so exactly one vehicle exists and its id is the record
    // index.
    ASSERT_EQ(mission->vehicles().size(), 1u);
    Vehicle *vehicle = mission->vehicles()[0];
    EXPECT_EQ(vehicle->id(), 2);
    EXPECT_EQ(vehicle->getDriver(), driver);
    EXPECT_EQ(driver->inVehicle(), vehicle);
    // Record 20 stood at (0, 0) and the car at (10, 2); after creation the two positions match.
    EXPECT_EQ(driver->position(), vehicle->position()) << "a driver takes the car's place";
    EXPECT_EQ(rider->inVehicle(), vehicle);
    EXPECT_NE(vehicle->getDriver(), rider);

    // The enemy agent holds its pistol; the squad record's is dropped.
    ASSERT_EQ(enemy->numWeapons(), 1u);
    EXPECT_EQ(enemy->weapon(0)->owner(), enemy);
    // levelRecord() keeps the weapon record index, here 0, the record that named record 8 as
    // owner.
    EXPECT_EQ(enemy->weapon(0)->levelRecord(), 0);
    EXPECT_EQ(agent->numWeapons(), 0u);
    // Of weapon records 0, 1 and 7, only 7 ends on the ground: 0 is held by the enemy and 1 is
    // dropped with its missing owner.
    ASSERT_EQ(mission->weaponsOnGround().size(), 1u);
    cx_knl::WeaponInstance *ground = mission->weaponsOnGround()[0];
    EXPECT_EQ(ground->levelRecord(), 7);

    ASSERT_EQ(mission->objectives().size(), 3u);
    // Objectives keep record order, so index 0 is the assassination, 1 the weapon take and 2 the
    // evacuation.
    auto *assassinate = dynamic_cast<cx_knl::ObjAssassinate *>(mission->objectives()[0]);
    ASSERT_NE(assassinate, nullptr);
    EXPECT_EQ(assassinate->target(), enemy);
    auto *take = dynamic_cast<cx_knl::ObjTakeWeapon *>(mission->objectives()[1]);
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->target(), ground);
    EXPECT_NE(dynamic_cast<cx_knl::ObjEvacuate *>(mission->objectives()[2]), nullptr);

    EXPECT_EQ(mission->sfxObjects().size(), 8u);
}

TEST_F(MissionCreationTest, PassengerWithoutACarFailsTheMission) {
    struct Case {
        const char *what;
        uint16_t reference;
    };
    // Four ways a passenger's car reference can fail: zero, one below the cars section, 42 past
    // its last reference (car 63), and a reference to car record 5, which is in range but unset
    // because only car 0 is filled.
    const Case cases[] = {
        {"no reference", 0},
        {"just below the cars", static_cast<uint16_t>(kCarsSection.firstReference() - 1)},
        {"past the cars", static_cast<uint16_t>(kCarsSection.reference(63) + 42)},
        {"a car record without a car", kCarsSection.reference(5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LevelDataAll &level = *level_;
        // level_ is shared across the loop, so each case starts from an empty record before adding
        // car 0 and passenger 9.
        level = LevelDataAll();
        level.setCar(0, car(Vehicle::kVehicleTypeRegularCar, at(10, 2)));
        People passenger = person(kCivilianBits, at(2, 2));
        passenger.state = People::kStateInVehicle;
        passenger.inVehicle = c.reference;
        level.setPeople(9, passenger);

        cx_test::LogCapture log;
        // errorMsg_ is static and outlives a single load, so it is cleared first to tie the check
        // below to this case.
        cx_utl::Error::errorMsg_.clear();
        // A missing vehicle fails the whole mission: no mission is returned, the scene keeps none,
        // and the log line is "Failed to load mission " followed by the same text as errorMsg_.
        EXPECT_EQ(scene_->createLevel(level), nullptr);
        EXPECT_FALSE(scene_->hasMission());
        EXPECT_NE(log.text().find("Failed to load mission Vehicle not found"), std::string::npos)
            << log.text();
        EXPECT_EQ(cx_utl::Error::errorMsg_, "Vehicle not found");
    }
}

TEST_F(MissionCreationTest, ExpansionWeaponsNeedTheExpansionData) {
    level_->setWeapon(3, weapon(kAirStrike, Weapons::kStateOnGround, at(4, 2)));
    {
        cx_test::LogCapture log;
        EXPECT_EQ(scene_->createLevel(*level_), nullptr);
        EXPECT_NE(log.text().find("Failed to load mission This mission requires Kallorine: "
                                  "Caldrith data assets"),
                  std::string::npos)
            << log.text();
        // rfind with position 0 matches only at the start, so this checks that the message begins
        // with "This mission requires".
        EXPECT_EQ(cx_utl::Error::errorMsg_.rfind("This mission requires", 0), 0u);
    }
    // The scene was made in SetUp before the marker existed, so a successful load here shows the
    // expansion data is looked for at creation time, not when the scene was made.
    cx_test::writeCaldrithMarker(dataSet_.path());
    EXPECT_NE(scene_->createLevel(*level_), nullptr);
}

// Cars on a line along x: where trains are coupled and where lone cars go.
TEST_F(MissionCreationTest, TrainCarsJoinTheHeadTheirCouplingsLeadTo) {
    LevelDataAll &level = *level_;
    // A negative follows leaves the coupling untouched; otherwise the coupling names car record
    // follows, which may be the car itself or a record left unset.
    const auto coupled = [](uint8_t type, int x, int follows) {
        Cars c = car(type, at(x, 1));
        if (follows >= 0) {
            c.coupling = kCarsSection.reference(static_cast<size_t>(follows));
        }
        return c;
    };
    constexpr uint8_t kHead = Vehicle::kVehicleTypeTrainHead;
    constexpr uint8_t kBody = Vehicle::kVehicleTypeTrainBody;
    // All nine records 0 to 8 are set and all become vehicles, so vehicles()[n] below is car
    // record n.
    level.setCar(0, coupled(kHead, 1, -1));
    level.setCar(1, coupled(kBody, 2, 0));
    level.setCar(2, coupled(kBody, 3, 1));
    level.setCar(3, coupled(kBody, 4, 2));
    level.setCar(4, coupled(kHead, 17, -1)); // 16 tiles from the first head
    level.setCar(5, coupled(kBody, 15, -1)); // no coupling: the nearest head
    // Cars 6 to 8 have no usable coupling and go to the closer head along x: car 6 at x 6 is 5
    // from head 0 and 11 from head 4, car 7 at x 8 is 7 against 9, and car 8 at x 10 is 9 against
    // 7.
    level.setCar(6, coupled(kHead, 6, -1));  // lone head near the first
    level.setCar(7, coupled(kBody, 8, 7));   // coupled to itself
    level.setCar(8, coupled(kBody, 10, 40)); // to a car that is not there

    Mission *mission = scene_->createLevel(level);
    ASSERT_NE(mission, nullptr);
    // Walks the cars behind a head; a vehicle that is not a TrainHead yields an empty list.
    const auto chain = [&](size_t record) {
        std::vector<uint16_t> ids;
        auto *head = dynamic_cast<cx_knl::TrainHead *>(mission->vehicles()[record]);
        for (const cx_knl::TrainBody *c = head ? head->nextCar() : nullptr; c != nullptr;
             c = c->nextCar()) {
            ids.push_back(c->id());
        }
        return ids;
    };
    // Coupled cars 1 to 3 come first, then the cars without a usable coupling in record order;
    // lone head 6 is joined as a car, not kept as its own train.
    EXPECT_EQ(chain(0), (std::vector<uint16_t>{1, 2, 3, 6, 7}));
    EXPECT_EQ(chain(4), (std::vector<uint16_t>{5, 8}));
}

TEST_F(MissionCreationTest, BadObjectiveEndsTheList) {
    struct Case {
        const char *what;
        std::vector<Objectives> records;
        size_t created;
        const char *logged; // empty: nothing
    };
    // Every case puts a civilian at people record 9, so this is the only people reference that
    // resolves.
    const uint16_t civilian = kPeopleSection.reference(9);
    // The first bad or type 0 objective ends creation: objectives before it stay, none after it
    // are made, and the logged text names the objective type and whether the type or the offset
    // did not match.
    const Case cases[] = {
        {"a type 0 ends the list",
         {objective(Objectives::kEliminatePolice), objective(0),
          objective(Objectives::kEliminateAgents)},
         1,
         ""},
        {"no reference", {objective(Objectives::kPersuade, 0)}, 0, "0x01 type not matched"},
        {"reference 1 names no record",
         {objective(Objectives::kAssassinate, 1), objective(Objectives::kEliminatePolice)},
         0,
         "0x02 type not matched"},
        {"a ped record without a ped",
         {objective(Objectives::kProtect, kPeopleSection.reference(30))},
         0,
         "0x03 incorrect offset"},
        {"a car reference for a ped",
         {objective(Objectives::kPersuade, kCarsSection.reference(0))},
         0,
         "0x01 type not matched"},
        {"a weapon record without a weapon",
         {objective(Objectives::kTakeWeapon, kWeaponsSection.reference(4))},
         0,
         "Error creating Take Weapon objective(0x05) : incorrect offset 4"},
        {"no vehicle",
         {objective(Objectives::kUseVehicle, kCarsSection.reference(3))},
         0,
         "0x0F type not matched"},
        {"persuade then evacuate",
         {objective(Objectives::kPersuade, civilian), objective(Objectives::kEvacuate)},
         2,
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LevelDataAll &level = *level_;
        level = LevelDataAll();
        // A civilian at record 9 is the only ped, so every people reference except record 9 names
        // a record without a ped.
        level.setPeople(9, person(kCivilianBits, at(2, 2)));
        for (size_t i = 0; i < c.records.size(); ++i) {
            level.setObjective(i, c.records[i]);
        }
        cx_test::LogCapture log;
        Mission *mission = scene_->createLevel(level);
        // A bad objective is logged and cuts the list, but unlike a bad passenger it never fails
        // the mission.
        ASSERT_NE(mission, nullptr) << "a bad objective still loads the mission";
        EXPECT_EQ(mission->objectives().size(), c.created);
        // An empty logged string only skips the log check; it does not assert that nothing was
        // logged.
        if (*c.logged != '\0') {
            EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        }
    }
}

TEST_F(MissionCreationTest, VehicleRecordsGiveHealthAnimationAndWrecks) {
    struct Case {
        const char *what;
        uint8_t type;
        uint16_t health;
        uint16_t currentAnim;
        uint8_t direction;
        // Because 0 here means "take the catalogue's value", no case can expect a health of
        // exactly 0.
        int expectedHealth; // 0: the catalogue's
        int expectedAnim;   // 0: the catalogue's base
        bool wreck;
        const char *logged;
    };
    // Pinned results: health 300 becomes 255; health 0x8005 and a damaged armour type with health
    // 40 both give health -1 and a wreck; a current animation of 700 at direction 96 gives base
    // 697, 600 at 128 gives 586; 2500 falls back to the catalogue base; unknown type 99 keeps 50
    // and is logged.
    const Case cases[] = {
        {"defaults", Vehicle::kVehicleTypeRegularCar, 0, 0, 0, 0, 0, false, ""},
        {"own health and picture", Vehicle::kVehicleTypePolice, 300, 700, 96, 255, 697, false, ""},
        {"wreck bit", Vehicle::kVehicleTypeRegularCar, 0x8005, 0, 0, -1, 0, true, ""},
        {"wrecked armour", Vehicle::kVehicleTypeLargeArmoredDamaged, 40, 600, 128, -1, 586, true,
         ""},
        {"picture past the tables", Vehicle::kVehicleTypeMedics, 9, 2500, 0, 9, 0, false, ""},
        {"unknown type", 99, 0, 50, 0, 0, 50, false, "Unknown Car subtype : 99"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LevelDataAll &level = *level_;
        level = LevelDataAll();
        Cars record = car(c.type, at(6, 2));
        record.health = c.health;
        record.currentAnim = c.currentAnim;
        record.direction = c.direction;
        level.setCar(0, record);
        cx_test::LogCapture log;
        Mission *mission = scene_->createLevel(level);
        ASSERT_NE(mission, nullptr);
        ASSERT_EQ(mission->vehicles().size(), 1u);
        const Vehicle *v = mission->vehicles()[0];
        // A fresh VehicleManager is built just to read the catalogue stats that the zero sentinels
        // stand for.
        const cx_knl::VehicleStats &stats = cx_knl::VehicleManager().getStats(c.type);
        EXPECT_EQ(v->health(), c.expectedHealth != 0 ? c.expectedHealth : stats.health);
        EXPECT_EQ(v->baseAnimation(), c.expectedAnim != 0 ? c.expectedAnim : stats.baseAnim);
        // The player starts on the destroyed animation for wrecks and on the normal animation
        // otherwise.
        EXPECT_EQ(v->animationPlayer()->currentPosition(),
                  c.wreck ? v->destroyedAnimation() : v->normalAnimation());
        EXPECT_EQ(v->position(), at(6, 2));
        if (*c.logged != '\0') {
            EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        }
    }
}

TEST_F(MissionCreationTest, WeaponSubTypesWithoutAWeaponAreSkipped) {
    // Sub types 16 and 40 make no weapon and are logged; record 2 still keeps its own index, so
    // skipped records do not shift later ones.
    level_->setWeapon(0, weapon(16, Weapons::kStateOnGround, at(2, 2)));
    level_->setWeapon(1, weapon(40, Weapons::kStateOnGround, at(2, 2)));
    level_->setWeapon(2, weapon(kPistol, Weapons::kStateOnGround, at(2, 2)));
    cx_test::LogCapture log;
    Mission *mission = scene_->createLevel(*level_);
    ASSERT_NE(mission, nullptr);
    ASSERT_EQ(mission->weaponsOnGround().size(), 1u);
    EXPECT_EQ(mission->weaponsOnGround()[0]->levelRecord(), 2);
    EXPECT_NE(log.text().find("unknown weapon type : 16"), std::string::npos);
    EXPECT_NE(log.text().find("unknown weapon type : 40"), std::string::npos);
}

TEST_F(MissionCreationTest, SquadSettingsControlTheLowestIdsOfEachSquad) {
    LevelDataAll &level = *level_;
    // Records are added out of order, 10 before 9, so the expected {8, 9, 17} shows the controlled
    // agents are picked by lowest id, not by insertion.
    for (size_t record : {8, 10, 9, 17, 30}) {
        level.setPeople(record, person(kAgentBits, at(static_cast<int>(record % 16), 2)));
    }
    cx_knl::LevelData::SquadInfos settings;
    settings.squads = 3;
    settings.agentsPerSquad = 2;
    settings.cyberTier = 2;
    // Three squads of two agents each, with cyberware tier 2 for the agents those settings
    // control.
    level.setSquadInfos(settings);
    cx_knl::LevelData::Tactics active;
    active.kind = 4;
    cx_knl::LevelData::Tactics disabled = active;
    disabled.flags = cx_knl::LevelData::Tactics::kFlagDisabled;
    // Tactic 6 is flagged disabled, so of the three set only two are counted.
    level.setTactic(0, active);
    level.setTactic(5, active);
    level.setTactic(6, disabled);

    Mission *mission = scene_->createLevel(level);
    ASSERT_NE(mission, nullptr);
    std::vector<uint16_t> controlled;
    for (const PedInstance *p : mission->collectHeaderControlledEnemyAgents()) {
        controlled.push_back(p->id());
    }
    EXPECT_EQ(controlled, (std::vector<uint16_t>{8, 9, 17}));
    for (const PedInstance *p : mission->peds()) {
        const bool isControlled = p->id() == 8 || p->id() == 9 || p->id() == 17;
        EXPECT_EQ(mission->isHeaderControlledEnemyAgent(p), isControlled) << p->id();
        // Only controlled agents get the settings' cyberware tier; every other ped keeps 0.
        EXPECT_EQ(p->cyberwareTier(), isControlled ? 2 : 0) << p->id();
    }
    EXPECT_EQ(mission->numTactics(), 2);
    EXPECT_FALSE(mission->isCombatSweep());

    // The controlled set is worked out from the mission's level data on each call, so changing it
    // here changes the result: one squad or zero agents per squad leaves none.
    settings.squads = 1;
    mission->levelData().setSquadInfos(settings);
    EXPECT_TRUE(mission->collectHeaderControlledEnemyAgents().empty());
    settings.squads = 3;
    settings.agentsPerSquad = 0;
    mission->levelData().setSquadInfos(settings);
    EXPECT_TRUE(mission->collectHeaderControlledEnemyAgents().empty());
    // An eliminate-agents objective written into the mission's level data makes the mission a
    // combat sweep at once, with slots 0 to 3 left unset.
    mission->levelData().setObjective(4, objective(Objectives::kEliminateAgents));
    EXPECT_TRUE(mission->isCombatSweep());
}

// In a combat sweep without tactics the first enemy squad hunts.
TEST_F(MissionCreationTest, CombatSweepWithoutTacticsMakesHunters) {
    LevelDataAll &level = *level_;
    // Records 15 and 16 straddle the point where the test expects the first enemy squad to end:
    // only the ped from record 15 becomes a hunter.
    level.setPeople(15, person(kAgentBits, at(5, 2)));
    level.setPeople(16, person(kAgentBits, at(6, 2)));
    level.setObjective(0, objective(Objectives::kEliminateAgents));
    Mission *mission = scene_->createLevel(level);
    ASSERT_NE(mission, nullptr);
    ASSERT_EQ(mission->numPeds(), 2u);
    EXPECT_TRUE(mission->ped(0)->isHunter());
    EXPECT_FALSE(mission->ped(1)->isHunter());
}

// Tier 7 is clamped to 3 in the mission and in its own copy of the level data, while the record
// passed to createLevel keeps 7, so creation works on a copy.
TEST_F(MissionCreationTest, CyberTierIsClampedIntoTheMissionsCopy) {
    cx_knl::LevelData::SquadInfos settings;
    settings.cyberTier = 7;
    level_->setSquadInfos(settings);
    Mission *mission = scene_->createLevel(*level_);
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->cyberTier(), 3);
    EXPECT_EQ(mission->levelData().squadInfos().cyberTier, 3);
    EXPECT_EQ(level_->squadInfos().cyberTier, 7) << "the caller's record stays as read";
}

} // namespace

namespace {

using cx_knl::Mission;
using cx_knl::PedInstance;

// The data set's first mission, loaded as the game loads it and played for a
// while: its civilians walk their scripts.
TEST(MissionLoadingTest, MissionOneLoadsAndItsCiviliansWalkTheirScripts) {
    // The fake system must exist before anything is loaded and lives for the whole test.
    cx_test::FakeSystem system;
    cx_test::TempDir dataSet("dataset");
    cx_test::writeSyntheticDataSet(dataSet.path());
    std::unique_ptr<cx_test::Scene> scene = cx_test::Scene::forLevels(dataSet.path());

    // Loading through the scene also makes this the manager's current mission.
    Mission *mission = scene->loadLevel(1);
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(cx_knl::MissionManager::currentMission(), mission);
    EXPECT_EQ(mission->getSquad()->size(), 4u);

    struct Walker {
        PedInstance *ped;
        cx_knl::TilePoint start;
        bool moved = false;
    };
    std::vector<Walker> walkers;
    for (PedInstance *ped : mission->peds()) {
        // Only civilians with scripted records are watched; the synthetic mission 1 has three.
        if (ped->type() == PedInstance::kPedTypeCivilian && !ped->scriptedRecords().empty()) {
            walkers.push_back({ped, ped->position()});
        }
    }
    ASSERT_EQ(walkers.size(), 3u);
    // Runs 300 ticks of 100 each; moved latches once a walker leaves its start, so one that comes
    // back later still counts.
    for (int tick = 0; tick < 300; ++tick) {
        scene->tick(100);
        for (Walker &w : walkers) {
            w.moved = w.moved || !(w.ped->position() == w.start);
        }
    }
    for (const Walker &w : walkers) {
        EXPECT_TRUE(w.moved) << "civilian " << w.ped->id() << " stood still";
        EXPECT_GT(w.ped->health(), 0);
    }

    // Loading again replaces the mission; a mission the data set lacks
    // leaves none.
    EXPECT_NE(scene->loadLevel(20), nullptr);
    // Mission 2 is not in the data set: the load fails and also drops mission 20, leaving no
    // current mission.
    EXPECT_EQ(scene->loadLevel(2), nullptr);
    EXPECT_FALSE(scene->hasMission());
    EXPECT_EQ(cx_knl::MissionManager::currentMission(), nullptr);
}

} // namespace

namespace {

// The palette a mission is loaded with: its own for an id of 0 or less.
TEST(MissionLoadingTest, PaletteIsTheMissionsOwnUnlessGiven) {
    cx_test::FakeSystem system;
    std::unique_ptr<cx_test::Scene> scene =
        cx_test::Scene::forLevels(cx_test::sharedSyntheticDataSet());
    // A separate tile manager loaded from the same data gives the palettes to compare against.
    cx_eng::TileManager reference;
    ASSERT_TRUE(reference.loadTiles());

    struct Case {
        int paletteId;
        int expected;
    };
    // Mission 20's own palette is 1.
    for (const Case &c : {Case{0, 1}, Case{-4, 1}, Case{3, 3}, Case{2, 2}}) {
        SCOPED_TRACE(c.paletteId);
        ASSERT_NE(scene->loadLevel(20, c.paletteId), nullptr);
        ASSERT_TRUE(reference.setPalette(c.expected));
        EXPECT_TRUE(scene->tiles().palette() == reference.palette());
    }
    // Palette 4 must differ from the last one set, 2, or the equality checks above could pass
    // without meaning anything.
    ASSERT_TRUE(reference.setPalette(4));
    EXPECT_FALSE(scene->tiles().palette() == reference.palette()) << "palettes differ";
}

} // namespace

namespace {

using cx_knl::Agent;
using cx_knl::Mod;
using cx_knl::Weapon;
using cx_knl::WeaponInstance;
using cx_test::LevelBuilder;

// What each squad agent carries: its items in order and its mods.
struct Gear {
    std::vector<WeaponInstance *> weapons;
    std::vector<Mod *> mods;
    // The defaulted comparison compares the pointers, so equal Gear means the very same item and
    // mod objects in the same order, not just equal kinds.
    bool operator==(const Gear &) const = default;
};

std::vector<Gear> squadGear(const cx_knl::AgentManager &roster) {
    std::vector<Gear> gear;
    // Every slot up to kMaxSlot gets an entry, empty for an unfilled slot, so two snapshots line
    // up slot by slot.
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        Gear g;
        if (const Agent *agent = roster.squadMember(slot)) {
            for (size_t i = 0; i < agent->numWeapons(); ++i) {
                g.weapons.push_back(agent->weapon(i));
            }
            for (int part = 0; part < Mod::kNumModTypes; ++part) {
                // One entry per mod type, whatever the agent holds in that slot, so a changed or
                // removed mod shows up as a different pointer.
                g.mods.push_back(agent->slot(static_cast<Mod::EModType>(part)));
            }
        }
        gear.push_back(g);
    }
    return gear;
}

// Mission 1 of the synthetic data set with one more ped that breaks its
// creation once the squad's peds hold the agents' weapons.
void writeBrokenMission1(const std::filesystem::path &dataSet, bool script) {
    // The base level is the synthetic mission 1; the extra ped at (5, 5, 1) breaks it either with
    // a looping script or as a passenger of no car.
    LevelBuilder level = cx_test::syntheticMission1();
    LevelBuilder::Ped ped;
    ped.at = {5, 5, 1};
    if (script) {
        // A script whose only entry leads back to itself.
        constexpr size_t kEntry = 2000;
        // The id returned for the new ped is what the script is attached to.
        const uint16_t p = level.ped(ped);
        // The entry at offset 2000 walks to (6, 5, 1) and then names its own offset as the next
        // entry, so the script never ends.
        level.scenarioEntry(kEntry, LevelBuilder::walk(6, 5, 1),
                            LevelBuilder::scenarioOffset(kEntry));
        level.pedScript(p, LevelBuilder::scenarioOffset(kEntry));
    } else {
        ped.state = LevelBuilder::kInVehicle; // in no car
        level.ped(ped);
    }
    // Overwrites the data set's mission 1 file, which loadLevel(1) reads.
    level.write(dataSet / "game01.dat");
}

// Whatever fails once the squad's peds were made, from a damaged level to a
// missing palette, every agent keeps the items and mods it went in with.
TEST(MissionLoadingTest, ALoadFailingAfterTheSquadIsMadeGivesEveryItemBack) {
    struct Case {
        const char *name;
        std::function<void(const std::filesystem::path &)> damage;
        const char *logged;
    };
    const Case cases[] = {
        {"a passenger of no car",
         [](const std::filesystem::path &d) { writeBrokenMission1(d, false); },
         "Failed to load mission Vehicle not found"},
        {"a script that loops",
         [](const std::filesystem::path &d) { writeBrokenMission1(d, true); },
         "Failed to load mission Bad scenario offset"},
        {"the mission's palette missing",
         [](const std::filesystem::path &d) { std::filesystem::remove(d / "hpal02.dat"); },
         "Could not read file hpal02.dat"},
    };
    // Each case builds its own fake system, data set and scene, so one case's damage never reaches
    // the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cx_test::FakeSystem system;
        cx_test::TempDir dataSet("dataset");
        cx_test::writeSyntheticDataSet(dataSet.path());
        c.damage(dataSet.path());
        std::unique_ptr<cx_test::Scene> scene = cx_test::Scene::forLevels(dataSet.path());

        cx_knl::WeaponManager &weapons = *cx_knl::WeaponManager::singleton();
        cx_knl::ModManager &mods = *cx_knl::ModManager::singleton();
        for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
            Agent *agent = scene->roster().squadMember(slot);
            ASSERT_NE(agent, nullptr);
            for (Weapon::WeaponType type : {Weapon::kWeaponTypePistol, Weapon::kWeaponTypeMediKit}) {
                // release() hands the new instance from its unique_ptr to the agent.
                agent->addWeapon(WeaponInstance::createInstance(weapons.getWeapon(type), -1).release());
            }
            agent->addMod(mods.getMod(Mod::kModTypeLegs, Mod::kModVersion1));
        }
        const std::vector<Gear> before = squadGear(scene->roster());
        // Slot 3 holding the pistol and medikit shows the gear was added before the snapshot.
        ASSERT_EQ(before[3].weapons.size(), 2u);

        cx_test::LogCapture log;
        // Standard output is captured so it is printed only when the log check fails.
        testing::internal::CaptureStdout();
        EXPECT_EQ(scene->loadLevel(1), nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << out;
        EXPECT_FALSE(scene->hasMission());
        // After the failed load every slot holds the same item and mod objects, in the same order,
        // as before it.
        EXPECT_EQ(squadGear(scene->roster()), before);
    }
}

} // namespace

} // namespace mission_creation_test
