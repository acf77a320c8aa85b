#include "kernel/peds/city_behaviours.h"

namespace cx_knl {

PanicComponent::PanicComponent() {
    enabled_ = 0;
}

void PanicComponent::execute(const Behaviour::BehaviourParam &) {}
void PanicComponent::handleBehaviourEvent(const Behaviour::BehaviourEvent &) {}
void PanicComponent::calmDown(PedInstance *) {}
void PanicComponent::runAway(PedInstance *, Mission *) {}

void CriminalBehaviourComponent::execute(const Behaviour::BehaviourParam &) {}
void CriminalBehaviourComponent::handleBehaviourEvent(const Behaviour::BehaviourEvent &) {}
void CriminalBehaviourComponent::engageAttacker(PedInstance *, PedInstance *, Mission *) {}
void CriminalBehaviourComponent::calmDown(PedInstance *) {}

} // namespace cx_knl
