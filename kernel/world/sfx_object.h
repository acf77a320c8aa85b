#pragma once

#include <cstdint>

#include "kernel/world/map_object.h"

namespace cx_knl {

class Mission;
class ShootableMapObject;

// A short-lived effect on the map: impacts, flames, smoke, traces and the
// mission's own markers. The mission owns it and deletes it once its life
// is over.
class SFXObject : public MapObject {
  public:
    enum SfxType : int {
        kSfxTypeUnknown = 0,
        kSfxTypeBulletHit = 1,
        kSfxTypeFlame = 2,
        kSfxTypeTracePuff = 3,
        kSfxTypeLaserHit = 4,
        kSfxTypeExplosionFire = 5,
        kSfxTypeSmoke = 6,
        kSfxTypeExplosionFlames = 7,
        kSfxTypeSelection = 8,
        kSfxTypeAgentMarker1 = 9,
        kSfxTypeAgentMarker2 = 10,
        kSfxTypeAgentMarker3 = 11,
        kSfxTypeAgentMarker4 = 12,
    };
    static constexpr int kLastSfxType = kSfxTypeAgentMarker4;

    // Every effect takes the next id of this process-wide counter.
    static inline uint16_t sfxIdCnt = 0;

    // `drawn` starts the animation as soon as the mission takes the effect;
    // the creator places it afterwards.
    SFXObject(Map *map, SfxType type, bool drawn, unsigned int durationMs);

    void draw(const cx_eng::Point2D &screenPos) override;
    void doUpdateState(unsigned int ms) override;
    void handleAnimationEnded() override;

    // Lifts smoke by 512 units, no higher than the top level.
    void correctZ(int levels);

    // One step of a flame trail; true when the trail must stop here.
    static bool stepFlamerPoint(Mission *mission, double &x, double &y, double &z, double dx,
                                double dy, double dz, bool checkObjects,
                                ShootableMapObject *shooter, ShootableMapObject **hitObject);

    SfxType sfxType() const { return sfxType_; }
    uint16_t animIndex() const { return animIndex_; }
    uint8_t startFrame() const { return startFrame_; }
    bool isLifeOver() const { return lifeOver_ != 0; }
    void setLifeOver(bool over) { lifeOver_ = over ? 1 : 0; }
    int riseRemainder() const { return riseRemainder_; }

  private:
    SfxType sfxType_;
    uint16_t animIndex_ = 0;
    uint8_t startFrame_ = 0;
    uint8_t lifeOver_ = 0;
    int riseRemainder_ = 0;
};

} // namespace cx_knl
