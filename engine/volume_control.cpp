/*
 * Keeps the stored volume between 0 and the maximum and converts it to and from rounded
 * percentages. setPercent and change go through unmuteIf, which clears the mute flag only when the
 * command raises the volume.
 */
#include "engine/volume_control.h"

#include <algorithm>

namespace cx_eng {

VolumeControl::VolumeControl(int volume, int max) : volume_(volume), max_(max) {}

int VolumeControl::percent() const {
    // A maximum of 0 or less counts as 1, so the division never divides by zero.
    const int max = std::max(max_, 1);
    return std::clamp((volume_ * 100 + max / 2) / max, 0, 100);
}

void VolumeControl::restore(int volume, bool muted) {
    volume_ = std::clamp(volume, 0, max_);
    muted_ = muted;
}

void VolumeControl::setVolume(int volume) {
    volume_ = std::clamp(volume, 0, max_);
}

bool VolumeControl::unmuteIf(bool raising) {
    if (!raising || !muted_) {
        return false;
    }
    muted_ = false;
    return true;
}

bool VolumeControl::setPercent(int percent) {
    const bool unmuted = unmuteIf(percent > 0);
    volume_ = std::min((std::clamp(percent, 0, 100) * max_ + 50) / 100, max_);
    return unmuted;
}

bool VolumeControl::change(int stepPercent, int sign) {
    const bool unmuted = unmuteIf(sign > 0);
    // For example, max 128 at 5% gives 640 > 99, so the step is 6; max 10 at 5% gives 50, so the
    // step is 1.
    const int step = max_ * stepPercent > 99 || stepPercent < 1 ? max_ * stepPercent / 100 : 1;
    volume_ = std::clamp(volume_ + sign * step, 0, max_);
    return unmuted;
}

} // namespace cx_eng
