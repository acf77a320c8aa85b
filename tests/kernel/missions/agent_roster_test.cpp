// The company agent's and the roster's saved-game sections, in the current
// big-endian layout and in version 1.0's little-endian one, whole and
// damaged, and the roster's slot keeping.
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/agent.h"
#include "kernel/missions/agent_manager.h"
#include "kernel/missions/mod_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/world/weapon_instance.h"
#include "support/campaign_sections.h"
#include "support/rand_replay.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "support/weapon_table.h"

namespace agent_roster_test {

namespace {

using cx_knl::Agent;
using cx_knl::AgentManager;
using cx_knl::Mod;
using cx_knl::Squad;
using cx_knl::Weapon;
using cx_test::AgentRecord;
using cx_test::RosterRecord;
using cx_test::SaveLayout;
using cx_test::SectionFile;

constexpr int kFullLoad = 10; // every weapon of the test table holds 10

// Pairs each layout with a label that SCOPED_TRACE prints, so a failure names the layout it came
// from.
struct NamedLayout {
    const char *name;
    SaveLayout layout;
};
const NamedLayout kLayouts[] = {{"current", SaveLayout::current()},
                                {"version10", SaveLayout::version10()}};

// The same byte order with the current 13-byte names: what the game writes
// back after reading a section of that layout.
SaveLayout writtenBack(const SaveLayout &read) {
    // Version {1, 3} gives 13-byte names, because savedNameSize returns 15 only for 1.0. The byte
    // order is kept from the section that was read.
    return {{1, 3}, read.bigEndian};
}

// The saved form of a live agent, for comparing field by field.
AgentRecord recordOf(const Agent &agent) {
    // Builds a record the way the section stores it so that fields can be compared one by one.
    // Reserved keeps its default value.
    AgentRecord r;
    r.id = agent.getId();
    r.name = agent.getName();
    r.female = agent.isFemale();
    r.active = agent.isActive();
    // Walking mod types in enum order lists mods in body-part order, whatever order addMod
    // received them in.
    for (int type = 0; type < Mod::kNumModTypes; ++type) {
        if (const Mod *mod = agent.slot(static_cast<Mod::EModType>(type))) {
            r.mods.emplace_back(static_cast<uint32_t>(mod->type()),
                                static_cast<uint32_t>(mod->version()));
        }
    }
    // Weapons are listed in the order the agent holds them, each with its remaining ammo.
    for (const cx_knl::WeaponInstance *w : agent.weapons()) {
        r.weapons.emplace_back(static_cast<uint32_t>(w->getWeaponType()), w->ammoRemaining());
    }
    return r;
}

// Compares every field except reserved, which loading does not keep.
void expectSameAgent(const Agent &agent, const AgentRecord &want) {
    const AgentRecord got = recordOf(agent);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.female, want.female);
    EXPECT_EQ(got.active, want.active);
    EXPECT_EQ(got.mods, want.mods);
    EXPECT_EQ(got.weapons, want.weapons);
}

// A roster with the catalogues it reads through: a weapon table of types
// 1..8 in an engine data folder and the built-in mods. The agent id counter
// is put back afterwards.
class RosterTest : public ::testing::Test {
  protected:
    // The weapon table is written in the body, after every member has been built. The roster is
    // then wired to both catalogues so that loading can rebuild mods and weapons.
    RosterTest() {
        dir_.write("ref/weapons.dat", cx_test::weaponTableText({1, 2, 3, 4, 5, 6, 7, 8}));
        roster_.setWeaponManager(&weapons_);
        roster_.setModManager(&mods_);
    }
    // Loading and constructing agents move the shared counter. Restoring it keeps ids predictable
    // for the tests that follow.
    ~RosterTest() override { Agent::agentCnt = savedCounter_; }

