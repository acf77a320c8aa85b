#pragma once

#include <cstdint>
#include <vector>

#include "kernel/missions/objective_desc.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/world_point.h"

namespace cx_knl {

class MapObject;
class Mission;
class PedInstance;

// An objective about one object of the mission's lists, which it does not own.
class TargetObjective : public ObjectiveDesc {
  public:
    MapObject *target() const { return target_; }

  protected:
    TargetObjective(MapObject *target, const char *messageKey);
    // Tells the screens which object to point at.
    void handleStart() override;

    MapObject *target_;
};

// Won once the target ped is persuaded; lost when it is gone.
class ObjPersuade : public TargetObjective {
  public:
    explicit ObjPersuade(MapObject *target);

  protected:
    void doEvaluate(Mission *mission) override;
};

// Won once the target ped is gone; lost when it leaves the map alive.
class ObjAssassinate : public TargetObjective {
  public:
    explicit ObjAssassinate(MapObject *target);

  protected:
    void doEvaluate(Mission *mission) override;
};

// Won once the target ped has finished its route alive; lost when it is gone.
class ObjProtect : public TargetObjective {
  public:
    explicit ObjProtect(MapObject *target);

  protected:
    void doEvaluate(Mission *mission) override;
};

// Won once the vehicle is destroyed.
class ObjDestroyVehicle : public TargetObjective {
  public:
    explicit ObjDestroyVehicle(MapObject *target);

  protected:
    void doEvaluate(Mission *mission) override;
};

// Won once one of our agents drives the vehicle; lost when it is destroyed.
class ObjUseVehicle : public TargetObjective {
  public:
    explicit ObjUseVehicle(MapObject *target);

  protected:
    void doEvaluate(Mission *mission) override;
};

// Won once one of our agents holds the weapon; lost when it is destroyed.
class ObjTakeWeapon : public TargetObjective {
  public:
    explicit ObjTakeWeapon(MapObject *target);

  protected:
    void doEvaluate(Mission *mission) override;
};

// Won once no ped after the squad of the aimed group is left on the map.
class ObjEliminate : public ObjectiveDesc {
  public:
    // Police and enemy agents are the only groups a level aims at; any other
    // mask aims at nobody.
    explicit ObjEliminate(PedInstance::objGroupDefMasks mask);

    uint32_t subIdMask() const { return subIdMask_; }

  protected:
    void doEvaluate(Mission *mission) override;

    uint32_t subIdMask_ = 0;
};

// An objective about a place.
class LocationObjective : public ObjectiveDesc {};

// Won once the listed peds and the living squad are all near the point; lost
// when a listed ped is gone.
class ObjEvacuate : public LocationObjective {
  public:
    // Closer than 512 world units counts as there.
    static constexpr int64_t kReachSquared = 262143;

    // The point in world units; the peds are not owned.
    ObjEvacuate(int x, int y, int z, const std::vector<PedInstance *> &peds);

    const WorldPoint &point() const { return point_; }
    const std::vector<PedInstance *> &peds() const { return peds_; }

  protected:
    // Tells the screens where the point is.
    void handleStart() override;
    void doEvaluate(Mission *mission) override;

    bool isNear(const PedInstance *ped) const;

    WorldPoint point_;
    std::vector<PedInstance *> peds_;
};

// Fired when an objective about one object starts.
struct TargetObjectiveStartedEvent {
    MapObject *target;
};

// Fired when an evacuation starts, with its point in world units.
struct EvacuateObjectiveStartedEvent {
    WorldPoint point;
};

} // namespace cx_knl
