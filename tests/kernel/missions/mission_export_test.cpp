// Writing a mission back as a level file: load, export, load gives the same
// mission; a failed or refused export leaves the old file as it was.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kernel/missions/level_data.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_export.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/objective_desc.h"
#include "kernel/missions/ped_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/door.h"
#include "kernel/world/static.h"
#include "kernel/world/train.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "support/level_builder.h"
#include "support/level_fixtures.h"
#include "support/log_capture.h"
#include "support/scene.h"
#include "support/static_record_writer.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace LD = cx_knl::LevelData;
using Bytes = std::vector<uint8_t>;
using cx_knl::Mission;
using cx_knl::MissionManager;
using cx_knl::TilePoint;

// Formats a point as tile x, y, then z, a plus sign, and the three offsets. For example, tile
// (5,2,1) with offsets (128,128,0) gives "(5,2,1+128,128,0)".
std::string point(const TilePoint &p) {
    return fmt::format("({},{},{}+{},{},{})", p.tx, p.ty, p.tz, p.ox, p.oy, p.oz);
}

// What a player and the scripts see of a mission, one line per object.
std::string describe(const Mission &m) {
    // The snapshot lists peds, then vehicles, statics, ground weapons and objectives, each in the
    // mission's own order. Two missions with the same objects in a different order therefore
    // describe differently.
    std::string out;
    for (const cx_knl::PedInstance *p : m.peds()) {
        // A ped outside any vehicle prints car -1. So boarding or leaving a vehicle changes the
        // line even when the vehicle's id is 0.
        out += fmt::format("ped {} type {} at {} dir {} health {} state {} car {} weapons", p->id(),
                           static_cast<int>(p->type()), point(p->position()), p->direction(),
                           p->health(), p->levelState(),
                           p->inVehicle() ? static_cast<int>(p->inVehicle()->id()) : -1);
        // The three IPA stims are always printed in the same order: adrenaline, intelligence,
        // perception. Each gives its amount, target and effect.
        for (const cx_knl::IPAStim *ipa : {&p->adrenaline(), &p->intelligence(), &p->perception()}) {
            out += fmt::format(" ipa {}/{}/{}", ipa->amount(), ipa->target(), ipa->effect());
        }
        for (const cx_knl::WeaponInstance *w : p->weapons()) {
            out += fmt::format(" {}/{}", static_cast<int>(w->getWeaponType()), w->ammoRemaining());
        }
        out += " script";
        for (const cx_knl::ScriptStep &s : p->scriptedRecords()) {
            out += fmt::format(" {}:{}:{}:{}", s.type, point(s.point), s.objectIndex, s.parameter);
        }
        out += "\n";
    }
    for (const cx_knl::Vehicle *v : m.vehicles()) {
        out += fmt::format("car {} type {} at {} dir {} health {} driver {}\n", v->id(),
                           v->getType(), point(v->position()), v->direction(), v->health(),
                           v->getDriver() ? static_cast<int>(v->getDriver()->id()) : -1);
    }
    for (const auto &s : m.statics()) {
        out += fmt::format("static {} type {} at {} orientation {}\n", s->id(), s->subtype(),
                           point(s->position()), s->orientation());
    }
    for (const cx_knl::WeaponInstance *w : m.weaponsOnGround()) {
        out += fmt::format("ground {} at {} ammo {}\n", static_cast<int>(w->getWeaponType()),
                           point(w->position()), w->ammoRemaining());
    }
    for (const cx_knl::ObjectiveDesc *o : m.objectives()) {
        // Objectives are compared only by their dynamic type's name. Two objectives of the same
        // class with different targets describe alike.
        out += fmt::format("objective {}\n", typeid(*o).name());
    }
    return out;
}

// Copies the bytes from the record's first byte onward, and std::copy does no bounds check. The
// input must be no longer than the record's byte array. Bytes past the input keep whatever a
// default LevelDataAll holds.
LD::LevelDataAll asRecord(const Bytes &bytes) {
    LD::LevelDataAll level;
    std::copy(bytes.begin(), bytes.end(), level.bytes.begin());
    return level;
}

// Compares bytes [offset, offset + size) of both records. The caller keeps that range inside the
// array.
bool sameBytes(const LD::LevelDataAll &a, const LD::LevelDataAll &b, size_t offset, size_t size) {
    return std::equal(a.bytes.begin() + offset, a.bytes.begin() + offset + size,
                      b.bytes.begin() + offset);
}

// The levels the round trips run on: the mini level on its drawn map, and
// the full level and the synthetic data set's missions on its town.
enum class Fixture { kMini, kFull, kMission1, kMission20 };

