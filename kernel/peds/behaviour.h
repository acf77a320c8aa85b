#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace cx_knl {

class BehaviourComponent;
class Mission;
class PedInstance;

// A ped's automatic conduct: the components it holds act each tick and hear
// every behaviour event.
class Behaviour {
  public:
    enum BehaviourEventType : int {
        kBehvEvtPersuaderSelected = 0,
        kBehvEvtPersuaderDeselected = 1,
        // Data: the DamageToInflict of the hit.
        kBehvEvtHit = 2,
        // Data: the ped that raised or lowered a shooting weapon.
        kBehvEvtPedArmed = 3,
        kBehvEvtPedDisarmed = 4,
        // Data: the Action::ActionType of the movement action that ended.
        kBehvEvtActionEnded = 5,
        // Data: the Vehicle to board.
        kBehvEvtEnterVehicle = 6,
        // Data: the vehicle, as a MapObject.
        kBehvEvtEjectedFromVehicle = 7,
    };

    struct BehaviourParam {
        uint32_t elapsed;
        Mission *mission;
        PedInstance *ped;
    };

    struct BehaviourEvent {
        PedInstance *ped;
        BehaviourEventType type;
        void *data;
    };

    explicit Behaviour(PedInstance *owner) : owner_(owner) {}
    Behaviour(const Behaviour &) = delete;
    Behaviour &operator=(const Behaviour &) = delete;
    virtual ~Behaviour();

    virtual void execute(unsigned int elapsedMs, Mission *mission);
    virtual void handleBehaviourEvent(BehaviourEventType type, void *data);

    PedInstance *owner() const { return owner_; }

    void addComponent(std::unique_ptr<BehaviourComponent> component);
    // Drops every component and keeps only this one.
    void replaceAllcomponentsBy(std::unique_ptr<BehaviourComponent> component);
    void destroyComponents();

    // A civilian in panic or a criminal on the run.
    bool isInPanic() const;
    // An enemy agent or guard fighting a target.
    bool hasHostileEngaged() const;
    // Every hostile component of the ped takes on the target.
    void engageHostileTarget(PedInstance *target);

    const std::vector<std::unique_ptr<BehaviourComponent>> &components() const {
        return components_;
    }

    // The first component of class T, or null.
    template <class T> T *getComponent() const {
        for (const auto &component : components_) {
            if (auto *found = dynamic_cast<T *>(component.get())) {
                return found;
            }
        }
        return nullptr;
    }

  protected:
    PedInstance *owner_; // not owned
    std::vector<std::unique_ptr<BehaviourComponent>> components_;

  private:
    // A component may replace the list while it acts: the old components
    // live on until the pass over them ends.
    int passes_ = 0;
    uint32_t generation_ = 0;
    std::vector<std::unique_ptr<BehaviourComponent>> retired_;
    void endPass();
};

class BehaviourComponent {
  public:
    BehaviourComponent() = default;
    BehaviourComponent(const BehaviourComponent &) = delete;
    BehaviourComponent &operator=(const BehaviourComponent &) = delete;
    virtual ~BehaviourComponent() = default;

    virtual void execute(const Behaviour::BehaviourParam &param) = 0;
    virtual void handleBehaviourEvent(const Behaviour::BehaviourEvent &event) = 0;
    // Whether the component acts while its ped, not one of ours, sits in a
    // vehicle; only a hostile agent's does.
    virtual bool actsInVehicle() const { return false; }
    // The ped leaves the mission (an editor removed it): drop every pointer
    // to it.
    virtual void forgetPed(const PedInstance * /*ped*/) {}

    bool isEnabled() const { return enabled_ != 0; }
    void setEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }

  protected:
    uint8_t enabled_ = 1;
};

} // namespace cx_knl
