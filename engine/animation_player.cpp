/*
 * Plays one animation at a time from a queue of MapObjectAnimation entries. addAnimation appends
 * an entry and returns its index. play copies the chosen entry into the current state through the
 * overridable loadAnimation. handleTick turns elapsed milliseconds into frame steps, and draw
 * hands the current frame to AnimationManager, which also gives the last frame when play starts.
 */
#include "engine/animation_player.h"

#include "engine/animation_manager.h"

namespace cx_eng {

uint16_t AnimationPlayer::addAnimation(uint16_t animation, AnimationMode mode,
                                       uint8_t framesPerSecond, uint32_t duration) {
    return addAnimation(MapObjectAnimation{animation, framesPerSecond, mode, duration});
}

uint16_t AnimationPlayer::addAnimation(const MapObjectAnimation &animation) {
    queue_.push_back(animation);
    return static_cast<uint16_t>(queue_.size() - 1);
}

bool AnimationPlayer::play(uint16_t position, uint8_t startFrame, uint32_t duration) {
    // An index past the queue clears the current selection and reports failure; the queue itself
    // stays.
    if (position >= queue_.size()) {
        reset();
        return false;
    }
    // Asking again for the running animation does not restart it.
    if (position == position_ && duration == 0 && startFrame == 0 && playing_) {
        return true;
    }
    loadAnimation(position, duration);
    position_ = position;
    frame_ = startFrame;
    // Without an AnimationManager the last frame is 0, so a looping animation stays on frame 0.
    lastFrame_ =
        AnimationManager::exists() ? AnimationManager::singleton()->lastFrame(animation_) : 0;
    playing_ = true;
    frameTime_ = 0;
    if (duration_ != 0) {
        elapsed_ = 0;
        limit_ = duration_;
    }
    return true;
}

void AnimationPlayer::loadAnimation(uint16_t position, uint32_t duration) {
    const MapObjectAnimation &a = queue_[position];
    animation_ = a.animation;
    framesPerSecond_ = a.framesPerSecond;
    mode_ = a.mode;
    duration_ = duration != 0 ? duration : a.duration;
}

bool AnimationPlayer::handleTick(uint32_t ms) {
    // A rate of 0 never advances, which also keeps the period below from dividing by zero.
    if (!playing_ || framesPerSecond_ == 0) {
        return false;
    }
    bool timeUp = false;
    if (duration_ != 0) {
        elapsed_ += ms;
        if (elapsed_ > limit_) {
            timeUp = true;
            elapsed_ = 0;
        }
    }
    // At 12 frames per second the period is 83 ms: a 200 ms tick from frameTime_ 0 gives 2 steps
    // and leaves 34 ms for the next tick.
    const uint32_t period = 1000u / framesPerSecond_;
    frameTime_ += ms;
    const uint32_t steps = frameTime_ / period;
    frameTime_ %= period;
    frame_ = static_cast<uint8_t>(frame_ + steps);

    if (frame_ > lastFrame_) {
        if (mode_ == kAnimationModeLoop) {
            if (lastFrame_ != 255) {
                // With lastFrame_ 5, frame 7 wraps to 7 % 6 = 1.
                frame_ = static_cast<uint8_t>(frame_ % (lastFrame_ + 1));
            }
        } else if (mode_ == kAnimationModeOnce) {
            frame_ = lastFrame_;
            // A one-shot animation without a duration ends now; a timed one holds its last frame
            // on each tick until the timer runs out.
            if (duration_ == 0 || timeUp) {
                playing_ = false;
                return true;
            }
            return false;
        } else {
            // Other modes stay past the last frame and ignore the timer on such ticks.
            return false;
        }
    }
    if (timeUp) {
        playing_ = false;
        return true;
    }
    return false;
}

void AnimationPlayer::draw(const Point2D &position, uint16_t animationOffset, int colour) {
    if (queue_.empty() || position_ >= queue_.size() || !AnimationManager::exists()) {
        return;
    }
    AnimationManager::singleton()->drawFrame(static_cast<uint16_t>(animation_ + animationOffset),
                                             frame_, position, colour);
}

void AnimationPlayer::resetAnimation() {
    // Stops and rewinds but keeps the selected animation, so a later play of the same position
    // loads it again instead of returning early.
    playing_ = false;
    frame_ = 0;
    lastFrame_ = 0;
    frameTime_ = 0;
}

void AnimationPlayer::reset() {
    playing_ = false;
    position_ = 0;
    animation_ = 0;
    framesPerSecond_ = 0;
    mode_ = kAnimationModeOnce;
    duration_ = 0;
    frame_ = 0;
    lastFrame_ = 0;
    frameTime_ = 0;
}

} // namespace cx_eng