// A scene of the synthetic data set or of the mini level's drawn map.
std::unique_ptr<cx_test::Scene> sceneFor(Fixture fixture) {
    // Every fixture except the mini level shares the synthetic data set's scene. The mini level
    // gets a scene built on its own drawn map.
    return fixture != Fixture::kMini ? cx_test::Scene::forLevels(cx_test::sharedSyntheticDataSet())
                                     : cx_test::Scene::forLevels(cx_test::miniLevel().map, 2);
}
// Overload for the older tests: true means the full level, false the mini level.
std::unique_ptr<cx_test::Scene> sceneFor(bool full) {
    return sceneFor(full ? Fixture::kFull : Fixture::kMini);
}

Bytes levelBytes(Fixture fixture) {
    switch (fixture) {
    case Fixture::kFull:
        return cx_test::fullLevel().bytes();
    case Fixture::kMission1:
        return cx_test::syntheticMission1().bytes();
    case Fixture::kMission20:
        return cx_test::syntheticMission20().bytes();
    // Reached by kMini and by any value not listed above.
    default:
        return cx_test::miniLevel().level.bytes();
    }
}
Bytes levelBytes(bool full) {
    return levelBytes(full ? Fixture::kFull : Fixture::kMini);
}

// Exports `mission` quietly; the result and what was logged.
bool exportQuietly(MissionManager &manager, Mission *mission, const std::string &path,
                   std::string *logged = nullptr) {
    // Both the log capture and stdout capture are open only while the export runs.
    // GetCapturedStdout is called even when nobody asked for the text, which ends the capture
    // before the next test starts one. The caller sees the log text first, then stdout.
    cx_test::LogCapture log;
    testing::internal::CaptureStdout();
    const bool ok = manager.exportMissionToBinary(mission, 1, path);
    const std::string out = testing::internal::GetCapturedStdout();
    if (logged != nullptr) {
        *logged = log.text() + out;
    }
    return ok;
}

// Load, export, load: the same objects, scripts, objectives, weapons and
// IPA levels; every section comes back byte for byte, since nobody changed
// any; exporting the reloaded mission writes the same file again.
TEST(MissionExport, RoundTripGivesTheSameMission) {
    // Each fixture runs the whole round trip under its own trace name, so a failure names the
    // level.
    const struct {
        const char *name;
        Fixture fixture;
    } fixtures[] = {{"mini level", Fixture::kMini},
                    {"full level", Fixture::kFull},
                    {"synthetic mission 1", Fixture::kMission1},
                    {"synthetic mission 20", Fixture::kMission20}};
    for (const auto &f : fixtures) {
        SCOPED_TRACE(f.name);
        // A fresh temporary folder per fixture keeps one level's files from being read as
        // another's.
        cx_test::TempDir dir("export");
        const fs::path first = dir / "first.dat";
        const fs::path second = dir / "second.dat";
        auto original = std::make_unique<LD::LevelDataAll>(asRecord(levelBytes(f.fixture)));
        std::string before;
        size_t squad = 0;
        {
            // The first scene and its mission are destroyed at the end of this block. The reload
            // below therefore starts from a new scene and only the file carries data across.
            auto scene = sceneFor(f.fixture);
            Mission *mission = scene->createLevel(*original);
            ASSERT_NE(mission, nullptr);
            before = describe(*mission);
            squad = mission->getSquad()->size();
            ASSERT_TRUE(exportQuietly(scene->missionManager(), mission, first.string()));
        }
        auto scene = sceneFor(f.fixture);
        auto reread = std::make_unique<LD::LevelDataAll>();
        ASSERT_TRUE(scene->missionManager().load_level_data(1, *reread, first.string(), false));
        // Each entry is a name, a start offset and a byte count. The tile index runs up to the
        // people section, and the squad settings run to the end of the record.
        for (const auto &[name, offset, size] :
             {std::tuple{"tile index", LD::kTileIndexOffset, LD::kPeopleSection.offset -
                                                                 LD::kTileIndexOffset},
              std::tuple{"people", LD::kPeopleSection.offset, LD::kPeopleSection.size()},
              std::tuple{"cars", LD::kCarsSection.offset, LD::kCarsSection.size()},
              std::tuple{"statics", LD::kStaticsSection.offset, LD::kStaticsSection.size()},
              std::tuple{"weapons", LD::kWeaponsSection.offset, LD::kWeaponsSection.size()},
              std::tuple{"scripts", LD::kScenariosOffset, LD::kScenarioTableSize},
              std::tuple{"map reference and objectives", LD::kMapInfosOffset,
                         LD::kSquadInfosOffset - LD::kMapInfosOffset},
              std::tuple{"squad settings and tactics", LD::kSquadInfosOffset,
                         LD::kRecordSize - LD::kSquadInfosOffset}}) {
            // The loop walks the section from its last byte down. So first ends as the lowest
            // differing offset: differences at 100 and 105 are visited as 105, then 100, leaving
            // first at 100. This size_t hides the path named first only inside the loop body.
            size_t differing = 0;
            size_t first = 0;
            // `i-- > offset` tests before it decrements, so i runs from offset + size - 1 down to
            // offset. A size of 0 runs no iteration.
            for (size_t i = offset + size; i-- > offset;) {
                if (original->bytes[i] != reread->bytes[i]) {
                    ++differing;
                    first = i;
                }
            }
            EXPECT_EQ(differing, 0u) << name << ", the first at byte " << first;
        }
        // The mission built from the written file must describe exactly as the loaded one did, and
        // keep the same squad size.
        Mission *mission = scene->createLevel(*reread);
        ASSERT_NE(mission, nullptr);
        EXPECT_EQ(describe(*mission), before);
        EXPECT_EQ(mission->getSquad()->size(), squad);
        // A second export of the reloaded mission must reproduce the first file byte for byte.
        // This holds only if exporting is deterministic and the reload lost nothing the export
        // writes.
        ASSERT_TRUE(exportQuietly(scene->missionManager(), mission, second.string()));
        EXPECT_EQ(cx_test::readFile(second), cx_test::readFile(first));
    }
}

