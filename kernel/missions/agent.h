#pragma once

#include <cstddef>
#include <string>

#include "kernel/missions/mod.h"
#include "kernel/world/weapon_holder.h"

namespace cx_utl {
class PortableFile;
struct FormatVersion;
} // namespace cx_utl

namespace cx_knl {

// A company agent between missions: a name, its weapons and its mods. The
// roster owns the agents; the mods belong to the mod catalogue.
class Agent : public WeaponHolder, public ModOwner {
  public:
    // Name bytes of a saved agent; saves of version 1.0 kept two more.
    static constexpr size_t kSavedNameSize = 13;
    static constexpr size_t kSavedNameSizeV10 = 15;

    // Gives each new agent its id; the first agent built gets 1.
    static inline int agentCnt = 1;

    Agent(const char *name, bool female);
    // Neither the weapons still held nor the mods are deleted here: the owner
    // calls destroyAllWeapons first where that is wanted.
    ~Agent() override;

    // Deselects, then deletes every weapon held.
    void destroyAllWeapons();

    int getId() const { return id_; }
    const std::string &getName() const { return name_; }
    void setName(const char *name) { name_ = name; }
    bool isFemale() const { return female_; }
    void setFemale(bool female) { female_ = female; }
    // Whether the agent goes on the next mission from its squad slot.
    bool isActive() const { return active_; }
    void setActive(bool active) { active_ = active; }

    // The whole record: own fields, then the mod and weapon lists.
    bool saveToFile(cx_utl::PortableFile &file) const;
    // Strips the mods and weapons, then reads the own fields up to the
    // reserved one; the lists that follow are the roster's to read.
    bool loadFromFile(cx_utl::PortableFile &file, const cx_utl::FormatVersion &version);

    // The name length of a saved agent in a file of that version.
    static size_t savedNameSize(const cx_utl::FormatVersion &version);

  private:
    // Takes the counter's value and moves it on, stopping at the largest id
    // rather than wrapping to negative ones.
    static int takeNextId();

    int id_;
    std::string name_;
    bool female_;
    bool active_ = true;
};

} // namespace cx_knl
