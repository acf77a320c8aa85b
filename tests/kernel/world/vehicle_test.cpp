/*
 * Tests of the vehicle model, each built on a Scene over a flat twelve-by-twelve map. Most tests
 * share a fixture whose car stands at the centre of tile (4, 4); the table-driven ones build a
 * fresh Scene per case. The tests cover how a car picks its picture from its direction, how hits
 * burn it and then leave a wreck, and which peds it runs over or takes aboard. They also cover
 * driver and passenger rules, how a train's wagons are laid out and draw, draw limits under zoom,
 * and what a vehicle's destruction does to the peds inside it.
 */
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation_loader.h"
#include "engine/animation_manager.h"
#include "engine/system.h"

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/vehicle.h"
#include "support/ascii_map.h"
#include "support/asset_writers.h"
#include "support/fake_system.h"
#include "support/recording_target.h"
#include "support/scene.h"
#include "support/synthetic_dataset.h"

namespace vehicle_test {

namespace {

using cx_knl::DamageToInflict;
using cx_knl::GenericCar;
using cx_knl::PedInstance;
using cx_knl::TilePoint;
using cx_knl::Vehicle;
using cx_knl::WorldPoint;
using cx_test::AsciiMap;
using cx_test::RecordingPed;
using cx_test::Scene;

// Floor on level 0; cars and peds stand on level 1.
AsciiMap floorMap() {
    // Level 0 is all '#' and levels 1 and 2 are all '.', so every piece set on level 1 stands over
    // floor wherever it is placed.
    const std::vector<std::string> floor(12, std::string(12, '#'));
    const std::vector<std::string> air(12, std::string(12, '.'));
    return AsciiMap(AsciiMap::Levels{floor, air, air});
}

// The car stands at the centre of tile (4, 4) on level 1.
const WorldPoint kCarAt(4 * 256 + 128, 4 * 256 + 128, 128);

class VehicleTest : public testing::Test {
  protected:
    // A fresh scene and car are built for every test, so speed, health, passengers and remembered
    // direction never carry over between tests.
    VehicleTest() : scene_(floorMap()) { car_ = scene_.addCar(TilePoint(kCarAt)); }

    PedInstance *civilian(const WorldPoint &at) {
        return scene_.addPed(PedInstance::kPedTypeCivilian, TilePoint(at));
    }
    PedInstance *agent(const WorldPoint &at) {
        return scene_.addPed(PedInstance::kPedTypeAgent, TilePoint(at), true);
    }

