#include "kernel/missions/agent_manager.h"

#include <algorithm>
#include <utility>

#include "kernel/missions/agent.h"

namespace cx_knl {

AgentManager::AgentManager() {
    for (size_t i = 0; i < MAX_AGENT; ++i) {
        agents_.add(nullptr);
    }
}

AgentManager::~AgentManager() {
    destroy();
}

void AgentManager::destroy() {
    for (Agent *&slot : agents_.elements()) {
        if (slot != nullptr) {
            Agent *agent = std::exchange(slot, nullptr);
            agent->destroyAllWeapons();
            delete agent;
            agents_.fireModelChanged();
        }
    }
    clearSquad();
}

size_t AgentManager::addAgent(Agent *agent) {
    std::vector<Agent *> &slots = agents_.elements();
    auto empty = std::find(slots.begin(), slots.end(), nullptr);
    if (empty == slots.end()) {
        delete agent;
        return MAX_AGENT;
    }
    *empty = agent;
    agents_.fireModelChanged();
    return static_cast<size_t>(empty - slots.begin());
}

void AgentManager::destroyAgentSlot(size_t squadSlot) {
    if (squadSlot >= Squad::kMaxSlot || squad_[squadSlot] == nullptr) {
        return;
    }
    Agent *agent = std::exchange(squad_[squadSlot], nullptr);
    std::vector<Agent *> &slots = agents_.elements();
    std::replace(slots.begin(), slots.end(), agent, static_cast<Agent *>(nullptr));
    agent->destroyAllWeapons();
    delete agent;
    agents_.fireModelChanged();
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
    return static_cast<size_t>(it - squad_.begin());
}

} // namespace cx_knl
