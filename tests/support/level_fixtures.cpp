/*
 * Builds two level records with LevelBuilder for tests. miniLevel makes a small square level
 * beside an AsciiMap of its ground and keeps the reference of each object it places in MiniLevel,
 * so tests can find them. fullLevel fills the people, car, static and weapon tables to their
 * counts. It places them on pavement tiles picked by a fixed stride, and adds an objective, squad
 * settings and four tactic chains.
 */
#include "support/level_fixtures.h"

namespace cx_test {

namespace {

using Point = LevelBuilder::Point;

// Tile centre, at level 1 unless told otherwise.
Point at(int tx, int ty, int tz = 1) {
    return Point{tx, ty, tz, 128, 128, 0};
}

} // namespace

MiniLevel miniLevel() {
    // A solid level 0 under two open levels of eight rows of eight cells.
    MiniLevel mini{LevelBuilder(), AsciiMap(AsciiMap::Levels{
                                       {"########", "########", "########", "########", "########",
                                        "########", "########", "########"},
                                       {"........", "........", "........", "........", "........",
                                        "........", "........", "........"},
                                       {"........", "........", "........", "........", "........",
                                        "........", "........", "........"},
                                   })};
    LevelBuilder &level = mini.level;
    level.map(MiniLevel::kMapNumber, MiniLevel::kSide, MiniLevel::kSide);
    mini.agents[0] = level.squadAgent(0, at(1, 1), 64);
    mini.agents[1] = level.squadAgent(1, at(2, 1), 64);

    LevelBuilder::Ped enemy;
    enemy.type = LevelBuilder::kAgent;
    enemy.at = at(6, 6);
    enemy.direction = 192;
    // The enemy takes record 8 through pedAt, so its reference is pedRef(8) no matter what ped()
    // might pick.
    mini.enemy = level.pedAt(8, enemy);
    // Must follow pedAt, since heldWeapon reads the enemy's position back; the pistol becomes
    // weapon record 0 and the enemy's first weapon.
    mini.heldPistol = level.heldWeapon(LevelBuilder::kPistol, mini.enemy);

    LevelBuilder::Ped guard;
    guard.type = LevelBuilder::kGuard;
    guard.at = at(6, 1);
    mini.guard = level.pedAt(9, guard);

    LevelBuilder::Ped civilian;
    civilian.at = at(1, 5);
    mini.civilian = level.pedAt(10, civilian);
    // The script takes the first two free scenario entries, 1 and 2: a walk to patrolA, then to
    // patrolB.
    level.script(mini.civilian,
                 {LevelBuilder::walk(mini.patrolA.tx, mini.patrolA.ty, mini.patrolA.tz),
                  LevelBuilder::walk(mini.patrolB.tx, mini.patrolB.ty, mini.patrolB.tz)});

    LevelBuilder::Car car;
    car.at = at(4, 3);
    mini.car = level.carAt(0, car);
    mini.driver = level.pedAt(11, LevelBuilder::Ped{});
    mini.passenger = level.pedAt(12, LevelBuilder::Ped{});
    // The car is placed before the two peds, since both calls copy its position into them; only
    // the passenger gets the car in its vehicle field.
    level.driver(mini.car, mini.driver);
    level.passenger(mini.passenger, mini.car);

    LevelBuilder::Weapon shotgun;
    shotgun.subType = LevelBuilder::kShotgun;
    shotgun.at = at(3, 6);
    // The shotgun lies on the ground as weapon record 1.
    mini.groundShotgun = level.weapon(shotgun);

    // Objective record 0 is the enemy's assassination and record 1 the evacuation to MiniLevel's
    // point.
    level.objective({LevelBuilder::kAssassinate, mini.enemy});
    level.objective(
        {LevelBuilder::kEvacuate, 0, MiniLevel::kEvacX, MiniLevel::kEvacY, MiniLevel::kEvacZ});
    return mini;
}

LevelBuilder fullLevel() {
    LevelBuilder level;
    // 32 x 32 tiles give scroll limits 0..64 half tiles.
    level.map(1, 32, 32);
    // Pavement tiles away from the streets (rows and columns 8-9, 12-13,
    // 22-23), the railway (rows 25-28) and the building (x 15-27, y 11-21).
    std::vector<Point> pavement;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool street =
                y == 8 || y == 9 || y == 22 || y == 23 || x == 8 || x == 9 || x == 12 || x == 13;
            const bool railway = y >= 25 && y <= 28;
            const bool building = x >= 15 && x <= 27 && y >= 11 && y <= 21;
            if (!street && !railway && !building) {
                pavement.push_back(at(x, y));
            }
        }
    }
    // Steps 37 spots at a time, wrapping, so consecutive n land apart; n = 2 takes pavement[74 %
    // size].
    auto spot = [&](size_t n) { return pavement[(n * 37) % pavement.size()]; };

    for (size_t slot = 0; slot < 4; ++slot) {
        // The four squad agents stand on tiles (2, 2) to (5, 2).
        level.squadAgent(slot, at(2 + static_cast<int>(slot), 2), 0);
    }
    constexpr uint8_t kTypes[] = {LevelBuilder::kCivilian, LevelBuilder::kCivilian,
                                  LevelBuilder::kCivilian, LevelBuilder::kPolice,
                                  LevelBuilder::kGuard,    LevelBuilder::kCriminal,
                                  LevelBuilder::kCivilian, LevelBuilder::kAgent};
    constexpr uint8_t kHeld[] = {LevelBuilder::kPistol, LevelBuilder::kShotgun, LevelBuilder::kUzi};
    // Every people record from 4 up is written with pedAt, so the table ends full.
    for (size_t record = 4; record < LevelBuilder::kPeopleCount; ++record) {
        LevelBuilder::Ped ped;
        // Types repeat every eight records, so records with record mod 8 equal to 7 are agents.
        ped.type = kTypes[record % std::size(kTypes)];
        ped.at = spot(record);
        ped.direction = static_cast<uint8_t>(record * 32);
        const uint16_t ref = level.pedAt(record, ped);
        // Records 4..7 get no weapon or script; from 8 on each holds a pistol, shotgun or Uzi by
        // record mod 3.
        if (record >= 8) {
            level.heldWeapon(kHeld[record % std::size(kHeld)], ref);
            const Point to = spot(record + 101);
            if (ped.type != LevelBuilder::kAgent) {
                // Agents get no script: the 248 peds from 8 to 255 include 31 agents, which leaves
                // 217 two-step scripts and 434 scenario entries.
                level.script(ref, {LevelBuilder::walk(ped.at.tx, ped.at.ty, 1),
                                   LevelBuilder::walk(to.tx, to.ty, 1)});
            }
        }
    }
    // Cars along the four lanes of the two east-west streets.
    constexpr int kLaneRows[] = {8, 9, 22, 23};
    for (size_t i = 0; i < LevelBuilder::kCarCount; ++i) {
        LevelBuilder::Car car;
        car.type = i % 8 == 7 ? LevelBuilder::kPoliceCar : LevelBuilder::kRegularCar;
        // Sixteen cars per lane, on columns 0, 2, ..., 30; every eighth car is a police car.
        car.at = at(static_cast<int>(i % 16) * 2, kLaneRows[i / 16], 1);
        // Rows 8 and 22 face 192, and rows 9 and 23 face 64.
        car.direction = kLaneRows[i / 16] % 2 == 0 ? 192 : 64;
        const uint16_t ref = level.car(car);
        if (i < 16) {
            // The sixteen cars on row 8 are driven by peds 200..215, which moves those peds to the
            // cars.
            level.driver(ref, LevelBuilder::pedRef(200 + i));
        }
    }
    constexpr uint8_t kStaticTypes[] = {1, 25, 26, 31, 5, 10};
    for (size_t i = 0; i < LevelBuilder::kStaticCount; ++i) {
        LevelBuilder::Static object;
        object.type = kStaticTypes[i % std::size(kStaticTypes)];
        // Every third spot, offset by one; the animations cycle through 100..149 in the first and
        // third slots.
        object.at = spot(i * 3 + 1);
        object.anims = {static_cast<uint16_t>(100 + i % 50), 0,
                        static_cast<uint16_t>(100 + i % 50)};
        level.staticObject(object);
    }
    // Starts at 248 because the held weapons of peds 8..255 took weapon records 0..247, so these
    // 264 fill the table to exactly 512.
    for (size_t i = LevelBuilder::kPeopleCount - 8; i < LevelBuilder::kWeaponCount; ++i) {
        LevelBuilder::Weapon weapon;
        weapon.subType = static_cast<uint8_t>(2 + i % 12);
        weapon.at = spot(i * 5 + 3);
        level.weapon(weapon);
    }
    level.objective({LevelBuilder::kEliminateAgents});
    // Enemy squads: squad 1 walks, waits for the player and engages; squad 2
    // hunts; squad 3's disabled root leads to a wait; the others share the
    // any-squad hold.
    level.squadSettings({4, 1, 1, 1, 0, 0, 0x02, 0});
    // Squad 1 uses tactic records 10..12, and engage(0) passes squad 0 as its parameter.
    level.tacticChain(
        10, 1,
        {LevelBuilder::moveToTile(6, 6, 1), LevelBuilder::wait(50), LevelBuilder::engage(0)});
    level.tacticChain(20, 2, {LevelBuilder::hunt()});
    level.tacticChain(30, LevelBuilder::kAnySquad, {LevelBuilder::hold()});
    // Squad 3 uses records 40 and 41, and its root hold carries the disabled flag 0x40.
    level.tacticChain(40, 3,
                      {LevelBuilder::disabled(LevelBuilder::hold()), LevelBuilder::wait(50)});
    return level;
}

} // namespace cx_test