    // EXPECT_TRUE rather than ASSERT_TRUE, so a failed load still lets the test check what was
    // read.
    void load(const std::vector<uint8_t> &bytes, SaveLayout layout) {
        SectionFile in(bytes, layout);
        EXPECT_TRUE(roster_.loadFromFile(in.file(), in.version()));
    }
    std::vector<uint8_t> save(SaveLayout layout) {
        SectionFile out(layout);
        EXPECT_TRUE(roster_.saveToFile(out.file()));
        return out.bytes();
    }

    // Members are built in declaration order, so the counter is captured before any other member
    // exists.
    const int savedCounter_ = Agent::agentCnt;
    cx_test::TempDir dir_{"roster"};
    // Declared after dir_ because it uses dir_'s path.
    cx_test::ScopedEngineDataFolder folder_{dir_.path()};
    cx_knl::WeaponManager weapons_;
    cx_knl::ModManager mods_;
    // Declared last so it is destroyed first, while the weapon and mod catalogues it points to
    // still exist.
    AgentManager roster_;
};

// --- The agent record ---------------------------------------------------------

TEST_F(RosterTest, AgentOwnFieldsReadBackInEitherLayout) {
    struct Case {
        const char *name;
        std::string expect13, expect15;
    };
    // Covers a name that fits, one longer than both name sizes (cut to 13 or 15 bytes), and an
    // empty name.
    const Case names[] = {
        {"HOLT", "HOLT", "HOLT"},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLM", "ABCDEFGHIJKLMNO"},
        {"", "", ""},
    };
    for (const NamedLayout &l : kLayouts) {
        for (const Case &c : names) {
            SCOPED_TRACE(std::string(l.name) + " '" + c.name + "'");
            // A non-zero reserved value shows that loading drops it rather than keeping it.
            AgentRecord rec{
                .id = 7, .name = c.name, .female = true, .active = false, .reserved = 0xDEADBEEF};
            const std::vector<uint8_t> bytes = cx_test::agentRecordBytes(rec, l.layout);
            const bool v10 = l.layout.version.minor == 0;
            // The record's own fields take 23 bytes with 13-byte names and 25 with 15-byte ones.
            // The 8 bytes after them hold the empty mod and weapon lists.
            ASSERT_EQ(bytes.size(), (v10 ? 25u : 23u) + 8u);

            Agent agent("OLD", false);
            agent.addMod(mods_.getMod(Mod::kModTypeEyes, Mod::kModVersion2));
            // The agent starts with a mod and a weapon so that the test can show loading removes
            // them.
            agent.addWeapon(
                cx_knl::WeaponInstance::createInstance(weapons_.getWeapon(Weapon::kWeaponTypeUzi))
                    .release());
            SectionFile in(bytes, l.layout);
            EXPECT_TRUE(agent.loadFromFile(in.file(), in.version()));
            // Agent::loadFromFile reads only the agent's own fields and leaves the following list
            // bytes unread.
            EXPECT_EQ(in.offset(), v10 ? 25 : 23) << "stops after the reserved field";
            // The expected name is the stored one, cut to the layout's name size.
            rec.name = v10 ? c.expect15 : c.expect13;
            rec.reserved = 0;
            expectSameAgent(agent,
                            rec); // mods and weapons stripped (the sanitizer sees the uzi go)
        }
    }
}

TEST(AgentNameSizeTest, OnlyVersionOneZeroKeptFifteenBytes) {
    EXPECT_EQ(Agent::savedNameSize({1, 0}), 15u);
    for (const cx_utl::FormatVersion v : {cx_utl::FormatVersion{0, 0}, {0, 9}, {1, 1}, {1, 3}}) {
        EXPECT_EQ(Agent::savedNameSize(v), 13u) << v.major << "." << v.minor;
    }
}

// Unlike loading, saving writes the whole record, lists included.
TEST_F(RosterTest, AgentSavesItsWholeRecordInTheFilesOrder) {
    Agent agent("ABCDEFGHIJKLMNOPQRST", true);
    agent.addMod(mods_.getMod(Mod::kModTypeBrain, Mod::kModVersion3));
    agent.addMod(mods_.getMod(Mod::kModTypeLegs, Mod::kModVersion2));
    auto pistol =
        cx_knl::WeaponInstance::createInstance(weapons_.getWeapon(Weapon::kWeaponTypePistol));
    auto laser =
        cx_knl::WeaponInstance::createInstance(weapons_.getWeapon(Weapon::kWeaponTypeLaser), 3);
    agent.addWeapon(pistol.release());
    agent.addWeapon(laser.release());

    // Saving always uses 13-byte names, so the 20-letter name is cut to 13.
    AgentRecord want{.id = agent.getId(), .name = "ABCDEFGHIJKLM", .female = true, .active = true};
    want.mods = {{0, 1}, {5, 2}}; // body-part order, whatever order they came in
    // createInstance without an ammo count gives the pistol a full load, while the laser is given
    // 3.
    want.weapons = {{1, kFullLoad}, {6, 3}};
    // Both byte orders are checked with the 13-byte names the game now writes.
    for (const SaveLayout layout : {SaveLayout::current(), writtenBack(SaveLayout::version10())}) {
        SCOPED_TRACE(layout.bigEndian ? "big-endian" : "little-endian");
        SectionFile out(layout);
        EXPECT_TRUE(agent.saveToFile(out.file()));
        EXPECT_EQ(out.bytes(), cx_test::agentRecordBytes(want, layout));
    }
    // Frees the weapon instances the agent took over through release().
    agent.destroyAllWeapons();
}

TEST_F(RosterTest, LoadedIdsMoveTheCounterOnWithoutOverflow) {
    struct Case {
        int counter, loaded, expectCounter, nextAgentId;
    };
    // A loaded id at or above the counter moves the counter to id+1: 40 gives 41 and 12 gives 13.
    // A lower id, such as 3 or -5, leaves it at 12. Ids near the top saturate at INT_MAX.
    const Case cases[] = {
        {12, 40, 41, 41},
        {12, 3, 12, 12},
        {12, 12, 13, 13},
        {12, -5, 12, 12},
        {12, INT_MAX - 1, INT_MAX, INT_MAX},
        // The largest id leaves the counter there; later agents share it
        // rather than wrap to negative ids.
        {12, INT_MAX, INT_MAX, INT_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.loaded);
        Agent agent("", false);
        // Set after the agent is built, so the agent's own construction does not move it.
        Agent::agentCnt = c.counter;
        SectionFile in(cx_test::agentRecordBytes({.id = c.loaded}, SaveLayout::current()),
                       SaveLayout::current());
        agent.loadFromFile(in.file(), in.version());
        EXPECT_EQ(agent.getId(), c.loaded);
        EXPECT_EQ(Agent::agentCnt, c.expectCounter);
        // A new agent takes the counter's current value. The check after it shows the counter
        // never fell behind, which would happen if it had wrapped.
        EXPECT_EQ(Agent("", false).getId(), c.nextAgentId);
        EXPECT_GE(Agent::agentCnt, c.nextAgentId);
    }
}

// --- The roster section ---------------------------------------------------------

// Twelve agents in slots 0..11 with mods and weapons, squad of four.
RosterRecord twelveAgents() {
    RosterRecord r;
    r.nextName = 8;
    for (int slot = 0; slot < 12; ++slot) {
        AgentRecord a{.id = 100 + slot,
                      .name = std::string("AGENT") + std::to_string(slot),
                      .female = slot % 3 == 0,
                      .active = slot != 4};
        if (slot % 2 == 0) {
            a.mods = {{0, 2}, {2, 1}, {5, 0}};
        }
        // The second weapon's ammo (slot % 5) stays under the capacity of 10, so it reads back
        // unchanged.
        a.weapons = {{1, kFullLoad}, {static_cast<uint32_t>(1 + slot % 8), slot % 5}};
        r.slots[static_cast<size_t>(slot)] = a;
    }
    // Seats name agents by id: 109 is slot 9, 100 is slot 0, 0 seats no one, and 104 is slot 4.
    r.squadIds = {109, 100, 0, 104};
    return r;
}

TEST_F(RosterTest, SectionReadsBackFieldForFieldAndWritesTheSameBytes) {
    const RosterRecord saved = twelveAgents();
    for (const NamedLayout &l : kLayouts) {
        SCOPED_TRACE(l.name);
        // Reset fills slots 0..7 first, so loading must overwrite those agents and also create
        // agents 8..11.
        roster_.reset(false);
        const std::vector<uint8_t> bytes = cx_test::rosterSectionBytes(saved, l.layout);
        SectionFile in(bytes, l.layout);
        EXPECT_TRUE(roster_.loadFromFile(in.file(), in.version()));
        // The read must consume every byte, or a following section would start at the wrong
        // offset.
        EXPECT_EQ(in.offset(), static_cast<int64_t>(bytes.size())) << "reads the section whole";

        EXPECT_EQ(roster_.nextNameIndex(), 8);
        for (size_t slot = 0; slot < AgentManager::MAX_AGENT; ++slot) {
            SCOPED_TRACE(slot);
            if (saved.slots[slot]) {
                ASSERT_NE(roster_.agent(slot), nullptr) << "restored, past the reset's eight too";
                expectSameAgent(*roster_.agent(slot), *saved.slots[slot]);
            } else {
                EXPECT_EQ(roster_.agent(slot), nullptr);
            }
        }
        EXPECT_EQ(roster_.squadMember(0), roster_.agent(9));
        EXPECT_EQ(roster_.squadMember(1), roster_.agent(0));
        EXPECT_EQ(roster_.squadMember(2), nullptr);
        EXPECT_EQ(roster_.squadMember(3), roster_.agent(4));
        EXPECT_FALSE(roster_.isSquadSlotActive(3));

        // Written back in the same byte order, with the names the game
        // writes now.
        const SaveLayout back = writtenBack(l.layout);
        EXPECT_EQ(save(back), cx_test::rosterSectionBytes(saved, back));
    }
}

// A reset roster is changed in several ways, saved, and then read by a second manager that has its
// own weapon catalogue.
TEST_F(RosterTest, AFreshRosterReadsWhatAResetRosterWrote) {
    roster_.reset(false);
    roster_.agent(2)->addMod(mods_.getMod(Mod::kModTypeHeart, Mod::kModVersion3));
    roster_.agent(3)->setActive(false);
    roster_.agent(1)->weapon(0)->setAmmoRemaining(4);
    roster_.setSquadMember(1, roster_.agent(6));
    const std::vector<uint8_t> bytes = save(SaveLayout::current());

    cx_knl::WeaponManager weapons;
    AgentManager other;
    other.setWeaponManager(&weapons);
    other.setModManager(&mods_);
    SectionFile in(bytes, SaveLayout::current());
    other.loadFromFile(in.file(), in.version());
    EXPECT_EQ(in.bytes().size(), bytes.size());
    for (size_t slot = 0; slot < AgentManager::MAX_AGENT; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_EQ(other.agent(slot) == nullptr, roster_.agent(slot) == nullptr);
        if (other.agent(slot) != nullptr) {
            expectSameAgent(*other.agent(slot), recordOf(*roster_.agent(slot)));
        }
    }
    for (size_t s = 0; s < Squad::kMaxSlot; ++s) {
        // Seat 1 was moved to agent 6, and every other seat s still holds agent s.
        EXPECT_EQ(other.getSquadSlotForAgent(other.agent(s == 1 ? 6 : s)), s);
    }
}

// The empty stored slot deletes reset agent 6 and clears seat 2, where it sat. Present slots keep
// their Agent objects but take the loaded fields and drop their reset weapons.
TEST_F(RosterTest, ASlotStoredEmptyDeletesTheResetAgentAndUnseatsIt) {
    roster_.reset(false);
    roster_.setSquadMember(2, roster_.agent(6));
    const Agent *seventh = roster_.agent(7);
    RosterRecord saved;
    for (size_t slot = 0; slot < 8; ++slot) {
        if (slot != 6) {
            saved.slots[slot] = AgentRecord{.id = static_cast<int32_t>(200 + slot), .name = "X"};
        }
    }
    // Ids 200 and 201 seat the agents in slots 0 and 1, and the zeros leave seats 2 and 3 empty.
    saved.squadIds = {200, 201, 0, 0};
    load(cx_test::rosterSectionBytes(saved, SaveLayout::current()), SaveLayout::current());
    EXPECT_EQ(roster_.agent(6), nullptr); // its pistol freed with it (the sanitizer checks)
    EXPECT_EQ(roster_.squadMember(2), nullptr);
    EXPECT_EQ(roster_.agent(7), seventh) << "a slot stored as present reuses its agent";
    EXPECT_EQ(roster_.agent(7)->getId(), 207);
    EXPECT_EQ(roster_.agent(7)->numWeapons(), 0u) << "the reset pistol went with the reload";
}

TEST_F(RosterTest, ModAndWeaponPairsAreMappedSkippedAndClamped) {
    AgentRecord a{.id = 5, .name = "PAIRS"};
    // Mod pairs: type 7 and type 0xFFFFFFFF are skipped. Unknown versions 5 and 0xFFFFFFFF read as
    // the first version. The rest are listed in type order.
    a.mods = {{7, 0}, {2, 5}, {1, 2}, {0, 1}, {4, 0xFFFFFFFF}, {0xFFFFFFFF, 1}};
    // Weapon pairs: types 0, 17 and 0xFFFFFFFF are skipped. Ammo -1 becomes 10, 25 is clamped to
    // 10, and -7 and INT_MIN become 0.
    a.weapons = {{0, 3}, {17, 3},      {1, -1},         {2, 25},       {3, -7},
                 {4, 4}, {5, INT_MIN}, {0xFFFFFFFF, 1}, {6, kFullLoad}};
    RosterRecord r;
    r.slots[0] = a;
    load(cx_test::rosterSectionBytes(r, SaveLayout::current()), SaveLayout::current());
    const Agent *agent = roster_.agent(0);
    ASSERT_NE(agent, nullptr);
    const AgentRecord got = recordOf(*agent);
    // (2, 5): the chest mod, an unknown version read as the first.
    EXPECT_EQ(got.mods,
              (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 2}, {2, 0}, {4, 0}}));
    // -1 is a full load; the rest stays within 0..the capacity.
    EXPECT_EQ(got.weapons,
              (std::vector<std::pair<uint32_t, int32_t>>{
                  {1, kFullLoad}, {2, kFullLoad}, {3, 0}, {4, 4}, {5, 0}, {6, kFullLoad}}));
}

