#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "kernel/world/shootable_map_object.h"

namespace cx_knl {

// The fixed furniture of a mission map, built from the level file's static
// records. The mission owns every static.
class Static : public ShootableMapObject {
  public:
    enum StaticType : int {
        kStaticTypePlain = 0,
        kStaticTypeAnimated = 1,
        kStaticTypeSemaphore = 2,
        kStaticTypeDoor = 3,
        kStaticTypeLargeDoor = 4,
        kStaticTypeTree = 5,
        kStaticTypeWindow = 6,
        kStaticTypeAnimWindow = 7,
        kStaticTypeNeonSign = 8,
    };

    enum StateDoors : int {
        kStateDoorsClosed = 0,
        kStateDoorsClosing = 1,
        kStateDoorsOpen = 2,
        kStateDoorsOpening = 3,
    };

    static constexpr int kStaticOrientationNS = 0;
    static constexpr int kStaticOrientationEW = 2;

    // The static record of the level file.
    static constexpr size_t kRecordSize = 30;
    static constexpr size_t kRecordOffX = 4;
    static constexpr size_t kRecordTileX = 5;
    static constexpr size_t kRecordOffY = 6;
    static constexpr size_t kRecordTileY = 7;
    static constexpr size_t kRecordZ = 8;
    static constexpr size_t kRecordFirstAnim = 14;
    static constexpr size_t kRecordFrameIndex = 16;
    static constexpr size_t kRecordCurrentAnim = 18;
    static constexpr size_t kRecordSubtype = 25;
    static constexpr size_t kRecordDirection = 26;

    // The orientation a record's direction byte gives.
    static int orientationFromDirection(uint8_t direction);

    // The static a record describes; null for a subtype without a kind or a
    // record shorter than kRecordSize.
    static std::unique_ptr<Static> loadInstance(std::span<const uint8_t> record, uint16_t id,
                                                Map *map);

    Static(uint16_t id, Map *map, StaticType type);

    virtual void setOrientation(int orientation);

    StaticType staticType() const { return staticType_; }
    int orientation() const { return orientation_; }
    uint8_t subtype() const { return subtype_; }
    void setSubtype(uint8_t subtype) { subtype_ = subtype; }
    uint16_t animBase() const { return animBase_; }
    void setAnimBase(uint16_t anim) { animBase_ = anim; }

  protected:
    // The animation player draws at the object's offsets, unshifted.
    void drawPlain(const cx_eng::Point2D &screenPos);
    // The animation on display when animBase is 0.
    uint16_t baseOrShownAnimation() const;

    StaticType staticType_;
    int orientation_ = kStaticOrientationNS;
    uint8_t subtype_ = 0;
    uint16_t animBase_ = 0;
};

// A plain or animated object: furniture, signs that only play.
class EtcObj : public Static {
  public:
    EtcObj(uint16_t id, Map *map, uint16_t anim, StaticType type);

    void draw(const cx_eng::Point2D &screenPos) override;
    void setOrientation(int orientation) override;
};

// A traffic light: bobs, cycles its colours, falls when destroyed.
class Semaphore : public Static {
  public:
    static constexpr uint16_t kSemaphoreMaxColorAnim = 4;
    static constexpr uint16_t kSemaphoreDamagedOffset = 4;
    static constexpr uint16_t kSemaphoreAnim = 1040;
    static constexpr unsigned int kColourPeriodMs = 700;

    Semaphore(uint16_t id, Map *map, uint16_t colour);

    void draw(const cx_eng::Point2D &screenPos) override;
    uint16_t getDrawAnimation() const override;
    void doUpdateState(unsigned int ms) override;
    void handleHit(DamageToInflict &damage) override;

    uint16_t colour() const { return colour_; }
    int fallDistance() const { return fallDistance_; }

  private:
    int remainder_ = 0;
    int fallDistance_ = 0;
    int bobStep_ = 1;
    unsigned int colourElapsed_ = 0;
    uint16_t colour_;
};

class NeonSign : public Static {
  public:
    NeonSign(uint16_t id, Map *map, uint16_t anim, uint16_t frameIndex);

    void draw(const cx_eng::Point2D &screenPos) override;
    void setOrientation(int orientation) override;
};

// A window that breaks.
class WindowObj : public Static {
  public:
    enum StateWindows : int {
        kWindowStateClosed = 0,
        kWindowStateOpen = 1,
        kWindowStateBroken = 2
    };

    WindowObj(uint16_t id, Map *map, StateWindows state, uint16_t anim);

    void draw(const cx_eng::Point2D &screenPos) override;
    void handleAnimationEnded() override;
    void handleHit(DamageToInflict &damage) override;
    void setOrientation(int orientation) override;

    StateWindows windowState() const { return windowState_; }

  private:
    void registerAnimations(uint16_t stateAnim, uint16_t breaking, uint16_t broken);

    StateWindows windowState_;
    uint16_t stateAnimPos_ = 0;
    uint16_t breakingPos_ = 0;
    uint16_t brokenPos_ = 0;
};

// A tree that burns down.
class Tree : public Static {
  public:
    static constexpr unsigned int kBurningMs = 10000;

    Tree(uint16_t id, Map *map, uint16_t anim);

    void draw(const cx_eng::Point2D &screenPos) override;
    void handleAnimationEnded() override;
    void handleHit(DamageToInflict &damage) override;

  private:
    uint16_t normalPos_ = 0;
    uint16_t burningPos_ = 0;
    uint16_t burntPos_ = 0;
};

// A lit window: its light switches on and off at random times.
class AnimWindow : public Static {
  public:
    AnimWindow(uint16_t id, Map *map, uint16_t anim);

    void draw(const cx_eng::Point2D &screenPos) override;
    void handleAnimationEnded() override;
    void setOrientation(int orientation) override;

    void playLightOffAnimation();
    void playLightSwitchingAnimation();
    void playLightOnAnimation();
    // The three extra animations, with a duration (0: none).
    void playExtraAnimation(int which, unsigned int durationMs);

    // Positions of the six animations in the player.
    enum Slot : int {
        kSlotLightOff = 0,
        kSlotSwitching = 1,
        kSlotLightOn = 2,
        kSlotExtra1 = 3,
        kSlotExtra2 = 4,
        kSlotExtra3 = 5,
        kNumSlots = 6,
    };
    uint16_t slotPosition(Slot slot) const { return slots_[slot]; }

  private:
    void registerAnimations(uint16_t anim);

    uint16_t slots_[kNumSlots] = {};
};

} // namespace cx_knl
