/*
 * Exercises WeaponHolder, the eight-slot item inventory: adding and removing items, selecting with
 * its hooks, the rank-based selection rules, handing items to another holder, and the weight and
 * type queries. The fixture builds one Weapon record per item from the test weapon table, with an
 * optional rank key, and wraps each in a WeaponInstance that it owns. The items go into a
 * CountingHolder, which records every deselect and select hook call in order and can refuse one
 * chosen item. Each test fills a fresh holder, drives it, then checks the selection left behind
 * together with the hooks recorded. The holder leaves an item's owner null when it adds it, so
 * tests that need an owner set it by hand to the fixture ped.
 */
#include "kernel/world/weapon_holder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/peds/ped_instance.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/weapon_table.h"

namespace {

using cx_knl::Weapon;
using cx_knl::WeaponHolder;
using cx_knl::WeaponInstance;

// Keeps every hook call, and refuses to select one chosen item.
class CountingHolder : public WeaponHolder {
  public:
    // Refuses exactly the item in `refused` and otherwise defers to the base rule, so the scanner
    // stays unselectable; with `refused` null nothing extra is refused.
    bool canSelectWeapon(WeaponInstance *w) override {
        return w != refused && WeaponHolder::canSelectWeapon(w);
    }
    // Records the item instead of forwarding to the base hook, so `deselected` lists every
    // deselection in the order it happened.
    void handleWeaponDeselected(WeaponInstance *old) override { deselected.push_back(old); }
    // Stores (new item, previous item); the previous item is nullptr when nothing was selected
    // before, as the swap test expects for its first selection.
    void handleWeaponSelected(WeaponInstance *now, WeaponInstance *old) override {
        selected.push_back({now, old});
    }

    // The one item canSelectWeapon turns down; tests set it partway through to make a later
    // selection fail.
    WeaponInstance *refused = nullptr;
    std::vector<WeaponInstance *> deselected;
    std::vector<std::pair<WeaponInstance *, WeaponInstance *>> selected;
};

// Sentinel: writes an empty rank key, so the Weapon reads no rank and reports -1, which the
// selection rules treat as no candidate.
constexpr int kNoRank = -1;

// One item of a test inventory: its type, ammunition and catalogue rank
// (kNoRank leaves the key out of the table).
struct ItemSpec {
    Weapon::WeaponType type;
    int ammo;
    // Defaults to unranked, so specs that only give type and ammunition stay out of rank-based
    // choices.
    int rank = kNoRank;
};

// Owns every Weapon and WeaponInstance it makes, so the raw pointers handed to holders stay valid
// for the whole test; items_ is declared after weapons_, so the items are destroyed before the
// records they point to.
class WeaponHolderTest : public ::testing::Test {
  protected:
    // Builds a separate Weapon record for every item, even for repeated types, so two items of one
    // type can carry different ranks.
    WeaponInstance *make(const ItemSpec &spec) {
        cx_test::WeaponKeyValues keys = {
            {"rank", spec.rank == kNoRank ? "" : std::to_string(spec.rank)}};
        weapons_.push_back(cx_test::buildWeapon(spec.type, keys));
        // The instance starts with exactly spec.ammo rounds, whatever the record's capacity.
        items_.push_back(WeaponInstance::createInstance(weapons_.back().get(), spec.ammo));
        return items_.back().get();
    }
    // Adds the items in spec order and returns every pointer it made, including any the holder
    // turned away, so tests can index them by spec position.
    std::vector<WeaponInstance *> fill(WeaponHolder &holder, const std::vector<ItemSpec> &specs) {
        std::vector<WeaponInstance *> made;
        for (const ItemSpec &spec : specs) {
            made.push_back(make(spec));
            holder.addWeapon(made.back());
        }
        return made;
    }