// A level with fewer squad records than agents on the roster: the export
// writes none for the empty slots, so the level comes back with as many
// agents as before rather than extra ones at the map's corner.
TEST(MissionExport, EmptySquadSlotsStayEmpty) {
    cx_test::TempDir dir("export-squad");
    const fs::path path = dir / "two.dat";
    cx_test::LevelBuilder level = cx_test::syntheticMission1();
    // Zeroes every byte of people records 2 and 3. Only records 0 and 1 remain as squad members,
    // while the roster still has four agents.
    for (size_t slot = 2; slot < 4; ++slot) {
        for (size_t at = 0; at < cx_test::LevelBuilder::kPeopleSize; ++at) {
            level.set8(cx_test::LevelBuilder::kPeopleOffset +
                           slot * cx_test::LevelBuilder::kPeopleSize + at,
                       0);
        }
    }
    auto original = std::make_unique<LD::LevelDataAll>(asRecord(level.bytes()));
    {
        auto scene = sceneFor(Fixture::kMission1); // four agents on the roster
        Mission *mission = scene->createLevel(*original);
        ASSERT_NE(mission, nullptr);
        ASSERT_EQ(mission->getSquad()->size(), 2u);
        ASSERT_TRUE(exportQuietly(scene->missionManager(), mission, path.string()));
    }
    auto scene = sceneFor(Fixture::kMission1);
    auto reread = std::make_unique<LD::LevelDataAll>();
    ASSERT_TRUE(scene->missionManager().load_level_data(1, *reread, path.string(), false));
    // The four people records, including the two zeroed ones, must come back exactly. This shows
    // the export wrote nothing into the empty slots.
    EXPECT_TRUE(sameBytes(*original, *reread, LD::kPeopleSection.offset,
                          4 * LD::kPeopleSection.recordSize));
    Mission *mission = scene->createLevel(*reread);
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->getSquad()->size(), 2u);
}

