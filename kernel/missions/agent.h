#pragma once

#include <string>

#include "kernel/missions/mod.h"
#include "kernel/world/weapon_holder.h"

namespace cx_knl {

// A company agent between missions: a name, its weapons and its mods. The
// roster owns the agents; the mods belong to the mod catalogue.
class Agent : public WeaponHolder, public ModOwner {
  public:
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

  private:
    int id_;
    std::string name_;
    bool female_;
    bool active_ = true;
};

} // namespace cx_knl