    std::vector<std::unique_ptr<Weapon>> weapons_;
    std::vector<std::unique_ptr<WeaponInstance>> items_;
    // Stands for whoever holds the items.
    cx_knl::PedInstance ped_{0, nullptr, cx_knl::PedInstance::kPedTypeAgent, true, 256};
};

// Capacity is eight: a ninth item, a repeat of a held item and a null pointer are all ignored, and
// the held list keeps its original order.
TEST_F(WeaponHolderTest, AddIgnoresNullRepeatsAndANinthItem) {
    CountingHolder holder;
    std::vector<WeaponInstance *> items =
        fill(holder, std::vector<ItemSpec>(8, {Weapon::kWeaponTypePistol, 5}));
    ASSERT_EQ(holder.numWeapons(), 8u);
    for (WeaponInstance *w : items) {
        // An added item is taken off the map.
        EXPECT_FALSE(w->isOnMap());
        EXPECT_EQ(w->owner(), nullptr); // the holding ped sets it, not the holder
    }
    WeaponInstance *ninth = make({Weapon::kWeaponTypePistol, 5});
    holder.addWeapon(ninth);
    holder.addWeapon(items[3]);
    holder.addWeapon(nullptr);
    EXPECT_EQ(holder.weapons(), items);
    // The rejected ninth item keeps its on-map state, showing the holder never touched it.
    EXPECT_TRUE(ninth->isOnMap());
}

// Removing the selected item fires the deselect hook once, clears the selection, and resets the
// owner the test set.
TEST_F(WeaponHolderTest, RemovingTheSelectedItemDeselectsItOnceAndClearsItsOwner) {
    CountingHolder holder;
    std::vector<WeaponInstance *> items =
        fill(holder, {{Weapon::kWeaponTypePistol, 5}, {Weapon::kWeaponTypeLaser, 5}});
    // Set by hand because addWeapon leaves the owner null; this lets the removal be seen clearing
    // it.
    items[1]->setOwner(&ped_);
    holder.selectWeapon(1);
    ASSERT_TRUE(holder.isWeaponSelected(items[1]));

    EXPECT_EQ(holder.removeWeaponAtIndex(1), items[1]);
    EXPECT_EQ(holder.deselected, std::vector<WeaponInstance *>{items[1]});
    EXPECT_EQ(holder.selectedWeapon(), nullptr);
    EXPECT_EQ(items[1]->owner(), nullptr);
    // Only one item is left, so index 1 is now out of range and the call returns nullptr.
    EXPECT_EQ(holder.removeWeaponAtIndex(1), nullptr);

    // Removing an item the holder no longer has fires no hook.
    holder.removeWeapon(items[1]); // no longer held: nothing at all
    holder.removeWeapon(items[0]);
    EXPECT_EQ(holder.numWeapons(), 0u);
    // The pistol was never selected, so its removal adds nothing; the single deselection is still
    // the laser's.
    EXPECT_EQ(holder.deselected.size(), 1u);
}

// Selection swaps fire the deselect hook and then the select hook; repeated, refused, unselectable
// and out-of-range requests fire none.
TEST_F(WeaponHolderTest, SelectingSwapsWithBothHooksAndRespectsRefusal) {
    CountingHolder holder;
    std::vector<WeaponInstance *> items = fill(holder, {{Weapon::kWeaponTypePistol, 5},
                                                        {Weapon::kWeaponTypeUzi, 5},
                                                        {Weapon::kWeaponTypeScanner, 0}});
    // size_t{0} forces the index overload; a bare 0 could also convert to a null WeaponInstance
    // pointer.
    holder.selectWeapon(size_t{0});
    holder.selectWeapon(items[0]); // already selected: no hook
    // Swap: deselected gets the pistol, then selected gets (uzi, pistol).
    holder.selectWeapon(size_t{1});
    holder.selectWeapon(items[2]); // the scanner is never selectable
    // Only three items are held, so index 7 is ignored.
    holder.selectWeapon(size_t{7});
    holder.refused = items[0];
    // Refused, so the uzi stays selected and no hook fires.
    holder.selectWeapon(items[0]);
    ASSERT_EQ(holder.selected.size(), 2u);
    EXPECT_EQ(holder.selected[0], std::make_pair(items[0], static_cast<WeaponInstance *>(nullptr)));
    EXPECT_EQ(holder.selected[1], std::make_pair(items[1], items[0]));
    EXPECT_EQ(holder.deselected, std::vector<WeaponInstance *>{items[0]});
    // Returns the item it deselected, then nullptr once nothing is selected; only the first call
    // adds a hook entry.
    EXPECT_EQ(holder.deselectWeapon(), items[1]);
    EXPECT_EQ(holder.deselectWeapon(), nullptr);
    EXPECT_EQ(holder.deselected.size(), 2u);
}

// Which item each selection operation picks from an inventory; -1 nothing.
struct SelectCase {
    const char *name;
    std::vector<ItemSpec> items;
    // Runs the operation on a filled holder; its return value is compared with `result`.
    std::function<bool(WeaponHolder &, const std::vector<WeaponInstance *> &)> select;
    bool result;
    // Index into the filled items of the expected selection, or -1 for none.
    int chosen;
};

TEST_F(WeaponHolderTest, SelectionRules) {
    using W = Weapon;
    // selectShootingWeaponWithAmmo returns nothing, so this wrapper always reports true.
    auto anyShooting = [](WeaponHolder &h, const std::vector<WeaponInstance *> &) {
        h.selectShootingWeaponWithAmmo();
        return true;
    };
    // Makes a selector that uses the item at index `ref` as the reference and prefers items of its
    // type.
    auto sameTypeAs = [](size_t ref) {
        return [ref](WeaponHolder &h, const std::vector<WeaponInstance *> &items) {
            WeaponHolder::WeaponSelectCriteria c;
            c.mode = WeaponHolder::WeaponSelectCriteria::kModeSameTypeFirst;
            c.reference = items[ref];
            // A non-zero bestRank asks for the highest rank; the lastShooting selector leaves it
            // unset and then the last candidate wins.
            c.bestRank = 1;
            return h.selectRequiredWeapon(c);
        };
    };
    auto lastShooting = [](WeaponHolder &h, const std::vector<WeaponInstance *> &) {
        WeaponHolder::WeaponSelectCriteria c;
        c.mode = WeaponHolder::WeaponSelectCriteria::kModeAnyShooting;
        return h.selectRequiredWeapon(c);
    };
    auto medikitOrShield = [](W::WeaponType type) {
        return [type](WeaponHolder &h, const std::vector<WeaponInstance *> &) {
            h.selectMedikitOrShield(type);
            return true;
        };
    };
    // Worked cases: ranks 1, 7, 3 pick index 1; with the reference laser at index 2, the first
    // laser (index 1) beats a rank-9 pistol; when the reference laser is empty, the others compete
    // by rank and the rank-9 pistol at index 2 wins over the rank-3 uzi.
    const SelectCase cases[] = {
        {"best rank wins",
         {{W::kWeaponTypePistol, 5, 1}, {W::kWeaponTypeLaser, 5, 7}, {W::kWeaponTypeUzi, 5, 3}},
         anyShooting,
         true,
         1},
        {"first of equal ranks",
         {{W::kWeaponTypePistol, 5, 4}, {W::kWeaponTypeUzi, 5, 4}},
         anyShooting,
         true,
         0},
        {"empty guns are passed over",
         {{W::kWeaponTypeLaser, 0, 7}, {W::kWeaponTypePistol, 5, 1}},
         anyShooting,
         true,
         1},
        {"unranked guns: nothing chosen",
         {{W::kWeaponTypePistol, 5}, {W::kWeaponTypeUzi, 5}},
         anyShooting,
         true,
         -1},
        {"without best rank the last candidate",
         {{W::kWeaponTypeLaser, 5, 7}, {W::kWeaponTypePistol, 5, 1}, {W::kWeaponTypeMediKit, 1}},
         lastShooting,
         true,
         1},
        {"no shooting weapon",
         {{W::kWeaponTypeMediKit, 1}, {W::kWeaponTypeScanner, 0}},
         lastShooting,
         false,
         -1},
        {"same type first whatever the ranks",
         {{W::kWeaponTypePistol, 5, 9}, {W::kWeaponTypeLaser, 5, 1}, {W::kWeaponTypeLaser, 5, 1}},
         sameTypeAs(2),
         true,
         1},
        {"same type empty: best of the others",
         {{W::kWeaponTypeUzi, 5, 3}, {W::kWeaponTypeLaser, 0, 7}, {W::kWeaponTypePistol, 5, 9}},
         sameTypeAs(1),
         true,
         2},
        {"a non-shooting reference",
         {{W::kWeaponTypeMediKit, 1}, {W::kWeaponTypePistol, 5, 1}},
         sameTypeAs(0),
         false,
         -1},
        {"an empty medikit is not taken",
         {{W::kWeaponTypeMediKit, 0}},
         medikitOrShield(W::kWeaponTypeMediKit),
         true,
         -1},
        {"the first usable shield",
         {{W::kWeaponTypeEnergyShield, 0},
          {W::kWeaponTypeEnergyShield, 3},
          {W::kWeaponTypeEnergyShield, 9}},
         medikitOrShield(W::kWeaponTypeEnergyShield),
         true,
         1},
        {"only medikits and shields",
         {{W::kWeaponTypePistol, 5, 1}},
         medikitOrShield(W::kWeaponTypePistol),
         true,
         -1},
    };
    for (const SelectCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh holder per case, so hooks and selections from earlier cases cannot leak in.
        CountingHolder holder;
        std::vector<WeaponInstance *> items = fill(holder, c.items);
        EXPECT_EQ(c.select(holder, items), c.result);
        EXPECT_EQ(holder.selectedWeapon(), c.chosen < 0 ? nullptr : items[c.chosen]);
        // A successful choice fires exactly one select hook; no choice fires none.
        EXPECT_EQ(holder.selected.size(), c.chosen < 0 ? 0u : 1u);
    }
}

TEST_F(WeaponHolderTest, ShootingSelectionKeepsAnExistingChoice) {
    CountingHolder holder;
    std::vector<WeaponInstance *> items =
        fill(holder, {{Weapon::kWeaponTypePistol, 5, 1}, {Weapon::kWeaponTypeLaser, 5, 7}});
    // The pistol, at rank 1, is selected first; the laser's rank of 7 does not make
    // selectShootingWeaponWithAmmo replace it.
    holder.selectWeapon(size_t{0});
    holder.selectShootingWeaponWithAmmo();
    EXPECT_EQ(holder.selectedWeapon(), items[0]);
    // A refused choice still reports that a candidate was found.
    holder.refused = items[1];
    // Clears the selection so that selectRequiredWeapon has to choose again and runs into the
    // refused laser.
    holder.deselectWeapon();
    WeaponHolder::WeaponSelectCriteria c;
    c.mode = WeaponHolder::WeaponSelectCriteria::kModeAnyShooting;
    c.bestRank = 1;
    EXPECT_TRUE(holder.selectRequiredWeapon(c));
    EXPECT_EQ(holder.selectedWeapon(), nullptr);
    // A mode value with no named constant: the call reports that no candidate was found.
    c.mode = 3;
    EXPECT_FALSE(holder.selectRequiredWeapon(c));
}

// The query returns the best-ranked loaded gun or the air strike and leaves the selection
// unchanged; other types never count, whatever their rank.
TEST_F(WeaponHolderTest, BestRankedWeaponCountsLoadedGunsAndTheAirStrikeOnly) {
    using W = Weapon;
    struct Case {
        const char *name;
        std::vector<ItemSpec> items;
        int best;
    };
    // Traces: uzi rank 3 against gauss rank 8 gives index 1; the rank-9 non-guns are skipped,
    // leaving the uzi at index 0; in the empty-guns case the uzi has 5 rounds and rank 0, so rank
    // 0 still counts while the empty laser does not.
    const Case cases[] = {
        {"highest rank", {{W::kWeaponTypeUzi, 5, 3}, {W::kWeaponTypeGaussGun, 1, 8}}, 1},
        {"the air strike counts", {{W::kWeaponTypeUzi, 5, 3}, {W::kWeaponTypeAirStrike, 1, 4}}, 1},
        {"other types never, whatever their rank",
         {{W::kWeaponTypeUzi, 5, 3},
          {W::kWeaponTypePersuadatron, 5, 9},
          {W::kWeaponTypeMediKit, 5, 9},
          {W::kWeaponTypeCloneShield, 5, 9}},
         0},
        {"empty guns never", {{W::kWeaponTypeUzi, 5, 0}, {W::kWeaponTypeLaser, 0, 7}}, 0},
        {"rank -1 is no candidate", {{W::kWeaponTypeUzi, 5}, {W::kWeaponTypeAirStrike, 1}}, -1},
        {"first of equals", {{W::kWeaponTypePistol, 5, 2}, {W::kWeaponTypeShotgun, 5, 2}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CountingHolder holder;
        std::vector<WeaponInstance *> items = fill(holder, c.items);
        EXPECT_EQ(holder.getBestRankedWeaponWithAmmo(), c.best < 0 ? nullptr : items[c.best]);
        // The query alone never selects.
        EXPECT_EQ(holder.selectedWeapon(), nullptr);
    }
}

// transferWeapons moves every item in order, deselects and deactivates on the way, clears owners,
// and refills pistols to capacity.
TEST_F(WeaponHolderTest, TransferEmptiesTheSourceDeactivatedWithPistolsRefilled) {
    CountingHolder from;
    CountingHolder to;
    std::vector<WeaponInstance *> items = fill(from, {{Weapon::kWeaponTypePistol, 2},
                                                      {Weapon::kWeaponTypeEnergyShield, 3},
                                                      {Weapon::kWeaponTypeUzi, 1}});
    // The shield is switched on and selected, so the transfer has to undo both.
    items[1]->activate();
    from.selectWeapon(size_t{1});
    for (WeaponInstance *w : items) {
        w->setOwner(&ped_);
    }

    from.transferWeapons(to);
    EXPECT_EQ(from.numWeapons(), 0u);
    EXPECT_EQ(to.weapons(), items);
    // The source's deselect hook fires for its selected shield.
    EXPECT_EQ(from.deselected, std::vector<WeaponInstance *>{items[1]});
    // The receiving holder gets the items unselected.
    EXPECT_EQ(to.selectedWeapon(), nullptr);
    EXPECT_FALSE(items[1]->isActive());
    // Only the pistol is refilled; the shield and uzi keep 3 and 1 rounds.
    EXPECT_EQ(items[0]->ammoRemaining(), items[0]->getWeapon()->ammoCapacity());
    EXPECT_EQ(items[1]->ammoRemaining(), 3);
    EXPECT_EQ(items[2]->ammoRemaining(), 1);
    for (WeaponInstance *w : items) {
        EXPECT_EQ(w->owner(), nullptr);
    }
}

// With 7 items already held, the target has one free slot, so only the first source item moves.
TEST_F(WeaponHolderTest, TransferIntoAFullHolderKeepsWhatItCannotGive) {
    CountingHolder from;
    CountingHolder to;
    std::vector<WeaponInstance *> kept =
        fill(to, std::vector<ItemSpec>(7, {Weapon::kWeaponTypeUzi, 1}));
    std::vector<WeaponInstance *> items = fill(from, {{Weapon::kWeaponTypePistol, 2},
                                                      {Weapon::kWeaponTypeLaser, 3},
                                                      {Weapon::kWeaponTypeMediKit, 1}});
    // The medikit stays selected and is never offered, so no deselect hook fires.
    from.selectWeapon(size_t{2});
    for (WeaponInstance *w : items) {
        w->setOwner(&ped_);
    }

    from.transferWeapons(to);
    ASSERT_EQ(to.numWeapons(), 8u);
    // The moved pistol lands in the last slot, after the target's own items.
    EXPECT_EQ(to.weapon(7), items[0]);
    EXPECT_EQ(items[0]->owner(), nullptr);
    // The rest stays where it was, untouched: still owned, still selected.
    EXPECT_EQ(from.weapons(), (std::vector<WeaponInstance *>{items[1], items[2]}));
    EXPECT_EQ(from.selectedWeapon(), items[2]);
    EXPECT_TRUE(from.deselected.empty());
    EXPECT_EQ(items[1]->owner(), &ped_);
    EXPECT_EQ(items[1]->ammoRemaining(), 3);
}

// Inventory weight is the sum of item weights; a scanner query on an empty holder is false.
TEST_F(WeaponHolderTest, WeightAndTypeQueries) {
    CountingHolder holder;
    EXPECT_EQ(holder.getInventoryWeight(), 0);
    EXPECT_FALSE(holder.hasWeapon(Weapon::kWeaponTypeScanner));
    weapons_.push_back(cx_test::buildWeapon(Weapon::kWeaponTypeMinigun, {{"weight", "7"}}));
    // No ammunition count given: the item is created with the record's capacity.
    items_.push_back(WeaponInstance::createInstance(weapons_.back().get()));
    holder.addWeapon(items_.back().get());
    fill(holder, {{Weapon::kWeaponTypeScanner, 0}});
    // 8 is the minigun's 7 plus the scanner from the default row, so that row must weigh 1.
    EXPECT_EQ(holder.getInventoryWeight(), 8);
    EXPECT_TRUE(holder.hasWeapon(Weapon::kWeaponTypeScanner));
    EXPECT_FALSE(holder.hasWeapon(Weapon::kWeaponTypeUzi));
}

} // namespace