    Scene scene_;
    GenericCar *car_ = nullptr;
};

// Pins the numbers later tests rely on: health 30 lets a 29-point hit leave exactly 1. Base
// animation 446 is the root for the per-quarter pictures (two apart), the burning picture (+8) and
// the wreck (+12).
TEST_F(VehicleTest, SpawnedCarTakesItsCatalogueStatistics) {
    ASSERT_NE(car_, nullptr);
    EXPECT_EQ(scene_.mission().vehicles(), std::vector<Vehicle *>{car_});
    EXPECT_EQ(car_->nature(), cx_knl::MapObject::kNatureVehicle);
    EXPECT_EQ(car_->getType(), Vehicle::kVehicleTypeRegularCar);
    EXPECT_EQ(car_->health(), 30);
    EXPECT_EQ(car_->baseSpeed(), 1024);
    EXPECT_EQ(car_->acceleration(), 1400);
    EXPECT_EQ(car_->sizeX(), 256);
    EXPECT_EQ(car_->sizeY(), 256);
    EXPECT_EQ(car_->sizeZ(), 192);
    EXPECT_EQ(car_->baseAnimation(), 446);
    EXPECT_EQ(car_->animationPlayer()->currentAnimation(), 446);
    EXPECT_EQ(car_->getDriver(), nullptr);
    EXPECT_TRUE(car_->passengers().empty());
}

TEST_F(VehicleTest, MovingCarTurnsItsPictureOnlyPastTheHysteresis) {
    struct Case {
        int from;      // the direction it was drawn at while standing
        int direction; // the direction while moving
        int drawn;     // the quarter drawn
    };
    // Plain rounding would already turn at 32, yet 33 and 35 keep quarter 0. A quarter is held
    // until the direction is 36 units from its centre: from 64, 100 gives quarter 2 and 28 gives
    // quarter 0. Around 0 the distance wraps, so 220 (256 − 36) gives quarter 3, and 228 from 192
    // gives quarter 0.
    const Case cases[] = {
        {0, 33, 0},    {0, 35, 0},    {0, 36, 1},    {0, 221, 0},   {0, 223, 0},
        {0, 220, 3},   {64, 99, 1},   {64, 100, 2},  {64, 29, 1},   {64, 28, 0},
        {192, 227, 3}, {192, 228, 0}, {192, 157, 3}, {192, 156, 2},
    };
    for (const Case &c : cases) {
        // Drawing once at speed 0 stores the starting quarter, so each case starts from its own
        // from value whatever the previous case left.
        car_->setSpeed(0);
        car_->setDirection(c.from);
        car_->getDrawAnimation();
        car_->setSpeed(500);
        car_->setDirection(c.direction);
        EXPECT_EQ(car_->getDrawAnimation(), 446 + 2 * c.drawn)
            << "from " << c.from << " to " << c.direction;
    }
}

TEST_F(VehicleTest, StandingCarAlwaysShowsItsOwnQuarter) {
    car_->setSpeed(500);
    car_->setDirection(0);
    car_->getDrawAnimation();
    // At speed 0 no hysteresis applies, so 35 rounds straight to quarter 1. The offset of 2 is
    // that quarter times two. Asking for the offset is what stores it: drawnDirection reads 0
    // before the call and 1 after.
    car_->setDirection(35);
    car_->setSpeed(0);
    EXPECT_EQ(car_->drawnDirection(), 0);
    EXPECT_EQ(car_->getDirectionAnimOffset(), 2);
    EXPECT_EQ(car_->drawnDirection(), 1);
}

TEST_F(VehicleTest, HitForTheRemainingHealthBurnsThenLeavesAWreck) {
    DamageToInflict d;
    d.dvalue = 29;
    car_->handleHit(d);
    // A hit that leaves any health does not change the picture.
    EXPECT_EQ(car_->health(), 1);
    EXPECT_EQ(car_->animationPlayer()->currentAnimation(), 446);

    d.dvalue = 1;
    car_->handleHit(d);
    EXPECT_EQ(car_->health(), 0);
    cx_eng::AnimationPlayer &player = *car_->animationPlayer();
    // Reaching zero switches to the burning picture, base + 8, looped at 8 frames per second for
    // 10000 ms.
    EXPECT_EQ(player.currentAnimation(), 446 + 8);
    EXPECT_EQ(player.mode(), cx_eng::kAnimationModeLoop);
    EXPECT_EQ(player.framesPerSecond(), 8);
    EXPECT_EQ(player.duration(), 10000u);

    // A wreck takes no more damage.
    d.dvalue = 5;
    car_->handleHit(d);
    EXPECT_EQ(car_->health(), 0);

    // Twenty 500 ms steps cover the 10000 ms burn. One more step goes past it before the wreck
    // picture at base + 12 is checked.
    for (int ms = 0; ms < 10000; ms += 500) {
        car_->animate(500);
    }
    car_->animate(500);
    EXPECT_EQ(player.currentAnimation(), 446 + 12);
}

TEST_F(VehicleTest, OverkillLeavesHealthAtZero) {
    DamageToInflict d;
    d.dvalue = 500;
    // Damage larger than the health floors it at 0 rather than going negative, and still starts
    // the burn.
    car_->handleHit(d);
    EXPECT_EQ(car_->health(), 0);
    EXPECT_EQ(car_->animationPlayer()->currentAnimation(), 446 + 8);
}

TEST_F(VehicleTest, MovingCarRunsOverPedsWithinItsCircleAndHeight) {
    struct Case {
        const char *name;
        WorldPoint at;
        bool hit;
    };
    // Horizontal reach is a circle: 45 by 45 is about 63.6 units away and is hit like 63 straight
    // out, while 65 is not. A ped up to 160 units above the car is hit; 161 is not.
    const Case cases[] = {
        {"63 units beside", {kCarAt.x + 63, kCarAt.y, kCarAt.z}, true},
        {"65 units beside", {kCarAt.x + 65, kCarAt.y, kCarAt.z}, false},
        {"diagonal inside the circle", {kCarAt.x - 45, kCarAt.y + 45, kCarAt.z}, true},
        {"160 units higher", {kCarAt.x, kCarAt.y, kCarAt.z + 160}, true},
        {"161 units higher", {kCarAt.x, kCarAt.y, kCarAt.z + 161}, false},
    };
    std::vector<RecordingPed *> peds;
    for (const Case &c : cases) {
        peds.push_back(cx_test::addRecordingPed(scene_, c.at));
    }
    // The car has been given no speed here, yet peds in reach are hit. Called directly, the check
    // does not look at motion; the moving-only rule comes through animate, as the next test shows.
    car_->checkRunOverPeds(&scene_.mission());
    for (size_t i = 0; i < peds.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(peds[i]->hitCount(), cases[i].hit ? 1 : 0);
        if (cases[i].hit) {
            const DamageToInflict &d = peds[i]->hits()[0];
            EXPECT_EQ(d.dtype, cx_knl::kDmgTypeCrush);
            // The crush damage carries the car as its owner and the car's own point as its origin.
            EXPECT_EQ(d.dvalue, 1024);
            EXPECT_EQ(d.owner, car_);
            EXPECT_EQ(d.originPt, kCarAt);
        }
    }
}

TEST_F(VehicleTest, OnlyAMovingCarRunsPedsOver) {
    // Just behind the car, so not in the way it drives.
    RecordingPed *ped = cx_test::addRecordingPed(scene_, {kCarAt.x - 50, kCarAt.y, kCarAt.z});
    // With no path and no speed, 100 ms of animation leaves the ped alone.
    car_->animate(100);
    EXPECT_EQ(ped->hitCount(), 0) << "a standing car";

    // An eastward path target plus a ramp speed makes animate move the car. In 20 ms it goes so
    // little that the ped 50 units to the west is still within reach, so it is hit once.
    car_->path().push_back(TilePoint(9, 4, 1, 128, 128));
    car_->setRampSpeed(500);
    car_->animate(20);
    EXPECT_EQ(ped->hitCount(), 1) << "a moving car";

    // Dead or aboard, a ped is not hit.
    ped->clearHits();
    ped->setHealth(0);
    // Only the ped's health changed since the hit, so the zero health alone is what spares it.
    car_->checkRunOverPeds(&scene_.mission());
    EXPECT_EQ(ped->hitCount(), 0);
}

// A ped that gets out may land on the car's own point: the car spares it
// until it has once been clear of the car's reach, and no longer.
TEST_F(VehicleTest, APedThatGotOutIsSparedOnlyUntilClearOfTheCar) {
    // The ped starts 600 units away, so the ASSERT_LE below shows that dropPassenger put it back
    // beside the car.
    RecordingPed *ped = cx_test::addRecordingPed(scene_, {kCarAt.x + 600, kCarAt.y, kCarAt.z});
    // An agent at the wheel stops for nobody.
    car_->setDriver(agent(kCarAt), true);
    car_->addPassenger(ped);
    car_->dropPassenger(ped);
    ASSERT_EQ(ped->inVehicle(), nullptr);
    ASSERT_LE(std::abs(WorldPoint(ped->position()).x - kCarAt.x), 63);
    car_->path().push_back(TilePoint(9, 4, 1, 128, 128));
    car_->setRampSpeed(500);
    // Two steps while overlapping the car: the freshly dropped ped is spared on each.
    car_->animate(20);
    car_->animate(20);
    EXPECT_EQ(ped->hitCount(), 0) << "just out of the car";

    // Moved 600 units west and animated once, the ped is seen clear of the car's reach, which ends
    // its protection.
    ped->setPosition(TilePoint(WorldPoint(kCarAt.x - 600, kCarAt.y, kCarAt.z)));
    car_->animate(20);
    // The car has moved since it spawned, so the ped is placed relative to its current point
    // rather than kCarAt.
    const WorldPoint car = car_->worldPosition();
    // Just behind the car, so it does not stop for the ped.
    ped->setPosition(TilePoint(WorldPoint(car.x - 50, car.y, car.z)));
    car_->animate(20);
    EXPECT_EQ(ped->hitCount(), 1) << "back within reach after stepping clear";
}

TEST(VehicleBoardingTest, StandingVehicleTakesInOnlyFreeCivilians) {
    struct Case {
        const char *name;
        int distance;
        void (*prepare)(PedInstance &);
        bool boards;
    };
    // The reach along y stops between 549 and 550. Every other case stands at 100 and is refused
    // for one state only: a persuader set, a boarding cooldown of 1, one scripted step, or zero
    // health.
    const Case cases[] = {
        {"a civilian at 549", 549, [](PedInstance &) {}, true},
        {"a civilian at 550", 550, [](PedInstance &) {}, false},
        {"a persuaded civilian", 100, [](PedInstance &p) { p.setPersuader(&p); }, false},
        {"a boarding delay running", 100, [](PedInstance &p) { p.setBoardingCooldown(1); }, false},
        {"a scripted civilian", 100,
         [](PedInstance &p) { p.scriptedRecords().push_back(cx_knl::ScriptStep{}); }, false},
        {"a dead civilian", 100, [](PedInstance &p) { p.setHealth(0); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene per case keeps an earlier boarder or a changed ped from affecting the next
        // case.
        Scene scene(floorMap());
        GenericCar *car = scene.addCar(TilePoint(kCarAt));
        PedInstance *p =
            scene.addPed(PedInstance::kPedTypeCivilian,
                         TilePoint(WorldPoint(kCarAt.x, kCarAt.y + c.distance, kCarAt.z)));
        c.prepare(*p);
        car->checkBoardingNPCs(&scene.mission());
        EXPECT_EQ(car->containsPed(p), c.boards);
        EXPECT_EQ(p->inVehicle(), c.boards ? car : nullptr);
        // A ped that boards is taken off the map, and one refused stays on it.
        EXPECT_EQ(p->isOnMap(), !c.boards);
    }
}

TEST_F(VehicleTest, NeitherAgentsNorAMovingVehicleBoard) {
    PedInstance *a = agent({kCarAt.x + 100, kCarAt.y, kCarAt.z});
    // An agent 100 units away is refused even though a civilian at that range boards.
    car_->checkBoardingNPCs(&scene_.mission());
    EXPECT_FALSE(car_->containsPed(a));

    PedInstance *c = civilian({kCarAt.x - 100, kCarAt.y, kCarAt.z});
    car_->setSpeed(10);
    car_->checkBoardingNPCs(&scene_.mission());
    EXPECT_FALSE(car_->containsPed(c));
    // The same civilian boards once the car stops, so a refusal while moving leaves nothing behind
    // that blocks it later.
    car_->setSpeed(0);
    car_->checkBoardingNPCs(&scene_.mission());
    EXPECT_TRUE(car_->containsPed(c));
}

TEST_F(VehicleTest, PassengersAreMatchedById) {
    PedInstance *p = civilian(kCarAt);
    car_->addPassenger(p);
    // Adding the same ped twice keeps one entry.
    car_->addPassenger(p);
    EXPECT_EQ(car_->passengers().size(), 1u);

    // Another object with the same id counts as already inside.
    PedInstance twin(p->id(), &scene_.map(), PedInstance::kPedTypeCivilian, false, 256);
    EXPECT_TRUE(car_->containsPed(&twin));
    // Since the twin already counts as inside, adding it changes neither the list nor the twin's
    // own vehicle.
    car_->addPassenger(&twin);
    EXPECT_EQ(car_->passengers().size(), 1u);
    EXPECT_EQ(twin.inVehicle(), nullptr);
}

TEST_F(VehicleTest, DroppingAPedThatIsNotInsideOnlyClearsTheDriver) {
    PedInstance *p = civilian(kCarAt);
    PedInstance *q = civilian(kCarAt);
    car_->addPassenger(p);
    car_->addPassenger(q);
    // With no driver set, the first passenger added takes the wheel.
    ASSERT_EQ(car_->getDriver(), p);

    PedInstance *outsider = civilian({kCarAt.x + 512, kCarAt.y, kCarAt.z});
    // Dropping a ped that is not aboard leaves the passenger list and that ped's position as they
    // were.
    car_->dropPassenger(outsider);
    EXPECT_EQ(car_->passengers().size(), 2u);
    EXPECT_EQ(outsider->position(), TilePoint(WorldPoint(kCarAt.x + 512, kCarAt.y, kCarAt.z)));

    // The qualified call runs the Vehicle version, not any GenericCar override. Dropping the
    // driver empties the driver slot and does not hand the wheel to q.
    car_->Vehicle::dropPassenger(p);
    EXPECT_EQ(car_->getDriver(), nullptr);
    EXPECT_EQ(car_->passengers(), std::vector<PedInstance *>{q});
    EXPECT_EQ(p->inVehicle(), nullptr);
    EXPECT_TRUE(p->isOnMap());
}

TEST(VehicleDriverTest, SetDriverKeepsAnAgentAtTheWheel) {
    struct Case {
        const char *name;
        bool driverIsAgent;
        bool newIsAgent;
        bool force;
        bool oldStaysAboard;
        bool newDrives;
    };
    // An agent replaces a civilian driver, who leaves the car, and a civilian joining an agent
    // only rides along. Between civilians, the newcomer drives only when forced, and the old
    // driver then leaves. Forced against an agent, the civilian drives but the agent stays aboard.
    // The new ped is aboard in every case.
    const Case cases[] = {
        {"an agent replaces a civilian", false, true, false, false, true},
        {"a civilian joins an agent", true, false, false, true, false},
        {"a forced civilian replaces a civilian", false, false, true, false, true},
        {"a civilian does not replace a civilian", false, false, false, true, false},
        {"forced, an agent keeps its seat", true, false, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(floorMap());
        GenericCar *car = scene.addCar(TilePoint(kCarAt));
        PedInstance *old = scene.addPed(c.driverIsAgent ? PedInstance::kPedTypeAgent
                                                        : PedInstance::kPedTypeCivilian,
                                        TilePoint(kCarAt), c.driverIsAgent);
        PedInstance *next =
            scene.addPed(c.newIsAgent ? PedInstance::kPedTypeAgent : PedInstance::kPedTypeCivilian,
                         TilePoint(kCarAt), c.newIsAgent);
        // The car starts with no driver, so the unforced call seats old.
        car->setDriver(old, false);
        ASSERT_EQ(car->getDriver(), old);
        car->setDriver(next, c.force);
        EXPECT_EQ(car->containsPed(old), c.oldStaysAboard);
        EXPECT_EQ(old->inVehicle(), c.oldStaysAboard ? car : nullptr);
        EXPECT_EQ(car->getDriver(), c.newDrives ? next : old);
        EXPECT_TRUE(car->containsPed(next));
    }
}

TEST_F(VehicleTest, SetDriverNullDropsTheDriver) {
    PedInstance *p = civilian(kCarAt);
    car_->setDriver(p, false);
    // A null driver puts the former driver out of the car and back on the map instead of leaving
    // it as a plain passenger.
    car_->setDriver(nullptr, false);
    EXPECT_EQ(car_->getDriver(), nullptr);
    EXPECT_FALSE(car_->containsPed(p));
    EXPECT_TRUE(p->isOnMap());
}

TEST_F(VehicleTest, OurAgentsAboardAreSeen) {
    PedInstance *c = civilian(kCarAt);
    car_->addPassenger(c);
    // A civilian aboard does not count as one of our agents.
    EXPECT_FALSE(car_->containsOurAgents());
    car_->addPassenger(agent(kCarAt));
    EXPECT_TRUE(car_->containsOurAgents());
}

TEST_F(VehicleTest, DestroyedVehicleNeitherMovesNorTakesPedsIn) {
    PedInstance *p = civilian({kCarAt.x + 100, kCarAt.y, kCarAt.z});
    car_->path().push_back(TilePoint(9, 4, 1, 128, 128));
    car_->setRampSpeed(500);
    car_->setHealth(0);
    // At zero health the path and ramp speed are ignored, so 100 ms leaves the car on its tile.
    car_->animate(100);
    EXPECT_EQ(car_->position(), TilePoint(kCarAt));
    car_->checkBoardingNPCs(&scene_.mission());
    EXPECT_FALSE(car_->containsPed(p));
}

TEST(VehicleTrainTest, WholeTrainIsLaidOutBehindItsLocomotive) {
    struct Case {
        uint8_t direction;
        TilePoint head;
        WorldPoint firstCar;
        WorldPoint rearHead;
        int rearFacing;
    };
    // In both x cases the rear locomotive stands 1184 units behind the head (2560 − 1184 = 1376,
    // 256 + 1184 = 1440) and faces the opposite quarter. The first wagon's gap differs by side:
    // 232 toward smaller x, 184 toward larger x.
    const Case cases[] = {
        // Facing +x: the cars stand toward smaller x.
        {64, {10, 2, 1, 0, 128}, {2328, 640, 128}, {1376, 640, 128}, 192},
        // 200 rounds to a quarter facing -x: the cars stand toward larger x.
        {200, {1, 2, 1, 0, 128}, {256 + 184, 640, 128}, {256 + 1184, 640, 128}, 64},
        // Facing +y near the edge: coordinates below 0 become 0.
        {0, {2, 0, 1, 128, 200}, {640, 0, 128}, {640, 0, 128}, 128},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        Scene scene(floorMap());
        cx_knl::TrainHead *head = scene.addTrain(c.head, c.direction);
        ASSERT_NE(head, nullptr);
        const std::vector<Vehicle *> &all = scene.mission().vehicles();
        ASSERT_EQ(all.size(), 6u);
        EXPECT_EQ(all[0], head);
        // The head's direction is rounded to the nearest quarter: 200 + 32 = 232, masked to 192.
        EXPECT_EQ(head->direction(), (c.direction + 32) & 0xC0);
        EXPECT_EQ(head->movesAlongX(), c.direction != 0);
        EXPECT_EQ(head->baseAnimation(), 416);
        EXPECT_EQ(all[1]->position(), TilePoint(c.firstCar));
        EXPECT_EQ(all[5]->position(), TilePoint(c.rearHead));
        EXPECT_EQ(all[5]->getType(), Vehicle::kVehicleTypeTrainHead);
        EXPECT_EQ(all[5]->direction(), c.rearFacing);
        // Wagon pictures alternate along the chain: 428, 434, 428, 440.
        const uint16_t anims[] = {428, 434, 428, 440};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(all[1 + i]->getType(), Vehicle::kVehicleTypeTrainBody);
            EXPECT_EQ(all[1 + i]->baseAnimation(), anims[i]);
            EXPECT_EQ(all[1 + i]->baseSpeed(), 0);
            EXPECT_EQ(all[1 + i]->findTrainOf(&scene.mission()), head);
        }
        for (size_t i = 1; i < all.size(); ++i) {
            EXPECT_TRUE(head->holdsInChain(all[i]));
            // Chain members after the head get ids 1 to 5 in chain order.
            EXPECT_EQ(all[i]->id(), i);
        }
    }
}

TEST(VehicleTrainTest, TrainKindsDrawAndBurnWithTheirOwnSteps) {
    Scene scene(floorMap());
    cx_knl::TrainHead *head = scene.addTrain(TilePoint(8, 2, 1), 64);
    Vehicle *wagon = scene.mission().vehicles()[1];
    // One picture per direction for a locomotive, one per axis for a wagon.
    struct Case {
        int direction;
        uint16_t headOffset;
        uint16_t wagonOffset;
    };
    // The locomotive has four offsets, one per quarter. A wagon's offset is 0 for 0 and 128 and 1
    // for 64 and 192, so opposite directions share a picture.
    for (const Case &c : {Case{0, 0, 0}, Case{64, 1, 1}, Case{128, 2, 0}, Case{192, 3, 1}}) {
        head->setDirection(c.direction);
        wagon->setDirection(c.direction);
        EXPECT_EQ(head->getDirectionAnimOffset(), c.headOffset);
        EXPECT_EQ(wagon->getDirectionAnimOffset(), c.wagonOffset);
    }
    cx_eng::AnimationPlayer &player = *head->animationPlayer();
    player.play(head->burningAnimation());
    EXPECT_EQ(player.currentAnimation(), 420);
    EXPECT_EQ(player.framesPerSecond(), 4);
    EXPECT_EQ(player.duration(), 10000u);
    player.play(head->destroyedAnimation());
    EXPECT_EQ(player.currentAnimation(), 424);
    // This first wagon's base is 428, so its burn and wreck pictures are 2 and 4 above it. The
    // locomotive's 420 and 424 are 4 and 8 above its base of 416.
    cx_eng::AnimationPlayer &wagonPlayer = *wagon->animationPlayer();
    wagonPlayer.play(wagon->burningAnimation());
    EXPECT_EQ(wagonPlayer.currentAnimation(), 428 + 2);
    EXPECT_EQ(wagonPlayer.framesPerSecond(), 2);
    wagonPlayer.play(wagon->destroyedAnimation());
    EXPECT_EQ(wagonPlayer.currentAnimation(), 428 + 4);
}

TEST(VehicleTrainTest, StandingWagonTakesPedsInOnlyWhileItsTrainStands) {
    Scene scene(floorMap());
    cx_knl::TrainHead *head = scene.addTrain(TilePoint(10, 2, 1, 0, 128), 64);
    Vehicle *wagon = scene.mission().vehicles()[1];
    // The ped stands 300 units across the track from the first wagon at (2328, 640).
    PedInstance *p =
        scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(WorldPoint(2328, 640 + 300, 128)));
    head->setSpeed(64);
    wagon->animate(100);
    EXPECT_FALSE(wagon->containsPed(p));
    // The wagon reports the train as moving from the head's speed, though the wagon itself was
    // never given a speed.
    EXPECT_TRUE(wagon->isTrainMoving(&scene.mission()));
    head->setSpeed(0);
    EXPECT_FALSE(wagon->isTrainMoving(&scene.mission()));
    wagon->animate(100);
    EXPECT_TRUE(wagon->containsPed(p));
    // A ped taken in by a wagon also counts as inside the locomotive.
    EXPECT_TRUE(head->containsPed(p));
}

// Vehicles are drawn through the data set's animations on the System double.
class VehicleDrawingTest : public testing::Test {
  protected:
    void SetUp() override {
        cx_eng::OriginalFilesAnimationLoader().loadAnimations(animations_);
        animations_.checkLoadIsOk();
    }

    // Declared first, the folder is built before the system double and the animation manager and
    // destroyed after them.
    cx_test::ScopedDataSetFolder folder_{cx_test::sharedSyntheticDataSet()};
    cx_test::FakeSystem system_;
    cx_eng::AnimationManager animations_;
};

TEST_F(VehicleDrawingTest, DrawLimitsDependOnTheZoom) {
    struct Case {
        double zoom;
        int x;
        int y;
        bool drawn;
    };
    // At zoom 1 the horizontal cutoff lies between 89 and 90, and zoom 1.005 does not bring 89
    // back. At zoom 2, screen x down to −128 is still drawn but −129 is not. Vertically, −128 is
    // drawn and −129 is not.
    const Case cases[] = {
        {1.0, 90, 0, true},     {1.0, 89, 0, false},     {1.005, 89, 0, false},
        {2.0, -100, 0, true},   {2.0, -128, 0, true},    {2.0, -129, 0, false},
        {1.0, 300, -128, true}, {1.0, 300, -129, false},
    };
    Scene scene(floorMap());
    // At the tile's corner the picture is not shifted inside the tile.
    GenericCar *car = scene.addCar(TilePoint(4, 4, 1, 0, 0, 0));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " at " << c.x << ", " << c.y);
        // The zoom is a global that draw reads, so it is set anew for every case.
        cx_eng::g_mapZoom = c.zoom;
        // Clearing the recorded calls makes each case's result depend only on its own draw.
        system_.clearDrawCalls();
        car->draw({c.x, c.y});
        EXPECT_EQ(!system_.drawCalls().empty(), c.drawn);
    }
}

TEST(VehicleLifetimeTest, DeletedVehicleLetsItsPassengersOut) {
    Scene scene(floorMap());
    PedInstance *p = scene.addPed(PedInstance::kPedTypeCivilian, TilePoint(kCarAt));
    {
        // A local car, not added through the scene, so the end of the block runs its destructor
        // while the ped is still alive.
        GenericCar car(99, Vehicle::kVehicleTypeRegularCar, &scene.map(), 1024, 1400);
        car.setPosition(TilePoint(kCarAt));
        car.addPassenger(p);
        ASSERT_FALSE(p->isOnMap());
    }
    EXPECT_EQ(p->inVehicle(), nullptr);
    EXPECT_TRUE(p->isOnMap());
}

// The mission deletes its vehicles before its peds: a vehicle's destructor
// lets its passengers out, which must still exist (the sanitizer watches).
TEST(VehicleLifetimeTest, MissionWithPassengersAboardEndsCleanly) {
    auto scene = std::make_unique<Scene>(floorMap());
    GenericCar *car = scene->addCar(TilePoint(kCarAt));
    for (int i = 0; i < 3; ++i) {
        car->addPassenger(scene->addPed(PedInstance::kPedTypeCivilian, TilePoint(kCarAt)));
    }
    // Destroying the scene ends the mission with three peds still aboard; the test passes if
    // teardown runs without fault.
    scene.reset();
    SUCCEED();
}

} // namespace

} // namespace vehicle_test
