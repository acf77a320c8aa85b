/*
 * Checks the save-game sections that list which body-part mods and which weapons a campaign has
 * made available: writing them, reading them back, and how the readers treat unknown entries,
 * damaged counts and files that end too early. Each case runs in both byte layouts, big-endian 1.3
 * and little-endian 1.0, through SectionFile, whose offset shows how far the reader got. The
 * expected bytes come from the modSectionBytes and weaponSectionBytes helpers. Every manager is
 * reset first, which gives six mods and five weapons, so the counts below are measured against
 * that base.
 */
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/missions/mod_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "support/campaign_sections.h"
#include "support/synthetic_dataset.h"
#include "support/temp_dir.h"
#include "support/weapon_table.h"

namespace catalogue_sections_test {

namespace {

using cx_knl::Mod;
using cx_knl::ModManager;
using cx_knl::Weapon;
using cx_knl::WeaponManager;
using cx_test::ModSectionRecord;
using cx_test::SaveLayout;
using cx_test::SectionFile;
using cx_test::WeaponSectionRecord;

using ModPairs = std::vector<std::pair<uint32_t, uint32_t>>;

// Lists the available mods as (body part, version) pairs in the manager's own order, so
// comparisons also check order and duplicates.
ModPairs availableOf(ModManager &mods) {
    ModPairs out;
    for (const Mod *mod : mods.availableMods().elements()) {
        out.emplace_back(mod->type(), mod->version());
    }
    return out;
}

// Lists the available weapons by type number, in the manager's order.
std::vector<uint32_t> availableOf(WeaponManager &weapons) {
    std::vector<uint32_t> out;
    for (const Weapon *w : weapons.availableWeapons().elements()) {
        out.push_back(static_cast<uint32_t>(w->getWeaponType()));
    }
    return out;
}

struct Layout {
    const char *name;
    SaveLayout layout;
};

// The two layouts every round-trip and damage case is repeated in; the name only labels the trace.
const Layout kLayouts[] = {
    {"big-endian 1.3", SaveLayout::current()},
    {"little-endian 1.0", SaveLayout::version10()},
};

// Sections that run past their end or state more than a list can hold.
constexpr uint32_t kHugeCount = 0xFFFFFFFFu;

// A campaign with its catalogues reset over a full weapon table.
class CatalogueSectionTest : public testing::Test {
  protected:
    // Writes a weapon table naming every type from first to last into the temporary engine data
    // folder, so any type the sections mention can be found by the weapon manager.
    CatalogueSectionTest() {
        std::vector<int> types;
        for (int t = Weapon::kFirstWeaponType; t <= Weapon::kLastWeaponType; ++t) {
            types.push_back(t);
        }
        dir_.write("ref/weapons.dat", cx_test::weaponTableText(types));
    }

    cx_test::TempDir dir_{"sections"};
    cx_test::ScopedEngineDataFolder folder_{dir_.path()};
};

TEST_F(CatalogueSectionTest, ModSectionRoundTripsInBothByteOrders) {
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE(l.name);
        ModManager saved;
        saved.reset();
        saved.enableMod(Mod::kModTypeBrain, Mod::kModVersion3);
        saved.enableMod(Mod::kModTypeArms, Mod::kModVersion3);
        saved.enableMod(Mod::kModTypeArms, Mod::kModVersion2);
        // Enabled versions are stored from zero: arms version 3 becomes pair {1, 2} and version 2
        // becomes {1, 1}.
        const ModPairs stored = availableOf(saved);

        SectionFile out(l.layout);
        ASSERT_TRUE(saved.saveToFile(out.file()));
        const std::vector<uint8_t> bytes = out.bytes();
        EXPECT_EQ(bytes, cx_test::modSectionBytes({stored, {}}, l.layout));

        ModManager loaded;
        loaded.reset();
        SectionFile in(bytes, l.layout);
        EXPECT_TRUE(loaded.loadFromFile(in.file(), in.version()));
        // Within a body part the stored order is the order of arrival.
        EXPECT_EQ(
            stored,
            (ModPairs{{0, 0}, {1, 0}, {1, 2}, {1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 2}}));
        EXPECT_EQ(availableOf(loaded), stored);
        // The reader must consume the section exactly, leaving the file at its end for whatever
        // section follows.
        EXPECT_EQ(in.offset(), static_cast<int64_t>(bytes.size()));
    }
}

TEST_F(CatalogueSectionTest, WeaponSectionRoundTripsInBothByteOrders) {
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE(l.name);
        WeaponManager saved;
        saved.reset();
        saved.enableWeapon(Weapon::kWeaponTypeCloneShield);
        saved.enableWeapon(Weapon::kWeaponTypeLaser);
        const std::vector<uint32_t> stored = availableOf(saved);
        // The reset's five weapons plus the two enabled ones, listed in type order: 6 and 16 fall
        // between the reset's types.
        EXPECT_EQ(stored, (std::vector<uint32_t>{1, 3, 6, 9, 10, 14, 16}));

        SectionFile out(l.layout);
        ASSERT_TRUE(saved.saveToFile(out.file()));
        const std::vector<uint8_t> bytes = out.bytes();
        EXPECT_EQ(bytes, cx_test::weaponSectionBytes({stored, {}}, l.layout));

        WeaponManager loaded;
        loaded.reset();
        SectionFile in(bytes, l.layout);
        EXPECT_TRUE(loaded.loadFromFile(in.file(), in.version()));
        EXPECT_EQ(availableOf(loaded), stored);
        EXPECT_EQ(in.offset(), static_cast<int64_t>(bytes.size()));
    }
}