// Changes to a loaded mission reach the file: the section that no longer
// matches is rewritten, and the mission loaded from it shows the change.
TEST(MissionExport, EditedMissionsLoadBackAsEdited) {
    // The mission is destroyed before the reload. So each edit returns a checker that holds by
    // value whatever it needs from the edited mission.
    struct Case {
        const char *what;
        // Changes the mission; returns what to check after the reload.
        std::function<std::function<void(const Mission &, const LD::LevelDataAll &)>(Mission &)>
            edit;
    };
    const Case cases[] = {
        {"a ground weapon moved to another tile",
         [](Mission &m) {
             // at(0) throws std::out_of_range if the level has no ground weapon, which fails the
             // case rather than touching a bad pointer.
             cx_knl::WeaponInstance *w = m.weaponsOnGround().at(0);
             const TilePoint to(5, 2, 1, 128, 128, 0);
             w->setPosition(to);
             const int type = static_cast<int>(w->getWeaponType());
             // The checker captures the new position and the weapon's type. The reloaded weapon is
             // matched against these, not against the old object.
             return std::function([to, type](const Mission &back, const LD::LevelDataAll &level) {
                 ASSERT_EQ(back.weaponsOnGround().size(), 1u);
                 EXPECT_EQ(back.weaponsOnGround()[0]->position(), to);
                 EXPECT_EQ(static_cast<int>(back.weaponsOnGround()[0]->getWeaponType()), type);
                 // The tile index was rebuilt for the weapon's new column.
                 const auto first = LD::kWeaponsSection.index(level.tileIndex(5, 2));
                 // The reference at tile (5,2) must fall in the weapons section. The moved weapon
                 // has to head that column's chain, not just sit in it.
                 ASSERT_TRUE(first.has_value());
                 EXPECT_EQ(level.weapon(*first).position().tx, 5);
             });
         }},
        {"a new enemy agent of squad 3",
         [](Mission &m) {
             // A hand-built people record gives the new agent a kind, agent type bits, a state and
             // the tile (4,6).
             LD::People record;
             record.kind = LD::kKindPed;
             record.typeBits = LD::People::kTypeAgent;
             record.state = 4;
             record.setPosition(TilePoint(4, 6, 1, 128, 128, 0));
             cx_knl::PedManager peds;
             cx_knl::PedInstance *agent = peds.loadInstance(
                 record, 200, m.getMap(), cx_knl::PedInstance::kPlayerGroupId, false);
             // The agent is loaded in the player group, then moved to faction 3. It is pushed
             // straight into the mission's list with no id handed out by the mission.
             agent->setFaction(3);
             m.peds().push_back(agent);
             return std::function([](const Mission &back, const LD::LevelDataAll &level) {
                 const cx_knl::PedInstance *found = nullptr;
                 for (const cx_knl::PedInstance *p : back.peds()) {
                     // The last ped standing on tile (4,6) wins, so any other ped listed later on
                     // that tile would be checked instead.
                     found = p->tileX() == 4 && p->tileY() == 6 ? p : found;
                 }
                 ASSERT_NE(found, nullptr);
                 // The export must renumber the agent into 24 to 31. This is the same range the
                 // guard in AFailedWriteLeavesTheLiveMissionAlone must land in after its move to
                 // faction 3.
                 EXPECT_GE(found->id(), 24);
                 EXPECT_LE(found->id(), 31);
                 EXPECT_EQ(found->type(), cx_knl::PedInstance::kPedTypeAgent);
                 // The written header must count at least four squads once an agent of faction 3
                 // exists.
                 EXPECT_GE(level.squadInfos().squads, 4);
             });
         }},
        {"a script step walking elsewhere",
         [](Mission &m) {
             cx_knl::PedInstance *walker = nullptr;
             for (cx_knl::PedInstance *p : m.peds()) {
                 // The walker is the last ped in the list that has any script step.
                 walker = p->scriptedRecords().empty() ? walker : p;
             }
             const TilePoint to(2, 6, 1, 128, 128, 0);
             // Only the last step's point moves; the step count stays the same, which the checker
             // relies on.
             walker->scriptedRecords().back().point = to;
             const int id = walker->id();
             return std::function([to, id](const Mission &back, const LD::LevelDataAll &) {
                 for (const cx_knl::PedInstance *p : back.peds()) {
                     if (p->id() == id) {
                         ASSERT_EQ(p->scriptedRecords().size(), 2u);
                         EXPECT_EQ(p->scriptedRecords().back().point, to);
                         return;
                     }
                 }
                 ADD_FAILURE() << "the walker is gone";
             });
         }},
        {"the evacuation dropped",
         [](Mission &m) {
             // The dropped objective is deleted before its pointer leaves the list, so the list
             // never holds a dangling pointer.
             delete m.objectives().back();
             m.objectives().pop_back();
             return std::function([](const Mission &back, const LD::LevelDataAll &level) {
                 EXPECT_EQ(back.objectives().size(), 1u);
                 // Of the two objectives, the second slot of the written record must read type 0
                 // once the last one is dropped.
                 EXPECT_EQ(level.objective(1).type, 0);
             });
         }},
    };
    // All cases write the same path; each export replaces the previous case's file.
    cx_test::TempDir dir("export-edits");
    const fs::path path = dir / "edited.dat";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::function<void(const Mission &, const LD::LevelDataAll &)> check;
        {
            // Each case edits a freshly loaded, unedited mini level in its own scene.
            auto scene = sceneFor(false);
            LD::LevelDataAll level = asRecord(levelBytes(false));
            Mission *mission = scene->createLevel(level);
            ASSERT_NE(mission, nullptr);
            // The checker is taken before the export so it can run after the scene is gone.
            check = c.edit(*mission);
            ASSERT_TRUE(exportQuietly(scene->missionManager(), mission, path.string()));
        }
        auto scene = sceneFor(false);
        auto reread = std::make_unique<LD::LevelDataAll>();
        ASSERT_TRUE(scene->missionManager().load_level_data(1, *reread, path.string(), false));
        Mission *mission = scene->createLevel(*reread);
        ASSERT_NE(mission, nullptr);
        check(*mission, *reread);
    }
}

