// The player's side: agents regenerating and firing back on their own,
// persuading with the device, and their followers arming themselves.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mod.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/peds/action.h"
#include "kernel/peds/agent_behaviours.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/ascii_map.h"
#include "support/scene.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "support/weapon_table.h"

namespace agent_behaviours_test {

namespace {

using cx_knl::Action;
using cx_knl::Behaviour;
using cx_knl::CommonAgentBehaviourComponent;
using cx_knl::Mod;
using cx_knl::PedInstance;
using cx_knl::PersuadedBehaviourComponent;
using cx_knl::PersuaderBehaviourComponent;
using cx_knl::TilePoint;
using cx_knl::Weapon;
using cx_knl::WeaponInstance;
using cx_test::AsciiMap;
using cx_test::Scene;

// The two group ids only need to differ; the officer test checks that persuasion moves a ped into
// kOurGroup.
constexpr uint32_t kOurGroup = 1;
constexpr uint32_t kEnemyGroup = 2;

// Builds a w-by-h map with two levels: level 0 is all '#' and level 1 is all '.'. Every ped here
// stands on level 1 (z = 1).
AsciiMap floorMap(int w, int h) {
    return AsciiMap(AsciiMap::Levels{std::vector<std::string>(h, std::string(w, '#')),
                                     std::vector<std::string>(h, std::string(w, '.'))});
}

// A tile point `units` east of tile (x, y) of level 1, on the tile's centre line.
TilePoint eastOf(int x, int y, int units) {
    // For example, eastOf(1, 1, 700) gives wx = 256 + 128 + 700 = 1084, which is tile 4 at offset
    // 60, exactly 700 units east of the tile centre.
    const int wx = x * 256 + 128 + units;
    return TilePoint(wx / 256, y, 1, wx % 256, 128);
}

// Only the type and version vary; every mod built here gets the same remaining arguments.
Mod makeMod(Mod::EModType type, Mod::EModVersion version) {
    return Mod("mod", type, version, 0, "", 0, 0);
}

// Sets all three levels to one amount, so a case need not know which level a behaviour reads.
void setLevel(cx_knl::IPAStim &stim, uint8_t amount) {
    stim.setLevels(amount, amount, amount);
}

// --- Regeneration ---

TEST(CommonAgentBehaviourTest, RegeneratesOneHealthAPeriodUpToStartHealth) {
    // Each case pairs a chest version (or none) and an adrenaline level with the regeneration
    // period in ms it should give; period 0 means health must never rise.
    struct Case {
        const char *name;
        std::optional<Mod::EModVersion> chest;
        uint8_t adrenaline;
        uint32_t period; // 0: never
    };
    // Chest v3 heals four times as fast as v1 (3200 vs 12800 ms). Adrenaline 3 cuts v1 to 800 ms,
    // but adrenaline 4 gives the same 12800 as 50.
    const Case cases[] = {
        {"chest v1", Mod::kModVersion1, 50, 12800},
        {"chest v3", Mod::kModVersion3, 50, 3200},
        {"chest v1, adrenaline 3", Mod::kModVersion1, 3, 800},
        {"chest v1, adrenaline 4", Mod::kModVersion1, 4, 12800},
        {"no chest", std::nullopt, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(floorMap(4, 4));
        PedInstance *agent = scene.addPed(PedInstance::kPedTypeAgent, {1, 1, 1}, true);
        // The mod is built even when unused, so one local serves every case; addMod takes its
        // address, so it must live through the iteration.
        Mod chest = makeMod(Mod::kModTypeChest, c.chest.value_or(Mod::kModVersion1));
        if (c.chest) {
            agent->addMod(&chest);
        }
        setLevel(agent->adrenaline(), c.adrenaline);
        // The component is driven only by the explicit execute calls below; no scene tick runs
        // here.
        CommonAgentBehaviourComponent component(agent);
        // Starting at 14 leaves room for two regenerated points; the runs below show health stops
        // at 16.
        agent->setHealth(14);
        // run copies this template and overwrites only elapsed, so each call passes exactly the
        // milliseconds given.
        const Behaviour::BehaviourParam param{0, nullptr, agent};
        auto run = [&](uint32_t ms) {
            Behaviour::BehaviourParam p = param;
            p.elapsed = ms;
            component.execute(p);
        };
        if (c.period == 0) {
            // Two 100 s runs are far beyond any period tested, so unchanged health shows a missing
            // chest stops regeneration outright.
            run(100000);
            run(100000);
            EXPECT_EQ(agent->health(), 14);
            EXPECT_FALSE(component.isRegenerating());
            continue;
        }
        // A period's worth is not yet past it.
        run(c.period);
        EXPECT_EQ(agent->health(), 14);
        // One more millisecond tips it over: with chest v1, 12800 ms leaves 14 and 12801 ms gives
        // 15. The total must exceed the period, not just reach it.
        run(1);
        EXPECT_EQ(agent->health(), 15);
        // Each further run of period + 1 ms earns one point; at 16 the component stops
        // regenerating and another run adds nothing.
        run(c.period + 1);
        EXPECT_EQ(agent->health(), 16);
        EXPECT_FALSE(component.isRegenerating());
        run(c.period + 1);
        EXPECT_EQ(agent->health(), 16);
        // A hit sets it going again.
        agent->setHealth(15);
        // isRegenerating is checked right after the event, before any run, so the hit event itself
        // restarts regeneration.
        component.handleBehaviourEvent({agent, Behaviour::kBehvEvtHit, nullptr});
        EXPECT_TRUE(component.isRegenerating());
        run(c.period + 1);
        EXPECT_EQ(agent->health(), 16);
    }
}

// --- Automatic fire ---

// An agent of ours facing west with a pistol in its bag, and a hostile guard
// holding a gun three tiles east.
struct AutoFireScene {
    // Ticks are 100 ms, so the elapsed time at the first shot is the reaction delay plus one tick.
    static constexpr unsigned int kTick = 100;
    // In 256ths of a turn, 192 and 64 are half a turn apart, so the agent starts facing away from
    // the guard.
    static constexpr int kWest = 192;
    static constexpr int kEast = 64;

    AutoFireScene() : scene(floorMap(12, 4)) {
        agent = scene.addPed(PedInstance::kPedTypeAgent, {1, 1, 1, 128, 128}, true);
        agent->setGroupId(kOurGroup);
        agent->setDirection(kWest);
        // The pistol goes into the bag unselected, so the component must draw it itself; the
        // never-fires case sees no selected weapon.
        scene.arm(agent, {Weapon::kWeaponTypePistol});
        // Same row and same in-tile offsets, three tiles on: the guard lies exactly 768 units due
        // east.
        guard = scene.addPed(PedInstance::kPedTypeGuard, {4, 1, 1, 128, 128});
        guard->setGroupId(kEnemyGroup);
        guard->setHealth(1000);
        // A drawn gun makes the guard a threat; the losing-threats test lowers it and the
        // component drops its delay.
        guard->selectWeapon(scene.arm(guard, {Weapon::kWeaponTypePistol}).front());
        scene.buildNavigation();
        // The agent's behaviour owns the component; the fixture keeps a raw pointer to inspect it
        // while the behaviour holds it.
        auto owned = std::make_unique<CommonAgentBehaviourComponent>(agent);
        component = owned.get();
        agent->behaviour().addComponent(std::move(owned));
    }

    // Firing is detected by the component's target being the guard, not by any damage dealt.
    bool fired() const { return component->target() == guard; }
    Scene::Until tickUntilFired() {
        // Ticks 100 ms at a time for at most 6000 ms, twice the longest delay tested, and reports
        // whether and when fired() held.
        return scene.tickUntil([&] { return fired(); }, 6000, kTick);
    }

    Scene scene;
    PedInstance *agent;
    PedInstance *guard;
    CommonAgentBehaviourComponent *component;
};

TEST(AutoFireTest, FirstShotWaitsForAReactionTimeSetByIntelligenceAndBrain) {
    // Intelligence sets the first-shot delay: 55 never fires, 56 waits 3000 ms, 80 waits 1500 ms
    // and 100 fires at once. At 56 a brain shortens it to 2700 (v1) or 2100 (v3).
    struct Case {
        const char *name;
        uint8_t intelligence;
        std::optional<Mod::EModVersion> brain;
        std::optional<unsigned int> delay; // none: never fires
    };
    const Case cases[] = {
        {"intelligence 55", 55, std::nullopt, std::nullopt},
        {"intelligence 56", 56, std::nullopt, 3000},
        {"intelligence 80", 80, std::nullopt, 1500},
        {"intelligence 100", 100, std::nullopt, 0},
        {"intelligence 56, brain v1", 56, Mod::kModVersion1, 2700},
        {"intelligence 56, brain v3", 56, Mod::kModVersion3, 2100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AutoFireScene t;
        Mod brain = makeMod(Mod::kModTypeBrain, c.brain.value_or(Mod::kModVersion1));
        if (c.brain) {
            t.agent->addMod(&brain);
        }
        setLevel(t.agent->intelligence(), c.intelligence);
        const Scene::Until until = t.tickUntilFired();
        // With no delay the agent never reacts: after the full 6000 ms the pistol is still in the
        // bag and the agent still faces west.
        if (!c.delay) {
            EXPECT_FALSE(until);
            EXPECT_EQ(t.agent->selectedWeapon(), nullptr);
            EXPECT_EQ(t.agent->direction(), AutoFireScene::kWest);
            continue;
        }
        ASSERT_TRUE(until);
        // The tick that runs the delay out only turns; the next one shoots.
        EXPECT_EQ(until.elapsedMs, *c.delay + AutoFireScene::kTick);
        ASSERT_NE(t.agent->selectedWeapon(), nullptr);
        EXPECT_TRUE(t.agent->selectedWeapon()->isInstanceOf(Weapon::kWeaponTypePistol));
        // A queued use-weapon action shows the shot was started, not merely aimed.
        EXPECT_NE(t.agent->useWeaponAction(), nullptr);
        // Toward the guard, give or take the widest spread of its shot (a
        // direction unit is a 256th of a turn).
        const double spread = t.agent->selectedWeapon()->getWeapon()->shotAngleMax();
        // The spread is converted from degrees to direction units, rounded up, and given one unit
        // of slack. A 10 degree spread, for instance, gives ceil(7.1) + 1 = 9 units either side of
        // 64.
        EXPECT_NEAR(t.agent->direction(), AutoFireScene::kEast, 1 + std::ceil(spread * 256 / 360));
    }
}

TEST(AutoFireTest, AThreatInTheHitStateIsOnlyTurnedTo) {
    AutoFireScene t;
    // Intelligence 100 means no reaction delay, so only the guard's hit state can explain the
    // withheld shot.
    setLevel(t.agent->intelligence(), 100);
    t.guard->goToState(cx_knl::kPedActionStateHit);
    // At zero delay the first tick would already fire. After two ticks the agent has turned east
    // yet holds fire and has no target.
    t.scene.tick(AutoFireScene::kTick);
    t.scene.tick(AutoFireScene::kTick);
    EXPECT_EQ(t.component->target(), nullptr);
    EXPECT_EQ(t.agent->useWeaponAction(), nullptr);
    EXPECT_EQ(t.agent->direction(), AutoFireScene::kEast);
    // Once the guard leaves the hit state, a single tick fires, since the turn is already done.
    t.guard->leaveState(cx_knl::kPedActionStateHit);
    t.scene.tick(AutoFireScene::kTick);
    EXPECT_TRUE(t.fired());
}

TEST(AutoFireTest, LosingEveryThreatForgetsTheReactionTime) {
    AutoFireScene t;
    // Intelligence 80 gives a 1500 ms delay, so at 1000 ms it is still running.
    setLevel(t.agent->intelligence(), 80);
    t.scene.tick(1000);
    EXPECT_TRUE(t.component->isDelaySet());
    // With its gun lowered the guard is no threat; one tick with no threat clears the pending
    // delay.
    t.guard->deselectWeapon();
    t.scene.tick(AutoFireScene::kTick);
    EXPECT_FALSE(t.component->isDelaySet());
    // Re-arming starts a fresh delay: the shot comes after the full 1500 ms plus the turning tick
    // (1600 ms), not the 500 ms that had remained.
    t.guard->selectWeapon(t.guard->weapon(0));
    const Scene::Until until = t.tickUntilFired();
    ASSERT_TRUE(until);
    EXPECT_EQ(until.elapsedMs, 1500 + AutoFireScene::kTick);
}

// --- Persuasion ---

// A weapon catalogue whose persuasion device reaches 512.
class PersuasionTest : public testing::Test {
  public:
    // This range is written into the generated weapon table; the persuader's range() must report
    // it with or without a brain.
    static constexpr int kDeviceRange = 512;

    PersuasionTest() {
        // Writes a table holding only the persuasion device, with its range overridden and every
        // other key taken from defaultWeaponKeyValues.
        dir_.write("ref/weapons.dat",
                   cx_test::weaponTableText(
                       Weapon::kWeaponTypePersuadatron,
                       cx_test::defaultWeaponKeyValues(Weapon::kWeaponTypePersuadatron,
                                                       {{"range", std::to_string(kDeviceRange)}})));
    }

    // Members are built in declaration order, so dir_ exists before folder_ takes its path, and
    // folder_ is set before catalogue_ is constructed.
    cx_test::TempDir dir_{"persuasion"};
    cx_test::ScopedEngineDataFolder folder_{dir_.path()};
    cx_knl::WeaponManager catalogue_;
};

TEST_F(PersuasionTest, DeviceInHandPersuadesWithinItsRangeStretchedByTheBrain) {
    // inReach and outOfReach bracket the effective reach: near 512 with no brain, between 760 and
    // 780 with v1, and between 1270 and 1290 with v3.
    struct Case {
        const char *name;
        std::optional<Mod::EModVersion> brain;
        int inReach;
        int outOfReach;
    };
    const Case cases[] = {
        {"no brain", std::nullopt, 500, 520},
        {"brain v1", Mod::kModVersion1, 760, 780},
        {"brain v3", Mod::kModVersion3, 1270, 1290},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(floorMap(12, 5));
        PedInstance *agent = scene.addPed(PedInstance::kPedTypeAgent, {1, 2, 1, 128, 128}, true);
        Mod brain = makeMod(Mod::kModTypeBrain, c.brain.value_or(Mod::kModVersion1));
        if (c.brain) {
            agent->addMod(&brain);
        }
        auto component = std::make_unique<PersuaderBehaviourComponent>();
        PersuaderBehaviourComponent *persuader = component.get();
        agent->behaviour().addComponent(std::move(component));
        // range() gives the device's 512 whatever brain the agent has; the brain's stretch shows
        // only in who gets persuaded.
        EXPECT_EQ(persuader->range(), kDeviceRange);
        // eastOf(1, 2, 500) is 256 + 128 + 500 = 884, tile 3 at offset 116, exactly 500 units
        // east; far at 520 is tile 3 at offset 136.
        PedInstance *near = scene.addPed(PedInstance::kPedTypeCivilian, eastOf(1, 2, c.inReach));
        PedInstance *far = scene.addPed(PedInstance::kPedTypeCivilian, eastOf(1, 2, c.outOfReach));
        scene.buildNavigation();

        // Nothing happens with the device in the bag.
        WeaponInstance *device = scene.arm(agent, {Weapon::kWeaponTypePersuadatron}).front();
        // With the device in the bag, one tick persuades nobody, not even a ped within reach.
        scene.tick(100);
        EXPECT_EQ(near->persuader(), nullptr);
        // Selecting the device activates the persuader at once, with no tick in between.
        agent->selectWeapon(device);
        EXPECT_TRUE(persuader->isActive());
        for (int i = 0; i < 10; ++i) {
            scene.tick(100);
        }
        EXPECT_EQ(near->persuader(), agent);
        // A persuaded ped gains a PersuadedBehaviourComponent.
        EXPECT_NE(near->behaviour().getComponent<PersuadedBehaviourComponent>(), nullptr);
        EXPECT_EQ(far->persuader(), nullptr) << "the range must not grow tick after tick";
        EXPECT_EQ(persuader->range(), kDeviceRange);
        // Lowering the device deactivates the persuader immediately.
        agent->deselectWeapon();
        EXPECT_FALSE(persuader->isActive());
    }
}

// --- Persuaded followers ---

TEST(PersuadedBehaviourTest, FindsTheNearestLoadedGunLyingWithinReach) {
    // By default the item lies on the ped's level, with ammo -1 handed to addGroundWeapon as is,
    // and no owner.
    struct Item {
        int units; // east of the ped
        int level = 1;
        int ammo = -1;
        bool held = false;
        Weapon::WeaponType type = Weapon::kWeaponTypePistol;
    };
    struct Case {
        const char *name;
        std::vector<Item> items;
        int found; // index in items, -1 for none
    };
    // Reach is 768 units (three tiles) but not 800. The nearest gun wins; empty, held and non-gun
    // items are skipped. One level down counts, two levels up does not.
    const Case cases[] = {
        {"pistol at 700", {{700}}, 0},
        {"pistol at 768", {{768}}, 0},
        {"pistol at 800", {{800}}, -1},
        {"nearest of two", {{700}, {300}}, 1},
        {"empty", {{300, 1, 0}}, -1},
        {"held", {{300, 1, -1, true}}, -1},
        {"no gun", {{300, 1, -1, false, Weapon::kWeaponTypeMediKit}}, -1},
        {"one level down", {{100, 0}}, 0},
        {"two levels up", {{100, 3}}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Solid level 0 lies under three open levels, so guns can be placed one level below the
        // ped (0) and two above it (3).
        Scene scene(AsciiMap(AsciiMap::Levels{std::vector<std::string>(3, std::string(8, '#')),
                                              std::vector<std::string>(3, std::string(8, '.')),
                                              std::vector<std::string>(3, std::string(8, '.')),
                                              std::vector<std::string>(3, std::string(8, '.'))}));
        PedInstance *ped = scene.addPed(PedInstance::kPedTypeCivilian, {1, 1, 1, 128, 128});
        // holder exists only to own the "held" gun; it stands on row 2, off the row the guns lie
        // on.
        PedInstance *holder = scene.addPed(PedInstance::kPedTypeCivilian, {6, 2, 1});
        std::vector<WeaponInstance *> items;
        for (const Item &item : c.items) {
            // For 768 units: 256 + 128 + 768 = 1152, tile 4 at offset 128, the centre three tiles
            // east. 800 units gives tile 4 at offset 160.
            TilePoint at = eastOf(1, 1, item.units);
            at.tz = item.level;
            WeaponInstance *w = scene.addGroundWeapon(scene.weapon(item.type), at, item.ammo);
            if (item.held) {
                w->setOwner(holder);
            }
            items.push_back(w);
        }
        // The search is static, taking the mission and the ped, so no persuasion is needed to test
        // it.
        WeaponInstance *found =
            PersuadedBehaviourComponent::findWeaponWithAmmo(&scene.mission(), ped);
        // found indexes items, and -1 means no gun should be returned.
        EXPECT_EQ(found, c.found < 0 ? nullptr : items.at(static_cast<size_t>(c.found)));
    }
}

// A civilian persuaded by our armed agent four tiles away.
struct FollowerScene {
    // The agent stands four tiles (1024 units) east of the civilian with a drawn pistol, so the
    // follower's persuader is armed from the start.
    FollowerScene() : scene_(floorMap(14, 7)) {
        agent_ = scene_.addPed(PedInstance::kPedTypeAgent, {8, 3, 1, 128, 128}, true);
        agent_->setGroupId(kOurGroup);
        agent_->selectWeapon(scene_.arm(agent_, {Weapon::kWeaponTypePistol}).front());
        civilian_ = scene_.addPed(PedInstance::kPedTypeCivilian, {4, 3, 1, 128, 128});
        scene_.buildNavigation();
        civilian_->handlePersuadedBy(agent_);
        // component_ is read back from the civilian and may be null; the fetch test asserts it
        // before use.
        component_ = civilian_->behaviour().getComponent<PersuadedBehaviourComponent>();
    }

    Scene scene_;
    PedInstance *agent_;
    PedInstance *civilian_;
    PersuadedBehaviourComponent *component_;
};

// Mixes gtest's fixture base with FollowerScene so TEST_F bodies use its members directly;
// FollowerEventsTest builds a FollowerScene per case instead.
class FollowerTest : public testing::Test, public FollowerScene {};

TEST_F(FollowerTest, UnarmedFollowerFetchesAPistolWithinReachThenFollowsAgain) {
    ASSERT_NE(component_, nullptr);
    // 1024 + 128 + 700 = 1852 is tile 7 at offset 60: 700 units east, inside the 768 reach and on
    // the way toward the agent.
    WeaponInstance *pistol =
        scene_.addGroundWeapon(scene_.weapon(Weapon::kWeaponTypePistol), eastOf(4, 3, 700));
    ASSERT_TRUE(scene_.tickUntil([&] { return pistol->owner() == civilian_; }, 10000));
    // Its persuader is armed, so it raises the gun and goes back to following.
    ASSERT_TRUE(scene_.tickUntil(
        [&] {
            return civilian_->currentAction() != nullptr &&
                   civilian_->currentAction()->type() == Action::kActTypeFollow;
        },
        2000));
    EXPECT_EQ(civilian_->selectedWeapon(), pistol);
    // Once armed and following again, the state is back to kStateFollowing.
    EXPECT_EQ(component_->state(), PersuadedBehaviourComponent::kStateFollowing);
}

TEST_F(FollowerTest, APistolBeyondReachIsLeftWhereItLies) {
    // West of the civilian, away from the agent it walks toward.
    const int wx = 4 * 256 + 128 - 800;
    WeaponInstance *pistol = scene_.addGroundWeapon(scene_.weapon(Weapon::kWeaponTypePistol),
                                                    TilePoint(wx / 256, 3, 1, wx % 256, 128));
    // Sixty 50 ms ticks give three seconds, well over the half-second search interval, for any
    // fetch to start.
    for (int i = 0; i < 60; ++i) {
        scene_.tick(50);
    }
    EXPECT_EQ(pistol->owner(), nullptr);
    EXPECT_NE(component_->state(), PersuadedBehaviourComponent::kStateFetchingWeapon);
    ASSERT_NE(civilian_->currentAction(), nullptr);
    EXPECT_EQ(civilian_->currentAction()->type(), Action::kActTypeFollow);
}

TEST_F(FollowerTest, FollowerWithAnEmptyGunDropsThatGunNotTheFirstItem) {
    // The loaded shotgun goes in first, taking slot 0; the empty pistol (ammo 0) goes second and
    // is the one selected.
    WeaponInstance *loaded =
        scene_.giveWeapon(civilian_, scene_.weapon(Weapon::kWeaponTypeShotgun));
    WeaponInstance *empty =
        scene_.giveWeapon(civilian_, scene_.weapon(Weapon::kWeaponTypePistol), 0);
    civilian_->selectWeapon(empty);
    WeaponInstance *uzi =
        scene_.addGroundWeapon(scene_.weapon(Weapon::kWeaponTypeUzi), eastOf(4, 3, 300));
    ASSERT_TRUE(scene_.tickUntil(
        [&] { return component_->state() == PersuadedBehaviourComponent::kStateFetchingWeapon; },
        2000));
    // The drop takes the selected empty pistol, not slot 0: the shotgun is still weapon(0), and
    // the pistol is ownerless and on the mission's ground list.
    EXPECT_EQ(civilian_->weapon(0), loaded);
    EXPECT_EQ(empty->owner(), nullptr);
    const auto &ground = scene_.mission().weaponsOnGround();
    EXPECT_NE(std::find(ground.begin(), ground.end(), empty), ground.end());
    EXPECT_TRUE(scene_.tickUntil([&] { return uzi->owner() == civilian_; }, 10000));
}

TEST_F(FollowerTest, FollowerRaisesAndLowersItsGunWithItsPersuader) {
    WeaponInstance *gun = scene_.giveWeapon(civilian_, scene_.weapon(Weapon::kWeaponTypePistol));
    civilian_->deselectWeapon();
    // The event's ped is the one that armed; when that is the persuader, the follower draws its
    // own gun.
    civilian_->behaviour().handleBehaviourEvent(Behaviour::kBehvEvtPedArmed, agent_);
    EXPECT_EQ(civilian_->selectedWeapon(), gun);
    // Another ped's gun is none of its business.
    civilian_->behaviour().handleBehaviourEvent(Behaviour::kBehvEvtPedDisarmed, civilian_);
    EXPECT_EQ(civilian_->selectedWeapon(), gun);
    // A disarm by the persuader makes the follower lower its gun.
    civilian_->behaviour().handleBehaviourEvent(Behaviour::kBehvEvtPedDisarmed, agent_);
    EXPECT_EQ(civilian_->selectedWeapon(), nullptr);
}

// The gameplay screen tells every ped when an agent raises or lowers a gun;
// a follower on its way to a gun on the ground hears it mid-fetch.
TEST(FollowerEventsTest, AFollowerFetchingAGunHearsItsPersuaderArmAndDisarm) {
    struct Case {
        const char *name;
        bool persuaderArmed;
    };
    // Raised: the persuader stays armed, so the fetched pistol should be drawn. Lowered: the
    // persuader puts its gun away first, so the follower keeps the pistol in the bag.
    const Case cases[] = {{"raised", true}, {"lowered", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FollowerScene scene;
        Scene &s = scene.scene_;
        WeaponInstance *pistol =
            s.addGroundWeapon(s.weapon(Weapon::kWeaponTypePistol), eastOf(4, 3, 700));
        ASSERT_TRUE(s.tickUntil(
            [&] {
                return scene.component_->state() ==
                       PersuadedBehaviourComponent::kStateFetchingWeapon;
            },
            2000));
        // One more tick; the fetch must then be running as an action from the alternative source
        // when the event below arrives.
        s.tick(100);
        ASSERT_NE(scene.civilian_->currentAction(), nullptr);
        ASSERT_EQ(scene.civilian_->currentAction()->source(), Action::kActionSourceAlternative);

        if (!c.persuaderArmed) {
            // Deselecting first keeps the agent's real state in line with the disarm event it then
            // sends.
            scene.agent_->deselectWeapon();
        }
        scene.civilian_->behaviour().handleBehaviourEvent(
            c.persuaderArmed ? Behaviour::kBehvEvtPedArmed : Behaviour::kBehvEvtPedDisarmed,
            scene.agent_);
        // The search runs twice a second: the fetch starts over at most.
        ASSERT_TRUE(s.tickUntil([&] { return pistol->owner() == scene.civilian_; }, 10000));
        ASSERT_TRUE(s.tickUntil(
            [&] {
                return scene.civilian_->currentAction() != nullptr &&
                       scene.civilian_->currentAction()->type() == Action::kActTypeFollow;
            },
            2000));
        // Whether the pistol is drawn follows the last event: armed draws it, disarmed leaves it
        // in the bag.
        EXPECT_EQ(scene.civilian_->selectedWeapon(), c.persuaderArmed ? pistol : nullptr);
        EXPECT_EQ(scene.component_->state(), PersuadedBehaviourComponent::kStateFollowing);
    }
}

// Its agent dead and no other agent of the squad alive to take it on, a
// follower has nobody to follow: it stands, and stops asking for paths.
TEST_F(FollowerTest, AFollowerOfADeadAgentWithNoHeirStandsStill) {
    // One tick gives the follower an action, so the checks below show it was dropped, not never
    // set.
    scene_.tick(100);
    ASSERT_NE(civilian_->currentAction(), nullptr);
    // The agent drops to zero health while the follower still names it as persuader.
    agent_->commitSuicide();
    ASSERT_EQ(agent_->health(), 0);
    ASSERT_EQ(civilian_->persuader(), agent_);
    // One 50 ms tick lets the follower react before its position is recorded; the next 40 ticks (2
    // s) must see no follow action and no movement.
    scene_.tick(50);
    const TilePoint stood = civilian_->position();
    int followTicks = 0;
    for (int i = 0; i < 40; ++i) {
        scene_.tick(50);
        const cx_knl::MovementAction *current = civilian_->currentAction();
        followTicks += current != nullptr && current->type() == Action::kActTypeFollow ? 1 : 0;
    }
    EXPECT_EQ(followTicks, 0);
    // Default actions are cleared as well.
    EXPECT_EQ(civilian_->defaultActions(), nullptr);
    EXPECT_EQ(civilian_->position(), stood);
    // Standing still is not dying: the follower stays alive.
    EXPECT_GT(civilian_->health(), 0);
}

TEST_F(FollowerTest, FollowerBoardsWithItsPersuaderAndGetsOutWithIt) {
    cx_knl::GenericCar *car = scene_.addCar({6, 5, 1, 128, 128});
    ASSERT_NE(car, nullptr);
    // A tick first, so the follower is already following before it is told to board.
    scene_.tick(50);
    agent_->informPersuadedToEnterVehicle(car);
    // The boarding order leaves the follower's state at kStateFollowing.
    EXPECT_EQ(component_->state(), PersuadedBehaviourComponent::kStateFollowing);
    ASSERT_TRUE(scene_.tickUntil([&] { return civilian_->inVehicle() == car; }, 10000));
    // Inside, it hears nothing and does nothing.
    civilian_->behaviour().handleBehaviourEvent(Behaviour::kBehvEvtPedDisarmed, agent_);
    // After 600 ms with a disarm event delivered, the follower is still in the car.
    scene_.tick(600);
    EXPECT_EQ(civilian_->inVehicle(), car);

    agent_->dropPersuadedFromCar(car);
    // Dropping from the car puts the follower out at once, with no tick, and it resumes following
    // within one second.
    EXPECT_EQ(civilian_->inVehicle(), nullptr);
    ASSERT_TRUE(scene_.tickUntil(
        [&] {
            return civilian_->currentAction() != nullptr &&
                   civilian_->currentAction()->type() == Action::kActTypeFollow;
        },
        1000));
}

// Our agent walks off with a police officer it has just persuaded in tow.
TEST_F(PersuasionTest, APersuadedOfficerFollowsItsAgent) {
    Scene scene(AsciiMap(AsciiMap::Levels{
        {"################", "################", "################", "################"},
        {"................", "................", "................", "................"}}));
    // The agent at (2, 1) and the officer at (3, 2) are one tile apart diagonally, about 362
    // units, well inside the 512 reach.
    PedInstance *agent = scene.addPed(PedInstance::kPedTypeAgent, {2, 1, 1, 128, 128}, true);
    agent->setGroupId(kOurGroup);
    agent->setPersuasionPoints(1000);
    agent->behaviour().addComponent(std::make_unique<PersuaderBehaviourComponent>());
    PedInstance *officer = scene.addPed(PedInstance::kPedTypePolice, {3, 2, 1, 128, 128});
    officer->setGroupId(kEnemyGroup);
    scene.buildNavigation();

    agent->selectWeapon(scene.arm(agent, {Weapon::kWeaponTypePersuadatron}).front());
    ASSERT_TRUE(scene.tickUntil([&] { return officer->persuader() == agent; }, 1000));
    // Persuasion moves the officer into the agent's group.
    EXPECT_EQ(officer->groupId(), kOurGroup);
    agent->deselectWeapon();

    // The walk takes the agent eleven tiles east along row 2; its action ends on arrival, which
    // the next wait detects.
    agent->addActionWalk({13, 2, 1, 128, 128}, false);
    ASSERT_TRUE(scene.tickUntil([&] { return agent->currentAction() == nullptr; }, 20000));
    // The officer must catch up to within three tiles (768 units) and still be running a follow
    // action.
    ASSERT_TRUE(scene.tickUntil([&] { return officer->isCloseTo(agent, 3 * 256); }, 10000));
    ASSERT_NE(officer->currentAction(), nullptr);
    EXPECT_EQ(officer->currentAction()->type(), Action::kActTypeFollow);
    // A single behaviour component remains on the officer after persuasion.
    EXPECT_EQ(officer->behaviour().components().size(), 1u);
}

} // namespace

} // namespace agent_behaviours_test
