#include "kernel/peds/behaviour.h"

#include "kernel/peds/ped_instance.h"

namespace cx_knl {

Behaviour::~Behaviour() = default;

void Behaviour::execute(unsigned int /*elapsedMs*/, Mission * /*mission*/) {}

void Behaviour::handleBehaviourEvent(BehaviourEventType /*type*/, void * /*data*/) {}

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
    components_.clear();
}

} // namespace cx_knl
