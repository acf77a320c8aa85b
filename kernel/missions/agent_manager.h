#pragma once

#include <array>
#include <cstddef>

#include "kernel/world/squad.h"
#include "utils/singleton.h"
#include "utils/vector_model.h"

namespace cx_utl {
class PortableFile;
struct FormatVersion;
} // namespace cx_utl

namespace cx_knl {

class Agent;
class ModManager;
class WeaponManager;

// Surnames of new agents.
inline constexpr int g_NumAgentNames = 69;
extern const char *const g_AgentNames[g_NumAgentNames];

// The company's agents between missions: numbered agent slots, which own
// the agents, and the four squad slots that say who goes on the next
// mission and in which order.
class AgentManager : public Singleton<AgentManager> {
  public:
    static constexpr size_t MAX_AGENT = 18;
    // The agents a new campaign starts with.
    static constexpr size_t kStartingAgents = 8;

    AgentManager();
    // Deletes the agents; the slot list then goes, telling its listeners.
    ~AgentManager() override;
    AgentManager(const AgentManager &) = delete;
    AgentManager &operator=(const AgentManager &) = delete;

    // The eight agents of a new campaign, each with a loaded pistol, the
    // first four in the squad.
    void reset(bool allFemale);
    // Deletes every agent with the weapons it still holds and empties all
    // slots, squad included.
    void destroy();
    void clearSquad() { squad_.fill(nullptr); }
    void loadAgents() {}

    // A recruit in the lowest empty agent slot, named at random and, unless
    // `female`, of a random sex; null, drawing nothing, when all are taken.
    Agent *createAgent(bool female);
    // Takes the agent into the lowest empty agent slot; the slot, or
    // MAX_AGENT (and the agent deleted) when all are taken.
    size_t addAgent(Agent *agent);
    // Deletes the agent of the squad slot (0..3), emptying its agent slot
    // and every squad slot that holds it.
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
    int nextNameIndex() const { return nextName_; }

    void setWeaponManager(WeaponManager *weapons) { weapons_ = weapons; }
    void setModManager(ModManager *mods) { mods_ = mods; }

    bool saveToFile(cx_utl::PortableFile &file) const;
    // Reads into the roster as it stands, reusing the agents of slots
    // stored as present and deleting those of slots stored as empty.
    bool loadFromFile(cx_utl::PortableFile &file, const cx_utl::FormatVersion &version);

  private:
    // Deletes the agent of the slot, weapons first, and unseats it.
    void deleteAgentAt(size_t slot);
    void loadMods(cx_utl::PortableFile &file, Agent &agent);
    void loadWeapons(cx_utl::PortableFile &file, Agent &agent);
    // The first agent with the id not yet seated in the squad, or null.
    Agent *unseatedAgentWithId(int id) const;

    VectorModel<Agent *> agents_; // owned, always MAX_AGENT entries
    std::array<Agent *, Squad::kMaxSlot> squad_{};
    int nextName_ = 0;
    WeaponManager *weapons_ = nullptr; // not owned
    ModManager *mods_ = nullptr;       // not owned
};

} // namespace cx_knl
