#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kernel/world/weapon.h"
#include "utils/singleton.h"
#include "utils/vector_model.h"

namespace cx_utl {
class PortableFile;
struct FormatVersion;
} // namespace cx_utl

namespace cx_knl {

// The weapon catalogue: one Weapon per type, rebuilt from "ref/weapons.dat"
// for every campaign; items point to these records. It also keeps the list
// the company can buy from.
class WeaponManager : public Singleton<WeaponManager> {
  public:
    static constexpr const char *kWeaponsFile = "ref/weapons.dat";
    // At most one record per type can be available.
    static constexpr uint32_t kMaxSavedWeapons = Weapon::kLastWeaponType;

    WeaponManager();
    ~WeaponManager() override;

    WeaponManager(const WeaponManager &) = delete;
    WeaponManager &operator=(const WeaponManager &) = delete;

    static bool isWeaponType(int type) {
        return type >= Weapon::kFirstWeaponType && type <= Weapon::kLastWeaponType;
    }

    // Reads the table afresh and builds the type's record; the caller owns
    // it. Null outside the types 1..16, and, after a report, when the table
    // cannot be read.
    static std::unique_ptr<Weapon> loadWeapon(Weapon::WeaponType type);
    // The records of the types, in order, from one reading of the table.
    static std::vector<std::unique_ptr<Weapon>>
    loadWeapons(std::span<const Weapon::WeaponType> types);

    // The catalogue's record of the type, built on first use; null when it
    // cannot be built. A record handed out this way is in the pool until it
    // becomes available to buy.
    Weapon *getWeapon(Weapon::WeaponType type);

    // A new campaign: the catalogue built afresh and the starting weapons
    // available. The old records stay alive while items point to them (the
    // ending campaign's agents are reset after the catalogue), and at least
    // until the next reset.
    void reset();

    // Makes the type's record available to buy, keeping the list sorted by
    // type.
    void enableWeapon(Weapon::WeaponType type);
    void cheatEnableAllWeapons();
    // Only the starting weapons available.
    void resetAvailableWeapons();
    // The starting weapons, then the uzi from level 1 and the minigun from
    // level 2.
    void applyResearchLevel(int level);
    // Empties the pool and the available list; the catalogue stays.
    void destroy();

    bool isAvailable(const Weapon *weapon) const;
    Weapon *getAvailable(Weapon::WeaponType type) const;
    // Appends the available weapons whose damage kind shares a bit with the
    // mask, in list order.
    void getAvailable(unsigned damageMask, std::vector<Weapon *> &out) const;

    // Whether a catalogue weapon has exactly this damage kind (strict) or
    // shares a bit with it; `shooting` tells whether one of them shoots.
    bool checkDmgTypeCanShootStrict(unsigned damageKind, bool &shooting) const;
    bool checkDmgTypeCanShootNonStrict(unsigned damageKind, bool &shooting) const;

    // The saved-game section: the available types in list order. Reading
    // adds them to what is available; false for a damaged section (a count
    // above 16 or a file that ends early), after what could be read.
    bool saveToFile(cx_utl::PortableFile &file) const;
    bool loadFromFile(cx_utl::PortableFile &file, const cx_utl::FormatVersion &version);

    VectorModel<Weapon *> &availableWeapons() { return available_; }
    const std::vector<Weapon *> &pool() const { return pool_; }
    size_t catalogueSize() const { return catalogue_.size(); }
    // Null where building the type failed.
    Weapon *catalogueAt(size_t index) const { return catalogue_.at(index).get(); }
    size_t retiredCount() const { return retired_.size(); }

  private:
    template <typename Match>
    bool checkDmgTypeCanShoot(unsigned damageKind, bool &shooting, Match match) const;

    // Owns every record built; an entry is null when building its type failed.
    std::vector<std::unique_ptr<Weapon>> catalogue_;
    // Records of earlier campaigns, kept for the items that still use them
    // and freed at a later reset once none does.
    std::vector<std::unique_ptr<Weapon>> retired_;
    std::vector<Weapon *> pool_;      // not owned
    VectorModel<Weapon *> available_; // not owned
};

} // namespace cx_knl
