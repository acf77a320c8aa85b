#pragma once

#include <vector>

#include "kernel/world/static.h"

namespace cx_knl {

class Mission;

// A building door: opens for a live ped in its cells, closes 800 ms after
// the last one has left.
class Door : public Static {
  public:
    static constexpr int kCloseDelayMs = 800;
    static constexpr int kHeight = 196;
    // Door pictures come in groups of eight from here.
    static constexpr uint16_t kFirstGroupAnim = 1077;
    static constexpr uint16_t kLastGroupAnim = 1116;

    Door(uint16_t id, Map *map, uint16_t anim, StateDoors state);

    void draw(const cx_eng::Point2D &screenPos) override;
    void doUpdateState(unsigned int ms) override;
    void handleAnimationEnded() override;
    void handleHit(DamageToInflict &damage) override;
    void setOrientation(int orientation) override;

    void setStateTo(StateDoors state);

    StateDoors doorState() const { return doorState_; }
    int doorSound() const { return doorSound_; }
    int closeTimer() const { return closeTimer_; }
    // The sound of a door group; animations inside the groups are brought to
    // their group start first.
    static int soundForAnimation(uint16_t anim);
    // The start of the group of 8 an animation lies in (unchanged outside).
    static uint16_t groupStart(uint16_t anim);

  private:
    void registerAnimations(uint16_t closed);

    uint16_t doorAnimClosed_ = 0;
    uint16_t doorAnimClosing_ = 0;
    uint16_t doorAnimOpen_ = 0;
    uint16_t doorAnimOpening_ = 0;
    StateDoors doorState_ = kStateDoorsClosed;
    int doorSound_ = 16;
    int closeTimer_ = 0;
};

// A gate across a road: opens for vehicles, holds back movers, crushes the
// peds in its middle as it closes and takes its cells out of the walkable
// set while it is not open.
class LargeDoor : public Static {
  public:
    static constexpr uint16_t kAnimEW = 392;
    static constexpr uint16_t kAnimNS = 395;
    static constexpr int kHeight = 192;

    LargeDoor(uint16_t id, Map *map, uint16_t anim);
    // Gives the blocked cells back to the walkers.
    ~LargeDoor() override;

    void draw(const cx_eng::Point2D &screenPos) override;
    void doUpdateState(unsigned int ms) override;
    void handleAnimationEnded() override;
    void handleHit(DamageToInflict &damage) override;
    void setOrientation(int orientation) override;

    void setStateTo(StateDoors state);
    // Lists the flood-grid cells the gate blocks in `mission` and blocks them
    // unless the gate is open; null forgets the mission and the cells.
    void initNavigationBlocker(Mission *mission);

    StateDoors gateState() const { return gateState_; }
    const std::vector<int> &blockedCells() const { return blockedCells_; }
    Mission *gateMission() const { return gateMission_; }

  private:
    void registerAnimations(uint16_t closed);
    void setSizeForOrientation();
    // The gate's mission, or the running one when it has none.
    Mission *mission() const;
    void setCellsWalkable(Mission *mission, bool walkable);

    uint16_t gateAnimClosed_ = 0;
    uint16_t gateAnimClosing_ = 0;
    uint16_t gateAnimOpening_ = 0;
    StateDoors gateState_ = kStateDoorsClosed;
    std::vector<int> blockedCells_;
    Mission *gateMission_ = nullptr; // not owned
};

} // namespace cx_knl