// A whole train spawned on the full level comes back as one train: the
// same cars in the same order at the same places.
TEST(MissionExport, SpawnedTrainLoadsBackAsOneTrain) {
    // Lists each train head that has at least one car behind it. Each line holds the head's
    // position and each following car's type, position and base animation. A head must pass both
    // the dynamic_cast and the type check.
    const auto chain = [](const Mission &m) {
        std::vector<std::string> out;
        for (const cx_knl::Vehicle *v : m.vehicles()) {
            const auto *head = dynamic_cast<const cx_knl::TrainHead *>(v);
            if (head == nullptr || v->getType() != cx_knl::Vehicle::kVehicleTypeTrainHead ||
                head->nextCar() == nullptr) {
                continue;
            }
            std::string line = point(v->position());
            // Follows the nextCar links from the head until a car has none.
            for (const cx_knl::TrainBody *car = head->nextCar(); car != nullptr;
                 car = car->nextCar()) {
                line += fmt::format(" {}@{}/{}", car->getType(), point(car->position()),
                                    car->baseAnimation());
            }
            out.push_back(line);
        }
        return out;
    };
    cx_test::TempDir dir("export-train");
    const fs::path path = dir / "train.dat";
    std::vector<std::string> before;
    {
        auto scene = sceneFor(true);
        LD::LevelDataAll level = asRecord(levelBytes(true));
        Mission *mission = scene->createLevel(level);
        ASSERT_NE(mission, nullptr);
        // Six free vehicle ids: the last cars, which nobody drives, go.
        for (int i = 0; i < 6; ++i) {
            // Each removal must succeed. The vehicles taken are the last six in the list.
            ASSERT_TRUE(mission->removeVehicle(mission->vehicles().back()));
        }
        // The spawn must return a vehicle. The chain check then requires exactly one head with
        // cars behind it across the whole mission.
        ASSERT_NE(mission->spawnVehicle(254, TilePoint(10, 26, 1, 0, 128, 0), 64, 0), nullptr);
        before = chain(*mission);
        ASSERT_EQ(before.size(), 1u);
        ASSERT_TRUE(exportQuietly(scene->missionManager(), mission, path.string()));
    }
    auto scene = sceneFor(true);
    auto reread = std::make_unique<LD::LevelDataAll>();
    ASSERT_TRUE(scene->missionManager().load_level_data(1, *reread, path.string(), false));
    Mission *mission = scene->createLevel(*reread);
    ASSERT_NE(mission, nullptr);
    // Exactly 64 vehicles must come back, so reloading the train neither adds nor drops vehicles.
    EXPECT_EQ(mission->vehicles().size(), 64u);
    EXPECT_EQ(chain(*mission), before);
}

