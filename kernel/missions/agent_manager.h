#pragma once

#include <array>
#include <cstddef>

#include "kernel/world/squad.h"
#include "utils/singleton.h"
#include "utils/vector_model.h"

namespace cx_knl {

class Agent;
class ModManager;
class WeaponManager;

// The company's agents between missions: numbered agent slots, which own
// the agents, and the four squad slots that say who goes on the next
// mission and in which order.
class AgentManager : public Singleton<AgentManager> {
  public:
    static constexpr size_t MAX_AGENT = 18;

    AgentManager();
    ~AgentManager() override;
    AgentManager(const AgentManager &) = delete;
    AgentManager &operator=(const AgentManager &) = delete;

    // Deletes every agent with the weapons it still holds and empties all
    // slots, squad included.
    void destroy();
    void clearSquad() { squad_.fill(nullptr); }
    void loadAgents() {}

    // Takes the agent into the lowest empty agent slot; the slot, or
    // MAX_AGENT (and the agent deleted) when all are taken.
    size_t addAgent(Agent *agent);
    // Deletes the agent of the squad slot (0..3), emptying both its slots.
    void destroyAgentSlot(size_t squadSlot);

    // Null for an empty slot or a slot past the squad.
    Agent *squadMember(size_t squadSlot) const {
        return squadSlot < Squad::kMaxSlot ? squad_[squadSlot] : nullptr;
    }
    // The agent must be one of the roster's, or null; a slot past the squad
    // is ignored.
    void setSquadMember(size_t squadSlot, Agent *agent);
    // Whether the squad slot holds an agent that goes on the next mission.
    bool isSquadSlotActive(size_t squadSlot) const;
    // Squad::kMaxSlot for null or an agent in no squad slot.
    size_t getSquadSlotForAgent(const Agent *agent) const;

    VectorModel<Agent *> &agents() { return agents_; }
    Agent *agent(size_t slot) const { return slot < MAX_AGENT ? agents_.at(slot) : nullptr; }

    void setWeaponManager(WeaponManager *weapons) { weapons_ = weapons; }
    void setModManager(ModManager *mods) { mods_ = mods; }

  private:
    VectorModel<Agent *> agents_; // owned, always MAX_AGENT entries
    std::array<Agent *, Squad::kMaxSlot> squad_{};
    int nextName_ = 0;
    WeaponManager *weapons_ = nullptr; // not owned
    ModManager *mods_ = nullptr;       // not owned
};

} // namespace cx_knl