TEST_F(RosterTest, WeaponsTheCatalogueCannotBuildAreSkipped) {
    // No weapon table: the catalogue has no weapon of any type.
    cx_test::TempDir empty{"no_weapons"};
    cx_test::ScopedEngineDataFolder folder{empty.path()};
    cx_knl::WeaponManager none;
    roster_.setWeaponManager(&none);
    AgentRecord a{.id = 5, .name = "BARE"};
    a.weapons = {{1, -1}, {4, 3}};
    RosterRecord r;
    r.slots[0] = a;
    r.squadIds = {5, 0, 0, 0};
    // Output printed while the catalogue has no weapons is captured and thrown away.
    testing::internal::CaptureStdout();
    roster_.reset(false);
    load(cx_test::rosterSectionBytes(r, SaveLayout::current()), SaveLayout::current());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(roster_.agent(0), nullptr);
    EXPECT_EQ(roster_.agent(0)->numWeapons(), 0u);
    // The agent is still loaded and seated even though none of its weapons could be built.
    EXPECT_EQ(roster_.squadMember(0), roster_.agent(0));
}

// Counts of 0xFFFFFFFF, more pairs than an agent holds, and files cut short.
TEST_F(RosterTest, DamagedCountsEndAtTheFileEndWithItemsCapped) {
    struct Case {
        const char *what;
        size_t mods, weapons;
        std::optional<uint32_t> modCount, weaponCount;
        size_t expectMods, expectWeapons;
    };
    // One agent holds at most 6 mods and 8 weapons, so reading past the end of the file still
    // yields capped lists rather than an endless read.
    const Case cases[] = {
        {"huge mod count, file ends in the pairs", 40, 0, 0xFFFFFFFF, std::nullopt, 6, 0},
        {"huge weapon count, file ends in the pairs", 0, 40, std::nullopt, 0xFFFFFFFF, 0, 8},
        {"huge weapon count, nothing after", 0, 0, std::nullopt, 0xFFFFFFFF, 0, 0},
    };
    for (const NamedLayout &l : kLayouts) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(l.name) + ": " + c.what);
            AgentRecord a{.id = 9, .name = "DAMAGED"};
            for (size_t i = 0; i < c.mods; ++i) {
                a.mods.emplace_back(static_cast<uint32_t>(i % 6), 2);
            }
            for (size_t i = 0; i < c.weapons; ++i) {
                a.weapons.emplace_back(static_cast<uint32_t>(1 + i % 8), 2);
            }
            a.modCount = c.modCount;
            a.weaponCount = c.weaponCount;
            // The file ends inside this agent's lists.
            cx_test::SectionWriter out(l.layout);
            out.u32(0).u8(1);
            cx_test::writeAgentRecord(out, a);
            if (!c.weaponCount) {
                // With no weapon count written, this word follows the mod pairs, and the huge mod
                // count reads it as part of a pair.
                out.u32(0xFFFFFFFF); // a mod count that swallows the weapon count
            }

            roster_.reset(false);
            // The load still reports success: reads past the end of the file return zeros instead
            // of failing.
            load(out.take(), l.layout);
            const Agent *agent = roster_.agent(0);
            ASSERT_NE(agent, nullptr);
            EXPECT_EQ(recordOf(*agent).mods.size(), c.expectMods);
            EXPECT_EQ(agent->numWeapons(), c.expectWeapons);
            // Past the end every byte reads 0: the other slots are empty.
            for (size_t slot = 1; slot < AgentManager::MAX_AGENT; ++slot) {
                EXPECT_EQ(roster_.agent(slot), nullptr);
            }
        }
    }
}