// A door or window keeps the orientation it has, whatever its open state:
// bit 6 of the record's byte 26 is read as the orientation.
TEST(MissionExport, DoorsAndWindowsKeepTheirOrientation) {
    struct Case {
        const char *what;
        uint8_t subtype;
        bool eastWest;
        bool open;
        // Spawned cases go through spawnStatic; the others are built from a written static record,
        // as a loaded level would be.
        bool spawned = false; // by the editing operations, else from a record
    };
    const Case cases[] = {
        {"east-west door, closed", 12, true, false},
        {"north-south door, opened", 12, false, true},
        {"east-west door, opened", 13, true, true},
        {"north-south window", 19, false, false},
        {"east-west window", 19, true, false},
        {"spawned east-west door", 12, true, false, true},
        {"spawned north-south door, opened", 12, false, true, true},
        {"spawned east-west open window", 18, true, false, true},
    };
    cx_test::TempDir dir("export-doors");
    const fs::path path = dir / "doors.dat";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TilePoint where(3, 4, 1, 128, 128, 0);
        uint16_t animation = 0;
        {
            auto scene = sceneFor(false);
            LD::LevelDataAll level = asRecord(levelBytes(false));
            Mission *mission = scene->createLevel(level);
            ASSERT_NE(mission, nullptr);
            cx_knl::Static *object = nullptr;
            if (c.spawned) {
                // Direction 0x40 sets bit 6, the orientation bit. The reloaded static must report
                // east-west for it and north-south for 0.
                object = mission->spawnStatic(c.subtype, where, 200, c.eastWest ? 0x40 : 0);
            } else {
                cx_test::StaticRecord record;
                record.subtype = c.subtype;
                record.pos = where;
                record.direction = c.eastWest ? 0x40 : 0;
                record.firstAnim = 200;
                record.currentAnim = 200;
                // The new static's id is the number of statics already present, so it follows the
                // level's own ones.
                object = mission->addStatic(cx_knl::Static::loadInstance(
                    cx_test::writeStaticRecord(record),
                    static_cast<uint16_t>(mission->statics().size()), mission->getMap()));
            }
            ASSERT_NE(object, nullptr);
            // Only statics that really are doors get opened. Windows and any non-door subtype skip
            // this even when open is set.
            if (auto *door = dynamic_cast<cx_knl::Door *>(object); door && c.open) {
                door->setStateTo(cx_knl::Static::kStateDoorsOpen);
            }
            // The animation base is read after any opening, so the reloaded static must keep the
            // state-adjusted base.
            animation = object->animBase();
            ASSERT_TRUE(exportQuietly(scene->missionManager(), mission, path.string()));
        }
        auto scene = sceneFor(false);
        auto reread = std::make_unique<LD::LevelDataAll>();
        ASSERT_TRUE(scene->missionManager().load_level_data(1, *reread, path.string(), false));
        Mission *mission = scene->createLevel(*reread);
        ASSERT_NE(mission, nullptr);
        ASSERT_FALSE(mission->statics().empty());
        // The reload must put the added static last in the statics list.
        const cx_knl::Static &back = *mission->statics().back();
        EXPECT_EQ(back.subtype(), c.subtype);
        EXPECT_EQ(back.position(), where);
        EXPECT_EQ(back.orientation(), c.eastWest ? cx_knl::Static::kStaticOrientationEW
                                                 : cx_knl::Static::kStaticOrientationNS);
        EXPECT_EQ(back.animBase(), animation);
    }
}

// Exports that cannot be written whole return false and leave the file that
// was there byte for byte.
class MissionExportFaults : public ::testing::Test {
  protected:
    // Each fault test starts from a loaded mini-level mission. game01.dat in its own folder holds
    // a known byte pattern that a refused or failed export must leave untouched.
    void SetUp() override {
        scene_ = sceneFor(false);
        level_ = asRecord(levelBytes(false));
        mission_ = scene_->createLevel(level_);
        ASSERT_NE(mission_, nullptr);
        cx_test::writeBytes(target_, old_);
    }
    // Besides the old bytes, the folder may hold only the target. A temporary file left by a
    // failed export fails the check with "left behind".
    void expectOldFileWhole() const {
        EXPECT_EQ(cx_test::readFile(target_), old_);
        for (const auto &entry : fs::directory_iterator(dir_.path())) {
            EXPECT_EQ(entry.path(), target_) << "left behind";
        }
    }

    // Members are initialized in declaration order. dir_ must come before target_, which is built
    // from it.
    cx_test::TempDir dir_{"export-faults"};
    fs::path target_ = dir_ / "game01.dat";
    Bytes old_ = Bytes(3000, 0xA5);
    std::unique_ptr<cx_test::Scene> scene_;
    LD::LevelDataAll level_;
    Mission *mission_ = nullptr;
};

// The data set folder is pointed at a second folder holding its own game01.dat. An empty path must
// be refused rather than resolved to that file, both by the mission export and by save_level_data.
TEST_F(MissionExportFaults, EmptyPathIsRefusedInsteadOfTheDataSetsLevel) {
    cx_test::TempDir dataSet("export-dataset");
    cx_test::ScopedDataSetFolder folder(dataSet.path());
    cx_test::writeBytes(dataSet / "game01.dat", old_);
    std::string logged;
    EXPECT_FALSE(exportQuietly(scene_->missionManager(), mission_, "", &logged));
    EXPECT_NE(logged.find("No file given"), std::string::npos) << logged;
    EXPECT_EQ(cx_test::readFile(dataSet / "game01.dat"), old_);
    // save_level_data's console output is captured only to keep it off the test log, then dropped.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(scene_->missionManager().save_level_data(1, level_, ""));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(cx_test::readFile(dataSet / "game01.dat"), old_);
}

TEST_F(MissionExportFaults, MissingFolderIsReportedAsUnopenable) {
    // The parent folder does not exist. The export must fail at opening and must not create that
    // folder.
    const fs::path path = dir_ / "no-such-folder" / "game01.dat";
    std::string logged;
    EXPECT_FALSE(exportQuietly(scene_->missionManager(), mission_, path.string(), &logged));
    EXPECT_NE(logged.find(fmt::format("Failed to open file {} for writing", path.string())),
              std::string::npos)
        << logged;
    EXPECT_FALSE(fs::exists(path.parent_path()));
    expectOldFileWhole();
}

