#include "support/scene.h"

#include <stdexcept>

namespace cx_test {

Scene::Scene(const AsciiMap &ascii) : tiles_(ascii.tileManager()), map_(ascii.map(tiles_.get())) {
    if (cx_knl::MissionManager::singletonIfAny() != nullptr) {
        throw std::logic_error("a scene needs the only mission manager");
    }
    manager_ = std::make_unique<cx_knl::MissionManager>(tiles_.get());
    manager_->setMission(std::make_unique<cx_knl::Mission>(map_.get()));
}

Scene::~Scene() {
    manager_.reset();
}

cx_knl::PedInstance *Scene::addPed(cx_knl::PedInstance::PedType type, const cx_knl::TilePoint &pos,
                                   bool ourAgent) {
    const auto id = static_cast<uint16_t>(peds_.size());
    auto ped = std::make_unique<cx_knl::PedInstance>(id, map_.get(), type, ourAgent, 256);
    ped->setPosition(pos);
    ped->setGroupSubId(type);
    ped->setHealth(cx_knl::PedInstance::kAgentMaxHealth);
    ped->setStartHealth(cx_knl::PedInstance::kAgentMaxHealth);
    peds_.push_back(std::move(ped));
    mission().peds().push_back(peds_.back().get());
    return peds_.back().get();
}

bool Scene::buildNavigation() {
    return mission().buildNavigationGraph();
}

void Scene::tick(unsigned int ms) {
    for (cx_knl::PedInstance *ped : mission().peds()) {
        if (ped != nullptr) {
            ped->animate(ms);
        }
    }
}

} // namespace cx_test
