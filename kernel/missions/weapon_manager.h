#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/world/weapon.h"
#include "utils/singleton.h"
#include "utils/vector_model.h"

namespace cx_knl {

// The weapon catalogue: one Weapon per type, read from "ref/weapons.dat" on
// first use and kept for the whole run; items point to these records.
class WeaponManager : public Singleton<WeaponManager> {
  public:
    static constexpr const char *kWeaponsFile = "ref/weapons.dat";

    WeaponManager();
    ~WeaponManager() override;

    // Reads the table afresh and builds the type's record; the caller owns
    // it. Null, after a report, when the table cannot be read.
    static std::unique_ptr<Weapon> loadWeapon(Weapon::WeaponType type);

    // The catalogue's record of the type, built on first use; null when it
    // cannot be built. A record handed out this way is in the pool until it
    // becomes available to buy.
    Weapon *getWeapon(Weapon::WeaponType type);

    // Makes the type's record available to buy, keeping the list sorted by
    // type.
    void enableWeapon(Weapon::WeaponType type);
    bool isAvailable(const Weapon *weapon) const;
    Weapon *getAvailable(Weapon::WeaponType type) const;

    VectorModel<Weapon *> &availableWeapons() { return available_; }
    const std::vector<Weapon *> &pool() const { return pool_; }
    size_t catalogueSize() const { return catalogue_.size(); }

  private:
    // Owns every record built; an entry is null when building its type failed.
    std::vector<std::unique_ptr<Weapon>> catalogue_;
    std::vector<Weapon *> pool_;      // not owned
    VectorModel<Weapon *> available_; // not owned
};

} // namespace cx_knl
