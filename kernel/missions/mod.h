#pragma once

#include <array>
#include <string>

namespace cx_knl {

// A cybernetic modification. The mod catalogue builds each one once and
// everyone else shares it by pointer.
class Mod {
  public:
    enum EModType : int {
        kModTypeLegs = 0,
        kModTypeArms = 1,
        kModTypeChest = 2,
        kModTypeHeart = 3,
        kModTypeEyes = 4,
        kModTypeBrain = 5,
    };
    static constexpr int kNumModTypes = 6;

    // Version index: 0 is version 1.
    enum EModVersion : int {
        kModVersion1 = 0,
        kModVersion2 = 1,
        kModVersion3 = 2,
    };

    // A second sprite of 0 means the picture has only one.
    Mod(const std::string &name, EModType type, EModVersion version, int cost,
        const std::string &description, int sprite1, int sprite2);

    const std::string &name() const { return name_; }
    const std::string &description() const { return description_; }
    EModType type() const { return type_; }
    EModVersion version() const { return version_; }
    int cost() const { return cost_; }
    int sprite1() const { return sprite1_; }
    int sprite2() const { return sprite2_; }

  private:
    std::string name_;
    std::string description_;
    EModType type_;
    EModVersion version_;
    int cost_;
    int sprite1_;
    int sprite2_;
};

// Six mod slots, one per body part; the mods are the catalogue's.
class ModOwner {
  public:
    Mod *slot(Mod::EModType type) const { return slots_.at(type); }
    // Puts the mod into the slot of its own type.
    void addMod(Mod *mod) {
        if (mod != nullptr) {
            slots_.at(mod->type()) = mod;
        }
    }
    void clearSlot(Mod::EModType type) { slots_.at(type) = nullptr; }
    void clearSlots() { slots_.fill(nullptr); }

  private:
    std::array<Mod *, Mod::kNumModTypes> slots_{}; // not owned
};

} // namespace cx_knl