// A write that fails part-way (here the file-size limit, as a full disk
// would) keeps the old file and leaves no temporary one.
TEST_F(MissionExportFaults, WriteFailingPartWayKeepsTheOldFile) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The POSIX file-size limit sends SIGXFSZ when exceeded, and that signal ends the process by
    // default. Ignoring it turns the oversized write into a failed write instead.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // A 256-byte soft limit lets opening and the first bytes succeed but stops the export
    // part-way.
    small.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string logged;
    const bool ok = exportQuietly(scene_->missionManager(), mission_, target_.string(), &logged);
    // The limit and signal handler are restored straight after the export. The expectations and
    // the second export that follow then run unrestricted.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    EXPECT_NE(logged.find("Failed to write file"), std::string::npos) << logged;
    expectOldFileWhole();
    // The same export succeeds without the limit.
    EXPECT_TRUE(exportQuietly(scene_->missionManager(), mission_, target_.string()));
    // Without the limit the export replaces the old pattern.
    EXPECT_NE(cx_test::readFile(target_), old_);
}

// The ids and level records an export hands out, and the squads that follow
// from the ids.
std::vector<int> liveNumbers(const Mission &m) {
    // The numbers are listed in a fixed order: each ped's id, squad number and carried weapons'
    // records, then vehicle ids, static ids and ground weapons' records. Any renumbering or
    // reordering changes the vector.
    std::vector<int> numbers;
    for (const cx_knl::PedInstance *p : m.peds()) {
        numbers.push_back(p->id());
        numbers.push_back(Mission::squadNumberOf(*p));
        for (const cx_knl::WeaponInstance *w : p->weapons()) {
            numbers.push_back(w->levelRecord());
        }
    }
    for (const cx_knl::Vehicle *v : m.vehicles()) {
        numbers.push_back(v->id());
    }
    for (const auto &object : m.statics()) {
        numbers.push_back(object->id());
    }
    for (const cx_knl::WeaponInstance *w : m.weaponsOnGround()) {
        numbers.push_back(w->levelRecord());
    }
    return numbers;
}

// An export that is not written leaves the live mission as it was: ids,
// squads and weapons' level records; one that is written renumbers it as
// the level it wrote will load.
TEST_F(MissionExportFaults, AFailedWriteLeavesTheLiveMissionAlone) {
    cx_knl::PedInstance *guard = nullptr;
    for (cx_knl::PedInstance *p : mission_->peds()) {
        // The last guard in the list is the one edited and checked afterwards.
        guard = p->type() == cx_knl::PedInstance::kPedTypeGuard ? p : guard;
    }
    ASSERT_NE(guard, nullptr);
    guard->setFaction(3); // its record moves to squad 3's block
    ASSERT_FALSE(mission_->vehicles().empty());
    // These edits give a vehicle, a new static and a ground weapon numbers that the written export
    // must replace, as the inequality after it shows.
    mission_->vehicles()[0]->setId(70);
    cx_knl::Static *object = mission_->spawnStatic(1, TilePoint(3, 3, 1, 128, 128, 0), 0, 0);
    ASSERT_NE(object, nullptr);
    object->setId(450);
    ASSERT_FALSE(mission_->weaponsOnGround().empty());
    mission_->weaponsOnGround()[0]->setLevelRecord(300);
    const std::vector<int> before = liveNumbers(*mission_);

    std::string logged;
    const fs::path unopenable = dir_ / "no-such-folder" / "game01.dat";
    // The export fails at opening. Comparing the numbers shows that nothing was renumbered in the
    // live mission on the way to that failure.
    EXPECT_FALSE(exportQuietly(scene_->missionManager(), mission_, unopenable.string(), &logged));
    EXPECT_EQ(liveNumbers(*mission_), before) << logged;

    ASSERT_TRUE(exportQuietly(scene_->missionManager(), mission_, target_.string()));
    EXPECT_NE(liveNumbers(*mission_), before);
    // After the written export, the guard's id lies in squad 3's block, 24 to 31.
    EXPECT_GE(guard->id(), 24);
    EXPECT_LE(guard->id(), 31);
}

