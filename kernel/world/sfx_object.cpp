/*
 * Builds map effects from a table indexed by type, which gives each its animation, play mode,
 * frame rate and whether it plays for a set duration. An effect ends as soon as its animation
 * ends. Only smoke moves: it rises a little every update and can be lifted once through correctZ.
 * stepFlamerPoint works out one random, wind-shifted step of a flame trail, keeps it on the map
 * and tests it for blockers; FlamerShot's constructor calls it step after step.
 */
#include "kernel/world/sfx_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kernel/missions/mission.h"
#include "kernel/world/map.h"
#include "utils/log.h"

namespace cx_knl {

namespace {

// The animation number goes to the player as it is; extraMs is added to the duration of timed
// effects.
struct SfxAnimation {
    uint16_t animation;
    cx_eng::AnimationMode mode;
    uint8_t fps;
    // Frames per second while the effect has a duration, when that differs.
    uint8_t fpsTimed;
    bool timed;      // plays for the constructor's duration
    bool loopsTimed; // loops instead when it has a duration
    unsigned int extraMs;
};

constexpr auto kSfxOnce = cx_eng::kAnimationModeOnce;
constexpr auto kSfxLoop = cx_eng::kAnimationModeLoop;

// Indexed by type; type 0 registers nothing.
constexpr SfxAnimation kAnimations[SFXObject::kLastSfxType + 1] = {
    {0, kSfxOnce, 0, 0, false, false, 0},    {382, kSfxOnce, 12, 12, true, false, 0},
    {383, kSfxOnce, 16, 16, true, true, 0},  {244, kSfxOnce, 6, 6, false, false, 0},
    {389, kSfxOnce, 6, 6, false, false, 0},  {390, kSfxOnce, 6, 3, true, false, 0},
    {391, kSfxOnce, 6, 3, true, false, 0},   {243, kSfxLoop, 8, 8, true, false, 3000},
    {601, kSfxOnce, 6, 6, false, false, 0},  {1951, kSfxLoop, 4, 4, false, false, 0},
    {1952, kSfxLoop, 4, 4, false, false, 0}, {1953, kSfxLoop, 4, 4, false, false, 0},
    {1954, kSfxLoop, 4, 4, false, false, 0},
};

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int sfxRoundHalfAway(double v) {
    return static_cast<int>(std::lround(v));
}

} // namespace

// The uint16_t id counter wraps to 0 after 65535.
SFXObject::SFXObject(Map *map, SfxType type, bool drawn, unsigned int durationMs)
    : MapObject(sfxIdCnt++, map, kNatureSfx), sfxType_(type) {
    setOnMap(drawn);
    // An unknown type would register no animation and so never end.
    if (type <= kSfxTypeUnknown || type > kLastSfxType) {
        sfxType_ = kSfxTypeUnknown;
        Log::error(Log::k_FLG_UI, "SFXObject", "SFXObject", "Sfx object of type Unknown created");
        lifeOver_ = 1;
        return;
    }
    // Flame with 500 ms loops at 16 fps for 500 ms. Type 7 loops at 8 fps for 3000 ms even when
    // given 0 ms. Types 5 and 6 drop to 3 fps when given a duration.
    const SfxAnimation &a = kAnimations[type];
    const bool hasDuration = durationMs != 0;
    cx_eng::AnimationMode mode = a.mode;
    if (a.loopsTimed && hasDuration) {
        mode = kSfxLoop;
    }
    const uint8_t fps = hasDuration ? a.fpsTimed : a.fps;
    // Untimed types ignore durationMs.
    const uint32_t duration = a.timed ? durationMs + a.extraMs : 0;
    animIndex_ = player_->addAnimation(a.animation, mode, fps, duration);
    // An untimed flame starts on frame 0 or 1 at random.
    if (type == kSfxTypeFlame && !hasDuration) {
        startFrame_ = static_cast<uint8_t>(std::rand() % 2);
    }
}

void SFXObject::draw(const cx_eng::Point2D &screenPos) {
    player_->draw(addOffs(screenPos), 0, -1);
}

void SFXObject::doUpdateState(unsigned int ms) {
    if (sfxType_ != kSfxTypeSmoke) {
        return;
    }
    // Smoke rises one unit for every 4 ms: 50 ms with no remainder lifts it 12 units and keeps 2.
    // The level is cleared and the full height, capped at the top level, goes to setOffZ.
    int z = pos_.tz * WorldPoint::kLevelUnits + pos_.oz;
    z += (riseRemainder_ + static_cast<int>(ms)) / 4;
    riseRemainder_ = static_cast<int>(ms % 4);
    if (map_ != nullptr) {
        z = std::min(z, (map_->maxZ() - 1) * WorldPoint::kLevelUnits);
    }
    pos_.tz = 0;
    setOffZ(z);
}

// Every ended animation ends the effect, looping ones included.
void SFXObject::handleAnimationEnded() {
    lifeOver_ = 1;
}

void SFXObject::correctZ(int levels) {
    if (sfxType_ != kSfxTypeSmoke) {
        return;
    }
    const int z = std::min(pos_.tz * WorldPoint::kLevelUnits + pos_.oz + 512,
                           (levels - 1) * WorldPoint::kLevelUnits);
    pos_.tz = 0;
    setOffZ(z);
}

bool SFXObject::stepFlamerPoint(Mission *mission, double &x, double &y, double &z, double dx,
                                double dy, double dz, bool checkObjects,
                                ShootableMapObject *shooter, ShootableMapObject **hitObject) {
    // The start point, rounded, is where the blocker test begins.
    const WorldPoint s(sfxRoundHalfAway(x), sfxRoundHalfAway(y), sfxRoundHalfAway(z));
    // Each step runs a random 38 to 48 units along the direction, and wind shifts it in x and y
    // only.
    const int t = std::rand() % 11 + 38;
    double wx = 0.0;
    double wy = 0.0;
    if (mission != nullptr) {
        mission->windDeltaPerSubstep(wx, wy);
    }
    double nx = x + dx * t + wx;
    double ny = y + dy * t + wy;
    double nz = z + dz * t;

    bool stop = false;
    // Going below 0 on any axis clamps that axis and stops the trail.
    for (double *c : {&nx, &ny, &nz}) {
        if (*c < 0.0) {
            stop = true;
            *c = 0.0;
        }
    }
    if (mission != nullptr) {
        const Map *map = mission->getMap();
        const int width = map != nullptr ? map->maxX() : 0;
        const int height = map != nullptr ? map->maxY() : 0;
        const int levels = mission->mapLevels();
        const auto clampTo = [&stop](double &c, int extent, int unit) {
            const double top = static_cast<double>(extent - 1) * unit;
            // A map without tiles or levels, extent 0, sets no upper limit.
            if (extent >= 1 && c > top) {
                stop = true;
                c = top;
            }
        };
        clampTo(nx, width, WorldPoint::kTileUnits);
        clampTo(ny, height, WorldPoint::kTileUnits);
        clampTo(nz, levels, WorldPoint::kLevelUnits);
    }
    WorldPoint e(sfxRoundHalfAway(nx), sfxRoundHalfAway(ny), sfxRoundHalfAway(nz));

    // A step already clamped at an edge is not tested for blockers.
    if (mission != nullptr && !stop) {
        const double ex = e.x - s.x;
        const double ey = e.y - s.y;
        const double ez = e.z - s.z;
        const double len = std::sqrt(ex * ex + ey * ey + ez * ez);
        if (len > 0.0) {
            if (checkObjects) {
                Mission::BlockerCriteria criteria;
                criteria.update = 1;
                criteria.ignoreObjects = 0;
                // One unit over the step's length, so rounding the end point does not put it out
                // of reach.
                criteria.range = len + 1.0;
                criteria.shooter = shooter;
                // A fresh slot: an object already in it would become the end.
                ShootableMapObject *blocker = nullptr;
                const uint8_t r =
                    mission->checkIfBlockersInShootingLine(s, criteria, &blocker, &e, nullptr);
                if (blocker != nullptr && hitObject != nullptr) {
                    *hitObject = blocker;
                }
                stop = (r & (Mission::kBMaskBlockerBlockedByTile |
                             Mission::kBMaskBlockerTargetObjectUpdated)) != 0;
            } else {
                // Without object checks, only tiles stop the step, and so does leaving the map.
                const uint8_t r = mission->checkBlockedByTile(s, &e, true, len + 1.0, nullptr);
                stop = (r & (Mission::kBMaskBlockerBlockedByTile |
                             Mission::kBMaskBlockerTargetOutOfMap)) != 0;
            }
        }
    }
    // The caller continues from the rounded end point.
    x = e.x;
    y = e.y;
    z = e.z;
    return stop;
}

} // namespace cx_knl