TEST_F(CatalogueSectionTest, UnknownModAndWeaponEntriesAddNothing) {
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE(l.name);
        ModManager mods;
        mods.reset();
        // Arms version 3, nothing for part 9, and version 7 read as version 1.
        SectionFile modIn(cx_test::modSectionBytes({{{1, 2}, {9, 0}, {3, 7}}, {}}, l.layout),
                          l.layout);
        // Part 9 is not a body part, and version 7 read as version 1 gives {3, 0}, which the reset
        // already holds, so only {1, 2} is new. Unknown entries still count as a successful read.
        EXPECT_TRUE(mods.loadFromFile(modIn.file(), modIn.version()));
        EXPECT_EQ(availableOf(mods),
                  (ModPairs{{0, 0}, {1, 0}, {1, 2}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
        EXPECT_TRUE(mods.pool().empty());

        WeaponManager weapons;
        weapons.reset();
        // Types 0, 21 and 0xFFFFFFFF lie outside the table and add nothing; only 7 is new, and it
        // lands in type order between 3 and 9.
        SectionFile weaponIn(cx_test::weaponSectionBytes({{7, 0, 21, 0xFFFFFFFFu}, {}}, l.layout),
                             l.layout);
        EXPECT_TRUE(weapons.loadFromFile(weaponIn.file(), weaponIn.version()));
        EXPECT_EQ(availableOf(weapons), (std::vector<uint32_t>{1, 3, 7, 9, 10, 14}));
    }
}

// One damaged section: the count written, the entries that follow it, and what is available
// afterwards.
struct DamagedCase {
    const char *what;
    uint32_t count;
    size_t entries;       // entries actually present in the file
    int64_t bytesRead;    // -1: the reader ran into the end of the file
    size_t availableMods; // the reset's six and the new ones read
    size_t availableWeapons;
};

// Each entry stored is a new one, so what is available tells how many were
// read.
ModPairs manyMods(size_t n) {
    // The pattern walks all six parts times three versions: entries 0 to 17 are the 18 distinct
    // pairs, and later ones repeat them. For n = 3 it gives {0,0}, {0,1}, {0,2}; {0,0} comes from
    // the reset, so two mods are new.
    ModPairs out;
    for (size_t i = 0; i < n; ++i) {
        out.emplace_back((i / 3) % 6, i % 3);
    }
    return out;
}

// Types run 1 to 16 and then repeat; for n = 3 only type 2 is new, since the reset already holds 1
// and 3.
std::vector<uint32_t> manyWeapons(size_t n) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(static_cast<uint32_t>(i % 16 + 1));
    }
    return out;
}

// A damaged count reads no more than a whole list and stops at the end of
// the file; what was read before stays.
TEST_F(CatalogueSectionTest, DamagedCountsEndPromptlyWithTheListsCapped) {
    // With 40 entries the reader stops after a full list: 18 mod pairs and 16 weapon types,
    // leaving the file 4 + 18 * 8 and 4 + 16 * 4 bytes in. Every other case runs off the end, and
    // the entries read before that stay.
    const DamagedCase cases[] = {
        {"huge count, three entries", kHugeCount, 3, -1, 6 + 2, 5 + 1},
        {"huge count, many entries", kHugeCount, 40, 0, 18, 16},
        {"count one past the file", 4, 3, -1, 6 + 2, 5 + 1},
        {"no entries at all", kHugeCount, 0, -1, 6, 5},
    };
    for (const Layout &l : kLayouts) {
        for (const DamagedCase &c : cases) {
            SCOPED_TRACE(testing::Message() << l.name << ", " << c.what);
            ModManager mods;
            mods.reset();
            const std::vector<uint8_t> modBytes =
                cx_test::modSectionBytes({manyMods(c.entries), c.count}, l.layout);
            SectionFile modIn(modBytes, l.layout);
            EXPECT_FALSE(mods.loadFromFile(modIn.file(), modIn.version()));
            EXPECT_EQ(mods.availableMods().size(), c.availableMods);
            // A count field of 4 bytes, then 8 bytes per mod entry or 4 per weapon entry.
            EXPECT_EQ(modIn.offset(), c.bytesRead < 0 ? -1 : 4 + 18 * 8);

            WeaponManager weapons;
            weapons.reset();
            const std::vector<uint8_t> weaponBytes =
                cx_test::weaponSectionBytes({manyWeapons(c.entries), c.count}, l.layout);
            SectionFile weaponIn(weaponBytes, l.layout);
            EXPECT_FALSE(weapons.loadFromFile(weaponIn.file(), weaponIn.version()));
            EXPECT_EQ(weapons.availableWeapons().size(), c.availableWeapons);
            EXPECT_EQ(weaponIn.offset(), c.bytesRead < 0 ? -1 : 4 + 16 * 4);
        }
    }
}

// Two bytes are too few for a count and no bytes give nothing, so both readers fail and leave
// exactly the reset's lists.
TEST_F(CatalogueSectionTest, AnEmptyFileIsADamagedSection) {
    ModManager mods;
    mods.reset();
    SectionFile modIn({0x00, 0x00}, SaveLayout::current());
    EXPECT_FALSE(mods.loadFromFile(modIn.file(), modIn.version()));
    EXPECT_EQ(mods.availableMods().size(), 6u);

    WeaponManager weapons;
    weapons.reset();
    SectionFile weaponIn({}, SaveLayout::current());
    EXPECT_FALSE(weapons.loadFromFile(weaponIn.file(), weaponIn.version()));
    EXPECT_EQ(weapons.availableWeapons().size(), 5u);
}

} // namespace

} // namespace catalogue_sections_test
