#include "kernel/peds/hostile_behaviour.h"

namespace cx_knl {

// The combat and tactic layers come later; until then the ped only follows
// whatever actions it has.
void PlayerHostileBehaviourComponent::execute(const Behaviour::BehaviourParam &) {}

void PlayerHostileBehaviourComponent::handleBehaviourEvent(const Behaviour::BehaviourEvent &) {}

} // namespace cx_knl