TEST_F(RosterTest, ExtraWeaponPairsAreReadPastWithoutBuildingItems) {
    AgentRecord full{.id = 1, .name = "FULL"};
    // Eleven weapons against a limit of 8, and eight mods with types 0 and 1 repeated.
    for (uint32_t i = 0; i < 11; ++i) {
        full.weapons.emplace_back(1 + i % 8, 1);
    }
    for (uint32_t i = 0; i < 8; ++i) {
        full.mods.emplace_back(i % 6, 1);
    }
    RosterRecord r;
    r.slots[0] = full;
    r.slots[1] = AgentRecord{.id = 2, .name = "NEXT", .female = true};
    r.squadIds = {2, 1, 0, 0};
    load(cx_test::rosterSectionBytes(r, SaveLayout::current()), SaveLayout::current());
    ASSERT_NE(roster_.agent(0), nullptr);
    // Only 8 weapons are built. The three extra pairs are still read so that the next record
    // starts where it should.
    EXPECT_EQ(roster_.agent(0)->numWeapons(), size_t{8});
    // The section stays in step: the next agent and the squad read right.
    ASSERT_NE(roster_.agent(1), nullptr);
    expectSameAgent(*roster_.agent(1), *r.slots[1]);
    EXPECT_EQ(roster_.squadMember(0), roster_.agent(1));
    EXPECT_EQ(roster_.squadMember(1), roster_.agent(0));
}

