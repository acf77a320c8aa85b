/*
 * Runs a ped's behaviour components each tick and passes events to them, while letting a component
 * replace or destroy the component list in the middle of a pass without freeing the component that
 * is still running. Each pass increments passes_ and records generation_. destroyComponents bumps
 * generation_, which stops any loop in progress, and parks the old components in retired_ while a
 * pass is open. endPass frees them only when the outermost pass closes, so nested passes, such as
 * an event raised from inside execute, never touch freed components. The queries scan the list by
 * dynamic type.
 */
#include "kernel/peds/behaviour.h"

#include "kernel/peds/city_behaviours.h"
#include "kernel/peds/hostile_behaviour.h"
#include "kernel/peds/ped_instance.h"

namespace cx_knl {

Behaviour::~Behaviour() = default;

void Behaviour::execute(unsigned int elapsedMs, Mission *mission) {
    // A dead, dying or staggered ped does nothing; no pass has been opened yet, so returning here
    // needs no endPass.
    if (owner_->health() < 1 || owner_->isDying() || owner_->isState(kPedActionStateHit)) {
        return;
    }
    const bool inVehicle = owner_->inVehicle() != nullptr;
    // Our agents in a vehicle skip every component; any other ped in a vehicle runs only the
    // components that act in vehicles.
    if (inVehicle && owner_->isOurAgent() != 0) {
        return;
    }
    const BehaviourParam param{elapsedMs, mission, owner_};
    ++passes_;
    const uint32_t generation = generation_;
    // The generation check ends the loop right after a component swapped the list, so the index
    // never walks into the new list; the new components first act on the next call.
    for (size_t i = 0; i < components_.size() && generation == generation_; ++i) {
        BehaviourComponent *component = components_[i].get();
        if (component->isEnabled() && (!inVehicle || component->actsInVehicle())) {
            component->execute(param);
        }
    }
    endPass();
}

void Behaviour::handleBehaviourEvent(BehaviourEventType type, void *data) {
    // Inside a vehicle only the ejection event gets through, so components can react to being
    // thrown out.
    if (owner_->inVehicle() != nullptr && type != kBehvEvtEjectedFromVehicle) {
        return;
    }
    const BehaviourEvent event{owner_, type, data};
    ++passes_;
    const uint32_t generation = generation_;
    for (size_t i = 0; i < components_.size() && generation == generation_; ++i) {
        components_[i]->handleBehaviourEvent(event);
    }
    endPass();
}

void Behaviour::endPass() {
    // Only the outermost pass frees retired components: an outer loop may still be inside the
    // component that triggered the swap.
    if (--passes_ == 0) {
        retired_.clear();
    }
}

void Behaviour::addComponent(std::unique_ptr<BehaviourComponent> component) {
    if (component) {
        components_.push_back(std::move(component));
    }
}

void Behaviour::replaceAllcomponentsBy(std::unique_ptr<BehaviourComponent> component) {
    destroyComponents();
    addComponent(std::move(component));
}

void Behaviour::destroyComponents() {
    ++generation_;
    // With no pass open nothing can still be running, so the old components are freed at once by
    // the clear below.
    if (passes_ > 0) {
        for (auto &component : components_) {
            retired_.push_back(std::move(component));
        }
    }
    components_.clear();
}

bool Behaviour::isInPanic() const {
    for (const auto &component : components_) {
        if (const auto *panic = dynamic_cast<const PanicComponent *>(component.get())) {
            // Panic state 1 is the one fleeFrom sets, and criminal state 2 the one set when it
            // runs from its attacker.
            if (panic->state() == 1) {
                return true;
            }
        } else if (const auto *criminal =
                       dynamic_cast<const CriminalBehaviourComponent *>(component.get())) {
            if (criminal->state() == 2) {
                return true;
            }
        }
    }
    return false;
}

bool Behaviour::hasHostileEngaged() const {
    for (const auto &component : components_) {
        const auto *hostile =
            dynamic_cast<const PlayerHostileBehaviourComponent *>(component.get());
        if (hostile != nullptr &&
            hostile->state() == PlayerHostileBehaviourComponent::kStateEngaged) {
            return true;
        }
    }
    return false;
}

void Behaviour::engageHostileTarget(PedInstance *target) {
    // Opens a pass like execute, so the scan survives a component replacing the list from inside
    // followAndShootTarget.
    ++passes_;
    const uint32_t generation = generation_;
    for (size_t i = 0; i < components_.size() && generation == generation_; ++i) {
        if (auto *hostile = dynamic_cast<PlayerHostileBehaviourComponent *>(components_[i].get())) {
            hostile->followAndShootTarget(owner_, target);
        }
    }
    endPass();
}

} // namespace cx_knl