// What a level record cannot hold is refused before anything is written.
TEST_F(MissionExportFaults, UnstorableMissionsAreRefusedWithTheirReason) {
    struct Case {
        const char *what;
        const char *message;
    };
    // A reference to the mission's own list, so the pushes below change the mission being
    // exported.
    std::vector<cx_knl::PedInstance *> &peds = mission_->peds();
    cx_knl::PedInstance *civilian = nullptr;
    for (cx_knl::PedInstance *p : peds) {
        // Picks the last ped that has script steps, whatever its type.
        civilian = p->scriptedRecords().empty() ? civilian : p;
    }
    ASSERT_NE(civilian, nullptr);
    {
        const TilePoint kept = civilian->scriptedRecords()[0].point;
        // A script point at tile x 128 must be refused with a message naming that point.
        civilian->scriptedRecords()[0].point.tx = 128;
        std::string logged;
        EXPECT_FALSE(exportQuietly(scene_->missionManager(), mission_, target_.string(), &logged));
        EXPECT_NE(logged.find("Cannot export mission: script point (128,"), std::string::npos)
            << logged;
        // The point is restored before the next block, so only one unstorable value is present at
        // a time.
        civilian->scriptedRecords()[0].point = kept;
        expectOldFileWhole();
    }
    {
        const size_t count = peds.size();
        // Repeats the last ped's pointer until there are 257 peds, one more than the limit named
        // in the message.
        while (peds.size() < 257) {
            peds.push_back(peds.back());
        }
        std::string logged;
        EXPECT_FALSE(exportQuietly(scene_->missionManager(), mission_, target_.string(), &logged));
        // The duplicated pointers are removed right after the export, before any expectation, so
        // the mission's list is whole again.
        peds.resize(count);
        EXPECT_NE(logged.find("Cannot export mission: pedestrian count 257 exceeds 256"),
                  std::string::npos)
            << logged;
        expectOldFileWhole();
    }
    // A null mission is refused and leaves the old file as it was.
    EXPECT_FALSE(scene_->missionManager().exportMissionToBinary(nullptr, 1, target_.string()));
    expectOldFileWhole();
}

// The tile index names the first object of each column and the links chain
// the rest, peds first.
TEST(LevelExportLinks, RebuildChainsEveryObjectOfAColumn) {
    // The unchanged level stays as a reference. Weapon 500 goes on the column of people record 8,
    // and weapon 501 at tile x 200, past the tile index. Only then are the links rebuilt.
    cx_test::MiniLevel mini = cx_test::miniLevel();
    LD::LevelDataAll level = asRecord(mini.level.bytes());
    LD::LevelDataAll rebuilt = level;
    // A weapon on the enemy's column, and an object past the index.
    LD::Weapons extra;
    extra.kind = LD::kKindWeapon;
    extra.state = 4;
    extra.subType = 2;
    extra.setPosition(level.people(8).position());
    rebuilt.setWeapon(500, extra);
    extra.setPosition(TilePoint(200, 3, 1));
    rebuilt.setWeapon(501, extra);
    cx_knl::LevelExport::rebuildSpatialMapLinks(rebuilt);

    const TilePoint enemy = level.people(8).position();
    const uint16_t head = rebuilt.tileIndex(enemy.tx, enemy.ty);
    // The column's head must be the new weapon 500, which also has no previous link.
    EXPECT_EQ(head, LD::kWeaponsSection.reference(500)) << "the last pushed is first";
    const LD::Weapons first = rebuilt.weapon(500);
    EXPECT_EQ(first.previous, 0);
    ASSERT_NE(first.next, 0);
    std::vector<uint16_t> chain{head};
    // Walks the next links and requires each entry's previous to name the entry before it. The
    // walk stops at 16 entries, so a looping chain still ends. Any reference outside the people or
    // weapons sections fails.
    for (uint16_t ref = first.next; ref != 0 && chain.size() < 16;) {
        chain.push_back(ref);
        if (auto k = LD::kPeopleSection.index(ref)) {
            const LD::People p = rebuilt.people(*k);
            EXPECT_EQ(p.previous, chain[chain.size() - 2]);
            ref = p.next;
        } else if (auto w = LD::kWeaponsSection.index(ref)) {
            const LD::Weapons x = rebuilt.weapon(*w);
            EXPECT_EQ(x.previous, chain[chain.size() - 2]);
            ref = x.next;
        } else {
            ADD_FAILURE() << "unexpected reference " << ref;
            break;
        }
    }
    // People record 8 must be reached somewhere along its column's chain.
    EXPECT_NE(std::find(chain.begin(), chain.end(), LD::kPeopleSection.reference(8)), chain.end());
    // The weapon placed past the index is left out of every chain, with neither link set.
    EXPECT_EQ(rebuilt.weapon(501).next, 0) << "past the index: left out";
    EXPECT_EQ(rebuilt.weapon(501).previous, 0);
}

} // namespace