TEST_F(RosterTest, ASquadIdStoredTwiceSeatsItsAgentOnce) {
    struct Case {
        const char *what;
        std::array<uint32_t, 4> ids;
        std::array<int, 4> expectSlots; // agent slot per squad slot, -1 for empty
    };
    // Each seat takes the first agent with its id that is not already seated. In {11, 11, 12, 0},
    // the second 11 finds agent 0 taken and stays empty. In {13, 13, 13, 0}, agents 2 and 3 fill
    // two seats and the third seat stays empty.
    const Case cases[] = {
        {"same id twice", {11, 11, 12, 0}, {0, -1, 1, -1}},
        {"same id in every slot", {12, 12, 12, 12}, {1, -1, -1, -1}},
        {"an id no agent has", {99, 11, 0, 12}, {-1, 0, -1, 1}},
        // Two agents stored with one id: each seat takes the next of them.
        {"an id two agents share", {13, 13, 13, 0}, {2, 3, -1, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RosterRecord r;
        r.slots[0] = AgentRecord{.id = 11, .name = "A"};
        r.slots[1] = AgentRecord{.id = 12, .name = "B"};
        r.slots[2] = AgentRecord{.id = 13, .name = "C"};
        r.slots[3] = AgentRecord{.id = 13, .name = "D"};
        r.squadIds = c.ids;
        roster_.reset(false);
        load(cx_test::rosterSectionBytes(r, SaveLayout::current()), SaveLayout::current());
        for (size_t s = 0; s < Squad::kMaxSlot; ++s) {
            const int want = c.expectSlots[s];
            EXPECT_EQ(roster_.squadMember(s),
                      want < 0 ? nullptr : roster_.agent(static_cast<size_t>(want)))
                << "squad slot " << s;
        }
        // A dead squad agent leaves no seat pointing at it.
        roster_.destroyAgentSlot(0);
        // After the death, every seat that is still filled must hold an agent the list still
        // contains.
        for (size_t s = 0; s < Squad::kMaxSlot; ++s) {
            if (Agent *seated = roster_.squadMember(s)) {
                EXPECT_LT(roster_.agents().getLineForElement(seated), 18) << "squad slot " << s;
                EXPECT_GE(roster_.agents().getLineForElement(seated), 0) << "squad slot " << s;
            }
        }
    }
}

TEST_F(RosterTest, ADeadAgentSeatedTwiceLeavesEverySeat) {
    roster_.reset(false);
    Agent *twice = roster_.agent(5);
    roster_.setSquadMember(0, twice);
    roster_.setSquadMember(2, twice);
    // Deleting through seat 2 must also clear seat 0. Otherwise seat 0 would keep a pointer to a
    // deleted agent.
    roster_.destroyAgentSlot(2);
    EXPECT_EQ(roster_.agent(5), nullptr);
    EXPECT_EQ(roster_.squadMember(0), nullptr) << "no seat keeps the deleted agent";
    EXPECT_EQ(roster_.squadMember(2), nullptr);
    EXPECT_EQ(roster_.squadMember(1), roster_.agent(1));
    EXPECT_EQ(roster_.squadMember(3), roster_.agent(3));
}

// --- New campaign, recruits, the list's listeners ---------------------------

TEST_F(RosterTest, ResetGivesEightArmedAgentsAndSeatsTheFirstFour) {
    // Reset creates agents 0..7 with names from g_AgentNames in order. Even slots are female, or
    // all are when allFemale is set. Each agent carries one full pistol, the first four are
    // seated, and the next-name index becomes 8.
    for (const bool allFemale : {false, true}) {
        SCOPED_TRACE(allFemale);
        roster_.reset(allFemale);
        for (size_t slot = 0; slot < AgentManager::MAX_AGENT; ++slot) {
            SCOPED_TRACE(slot);
            const Agent *agent = roster_.agent(slot);
            if (slot >= 8) {
                EXPECT_EQ(agent, nullptr);
                continue;
            }
            ASSERT_NE(agent, nullptr);
            EXPECT_EQ(agent->getName(), cx_knl::g_AgentNames[slot]);
            EXPECT_EQ(agent->isFemale(), allFemale || slot % 2 == 0);
            EXPECT_EQ(recordOf(*agent).weapons,
                      (std::vector<std::pair<uint32_t, int32_t>>{{1, kFullLoad}}));
        }
        for (size_t s = 0; s < Squad::kMaxSlot; ++s) {
            EXPECT_EQ(roster_.squadMember(s), roster_.agent(s));
        }
        EXPECT_EQ(roster_.nextNameIndex(), 8);
    }
}

TEST_F(RosterTest, RecruitsDrawANameAndASexIntoTheFirstEmptySlot) {
    roster_.reset(false);
    // Filling slot 9 by hand leaves slot 8 as the first empty slot.
    roster_.agents().elements()[9] = new Agent("NINE", false);

    // RandReplay(77) replays the random draws that createAgent makes: a name index, then a draw
    // whose parity sets the sex.
    cx_test::RandReplay draws(77);
    Agent *recruit = roster_.createAgent(false);
    ASSERT_EQ(roster_.agent(8), recruit);
    EXPECT_EQ(recruit->getName(), cx_knl::g_AgentNames[draws.next() % cx_knl::g_NumAgentNames]);
    EXPECT_EQ(recruit->isFemale(), draws.next() % 2 == 0);
    // When the sex is given, only the name is drawn.
    Agent *woman = roster_.createAgent(true);
    EXPECT_EQ(woman->getName(), cx_knl::g_AgentNames[draws.next() % cx_knl::g_NumAgentNames]);
    EXPECT_TRUE(woman->isFemale());
    EXPECT_TRUE(draws.drewAsReplayed()) << "one draw for a given sex";

    // Recruits until the roster is full, at which point createAgent returns null.
    while (roster_.createAgent(true) != nullptr) {
    }
    // restart() lets the next check confirm that a full roster makes no draws at all.
    draws.restart();
    EXPECT_EQ(roster_.createAgent(false), nullptr);
    EXPECT_TRUE(draws.drewAsReplayed()) << "a full roster draws nothing";
}

// Counts the change and destroy notices sent by the agent list.
class ListListener : public ModelListener {
  public:
    void handleModelChanged() override { ++changes; }
    void handleModelDestroyed() override { ++destroyed; }
    int changes = 0;
    int destroyed = 0;
};

TEST_F(RosterTest, TheListTellsItsListenersOfEachDeletionAndOfItsEnd) {
    ListListener listener;
    {
        cx_knl::WeaponManager weapons;
        AgentManager roster;
        // No mod manager is set here, so reset is expected to work with weapons alone.
        roster.setWeaponManager(&weapons);
        roster.reset(false);
        roster.agents().addModelListener(&listener);
        // Reset seated agents 0..3, so seat 1 holds agent 1. Deleting it sends one change notice.
        roster.destroyAgentSlot(1);
        EXPECT_EQ(listener.changes, 1);
        // Reset so that only the notices sent while the roster is destroyed are counted.
        listener.changes = 0;
    }
    // Seven agents remain after the deletion. Destroying the roster deletes each one with its own
    // notice and then sends a single destroyed notice.
    EXPECT_EQ(listener.changes, 7) << "one notice per agent deleted";
    EXPECT_EQ(listener.destroyed, 1);
}

} // namespace

} // namespace agent_roster_test
