/*
 * Keeps the company's roster in MAX_AGENT owned slots, plus a squad array of borrowed pointers
 * into them. Every path that deletes an agent goes through deleteAgentAt, which also unseats the
 * agent from the squad, so no squad entry is left pointing at a deleted agent. Files are written
 * in this order: the name index, then a presence byte and record for each slot, then the squad
 * ids. Loading reads them in the same order, with the mods and weapons read here after each agent
 * record.
 */
#include "kernel/missions/agent_manager.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "kernel/missions/agent.h"
#include "kernel/missions/mod_manager.h"
#include "kernel/missions/weapon_manager.h"
#include "kernel/world/weapon_instance.h"
#include "utils/portable_file.h"

namespace cx_knl {

const char *const g_AgentNames[g_NumAgentNames] = {
    "ABBOTT",   "ADLER",    "AHERN",   "AINSLEY",  "ALCOTT",  "ARDEN",    "ASHBY",    "AVERY",
    "BAINES",   "BARLOW",   "BECKETT", "BELLAMY",  "BRANDT",  "BRENNAN",  "CALDER",   "CARVER",
    "CHANDLER", "CORBIN",   "CROFT",   "DALTON",   "DEVLIN",  "DORSEY",   "DRAKE",    "DUNMORE",
    "EASTON",   "ELLIS",    "EMERY",   "FARRELL",  "FENWICK", "FLETCHER", "GARRICK",  "GRAVES",
    "HALLORAN", "HARDING",  "HASKELL", "HOLLOWAY", "IRVING",  "JAGGER",   "KEATON",   "KESSLER",
    "LANGLEY",  "LOCKE",    "MADDOX",  "MERCER",   "MORROW",  "NASH",     "NORCROSS", "OAKLEY",
    "PARRISH",  "PRESCOTT", "QUINLAN", "RADCLIFF", "RAINES",  "ROURKE",   "SAXON",    "SHELBY",
    "SINCLAIR", "SLATER",   "STROUD",  "TALBOT",   "THORNE",  "TREMAINE", "VANCE",    "WARDELL",
    "WESTON",   "WINSLOW",  "YATES",   "YORKE",    "ZANDER",
};

AgentManager::AgentManager() {
    for (size_t i = 0; i < MAX_AGENT; ++i) {
        // The model always holds MAX_AGENT entries, so direct indexing into elements() stays in
        // range.
        agents_.add(nullptr);
    }
}

AgentManager::~AgentManager() {
    destroy();
}

void AgentManager::reset(bool allFemale) {
    nextName_ = 0;
    destroy();
    Weapon *pistol = weapons_ != nullptr ? weapons_->getWeapon(Weapon::kWeaponTypePistol) : nullptr;
    for (size_t k = 0; k < kStartingAgents; ++k) {
        // Example: without allFemale, agents 0, 2, 4 and 6 are female and the odd ones male.
        const bool female = k % 2 == 0 || allFemale;
        auto agent = std::make_unique<Agent>(g_AgentNames[nextName_++], female);
        // A missing pistol or a failed instance leaves the agent unarmed rather than failing the
        // reset.
        if (std::unique_ptr<WeaponInstance> weapon = WeaponInstance::createInstance(pistol, -1)) {
            agent->addWeapon(weapon.release());
        }
        agents_.elements()[k] = agent.release();
        agents_.fireModelChanged();
    }
    for (size_t s = 0; s < Squad::kMaxSlot; ++s) {
        // The first kMaxSlot agents of a new campaign form the squad.
        squad_[s] = agents_.elements()[s];
    }
}

void AgentManager::deleteAgentAt(size_t slot) {
    // The slot is emptied before the delete, so the roster never holds a deleted pointer.
    Agent *agent = std::exchange(agents_.elements()[slot], nullptr);
    if (agent == nullptr) {
        return;
    }
    std::replace(squad_.begin(), squad_.end(), agent, static_cast<Agent *>(nullptr));
    agent->destroyAllWeapons();
    delete agent;
    agents_.fireModelChanged();
}

void AgentManager::destroy() {
    for (size_t slot = 0; slot < MAX_AGENT; ++slot) {
        deleteAgentAt(slot);
    }
    // Also clears squad entries that point at agents held in no roster slot.
    clearSquad();
}

Agent *AgentManager::createAgent(bool female) {
    std::vector<Agent *> &slots = agents_.elements();
    auto empty = std::find(slots.begin(), slots.end(), nullptr);
    if (empty == slots.end()) {
        return nullptr;
    }
    // Names are drawn at random here, unlike the in-order names of reset, and can repeat.
    const char *name = g_AgentNames[std::rand() % g_NumAgentNames];
    const bool isFemale = female || std::rand() % 2 == 0;
    *empty = new Agent(name, isFemale);
    agents_.fireModelChanged();
    return *empty;
}

size_t AgentManager::addAgent(Agent *agent) {
    std::vector<Agent *> &slots = agents_.elements();
    auto empty = std::find(slots.begin(), slots.end(), nullptr);
    if (empty == slots.end()) {
        // Ownership passes in every case: a full roster deletes the agent.
        delete agent;
        return MAX_AGENT;
    }
    *empty = agent;
    agents_.fireModelChanged();
    return static_cast<size_t>(empty - slots.begin());
}

void AgentManager::destroyAgentSlot(size_t squadSlot) {
    Agent *agent = squadMember(squadSlot);
    if (agent == nullptr) {
        return;
    }
    std::vector<Agent *> &slots = agents_.elements();
    auto held = std::find(slots.begin(), slots.end(), agent);
    if (held != slots.end()) {
        deleteAgentAt(static_cast<size_t>(held - slots.begin()));
        return;
    }
    // Seated but in no agent slot: not the roster's to delete.
    std::replace(squad_.begin(), squad_.end(), agent, static_cast<Agent *>(nullptr));
}

void AgentManager::setSquadMember(size_t squadSlot, Agent *agent) {
    if (squadSlot < Squad::kMaxSlot) {
        squad_[squadSlot] = agent;
    }
}

bool AgentManager::isSquadSlotActive(size_t squadSlot) const {
    const Agent *agent = squadMember(squadSlot);
    return agent != nullptr && agent->isActive();
}

size_t AgentManager::getSquadSlotForAgent(const Agent *agent) const {
    if (agent == nullptr) {
        return Squad::kMaxSlot;
    }
    auto it = std::find(squad_.begin(), squad_.end(), agent);
    // When the agent is not seated, find returns end, and that distance is kMaxSlot.
    return static_cast<size_t>(it - squad_.begin());
}

bool AgentManager::saveToFile(cx_utl::PortableFile &file) const {
    file.write32(static_cast<uint32_t>(nextName_));
    for (const Agent *agent : agents_.elements()) {
        file.write8b(agent != nullptr);
        if (agent != nullptr) {
            agent->saveToFile(file);
        }
    }
    for (const Agent *agent : squad_) {
        // 0 marks an empty squad slot; ids given out start at 1.
        file.write32(agent != nullptr ? static_cast<uint32_t>(agent->getId()) : 0);
    }
    return true;
}

void AgentManager::loadMods(cx_utl::PortableFile &file, Agent &agent) {
    // A damaged count is read on only to the end of the file; the six slots
    // hold no more than six mods whatever it says.
    const uint32_t count = file.read32();
    for (uint32_t i = 0; i < count && file; ++i) {
        const uint32_t type = file.read32();
        const uint32_t stored = file.read32();
        if (!file || type >= static_cast<uint32_t>(Mod::kNumModTypes) || mods_ == nullptr) {
            // A bad type still consumes its pair, so the pairs after it stay aligned.
            continue;
        }
        // Stored 2 maps to version 3 and 1 to version 2; any other value loads as version 1.
        const Mod::EModVersion version = stored == 2   ? Mod::kModVersion3
                                         : stored == 1 ? Mod::kModVersion2
                                                       : Mod::kModVersion1;
        agent.addMod(mods_->getMod(static_cast<Mod::EModType>(type), version));
    }
}

void AgentManager::loadWeapons(cx_utl::PortableFile &file, Agent &agent) {
    // Pairs past a full inventory are read past, so that the section stays
    // in step, but build no item.
    const uint32_t count = file.read32();
    for (uint32_t i = 0; i < count && file; ++i) {
        const uint32_t type = file.read32();
        const int32_t ammo = file.reads32();
        if (!file || agent.numWeapons() >= WeaponHolder::kMaxHoldedWeapons ||
            type < static_cast<uint32_t>(Weapon::kFirstWeaponType) ||
            type > static_cast<uint32_t>(Weapon::kLastWeaponType) || weapons_ == nullptr) {
            continue;
        }
        Weapon *weapon = weapons_->getWeapon(static_cast<Weapon::WeaponType>(type));
        if (weapon == nullptr) {
            continue;
        }
        // -1 asks for a full load; anything else stays within what the
        // weapon can hold.
        const int load = ammo == -1 ? -1 : std::clamp(ammo, 0, std::max(weapon->ammoCapacity(), 0));
        agent.addWeapon(WeaponInstance::createInstance(weapon, load).release());
    }
}

Agent *AgentManager::unseatedAgentWithId(int id) const {
    for (Agent *agent : agents_.elements()) {
        if (agent != nullptr && agent->getId() == id &&
            std::find(squad_.begin(), squad_.end(), agent) == squad_.end()) {
            return agent;
        }
    }
    return nullptr;
}

bool AgentManager::loadFromFile(cx_utl::PortableFile &file, const cx_utl::FormatVersion &version) {
    nextName_ = file.reads32();
    for (size_t slot = 0; slot < MAX_AGENT; ++slot) {
        if (!file.read8b()) {
            deleteAgentAt(slot);
            continue;
        }
        Agent *agent = agents_.elements()[slot];
        if (agent == nullptr) {
            // This constructor takes an id from the counter; the record read next overwrites it.
            agent = new Agent("", true);
            agents_.elements()[slot] = agent;
            agents_.fireModelChanged();
        }
        agent->loadFromFile(file, version);
        // The same order saveToFile writes: the agent's own fields, then mods, then weapons.
        loadMods(file, *agent);
        loadWeapons(file, *agent);
    }
    clearSquad();
    for (size_t s = 0; s < Squad::kMaxSlot; ++s) {
        const int id = file.reads32();
        if (id != 0) {
            // An id stored twice seats its agent once.
            squad_[s] = unseatedAgentWithId(id);
        }
    }
    return true;
}

} // namespace cx_knl
