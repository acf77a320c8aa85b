#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/point2d.h"

namespace cx_eng {

// How an animation plays. Other values are kept but neither wrap nor stop.
enum AnimationMode : int { kAnimationModeOnce = 0, kAnimationModeLoop = 1 };

// One animation a map object can show.
struct MapObjectAnimation {
    uint16_t animation = 0;
    uint8_t framesPerSecond = 0; // 0: does not advance
    AnimationMode mode = kAnimationModeOnce;
    uint32_t duration = 0; // ms; 0: no time limit
};

// Plays a map object's registered animations: turns elapsed time into frame
// steps and tells when a one-shot or timed animation has ended.
class AnimationPlayer {
  public:
    AnimationPlayer() = default;
    virtual ~AnimationPlayer() = default;

    uint16_t addAnimation(uint16_t animation, AnimationMode mode, uint8_t framesPerSecond,
                          uint32_t duration);
    uint16_t addAnimation(const MapObjectAnimation &animation);

    bool play(uint16_t position, uint8_t startFrame = 0, uint32_t duration = 0);
    virtual void loadAnimation(uint16_t position, uint32_t duration);
    // True exactly on the tick on which the animation ends.
    bool handleTick(uint32_t ms);
    void draw(const Point2D &position, uint16_t animationOffset, int colour);
    void resetAnimation();
    void reset();

    bool isPlaying() const { return playing_; }
    uint16_t currentPosition() const { return position_; }
    uint16_t currentAnimation() const { return animation_; }
    uint8_t framesPerSecond() const { return framesPerSecond_; }
    AnimationMode mode() const { return mode_; }
    uint32_t duration() const { return duration_; }
    uint8_t currentFrame() const { return frame_; }
    uint8_t lastFrame() const { return lastFrame_; }
    uint32_t frameTime() const { return frameTime_; }
    size_t queueSize() const { return queue_.size(); }

  private:
    std::vector<MapObjectAnimation> queue_;
    bool playing_ = false;
    uint16_t position_ = 0;
    uint16_t animation_ = 0;
    uint8_t framesPerSecond_ = 0;
    AnimationMode mode_ = kAnimationModeOnce;
    uint32_t duration_ = 0;
    uint8_t frame_ = 0;
    uint8_t lastFrame_ = 0;
    uint32_t frameTime_ = 0;
    uint32_t elapsed_ = 0;
    uint32_t limit_ = 0;
};

} // namespace cx_eng
