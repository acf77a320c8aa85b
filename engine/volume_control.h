#pragma once

#include "engine/audio.h"

namespace cx_eng {

// A volume setting of the sound or music manager: the stored volume (0 to the
// device's maximum), the mute flag, and the arithmetic of the volume commands.
// The managers pass the result on to the device, the settings and the menu.
class VolumeControl {
  public:
    explicit VolumeControl(int volume = 100, int max = Audio::kMaxVolume);

    int volume() const { return volume_; }
    bool isMuted() const { return muted_; }
    int max() const { return max_; }
    // What the device plays at: 0 while muted.
    int effectiveVolume() const { return muted_ ? 0 : volume_; }
    // The volume in percent of the maximum, rounded to the nearest.
    int percent() const;

    void setMax(int max) { max_ = max; }
    // The stored settings; the volume is kept within 0 and the maximum.
    void restore(int volume, bool muted);
    void setVolume(int volume);
    void toggleMute() { muted_ = !muted_; }

    // The commands below unmute when they raise the volume; each says whether
    // it did, so the caller can store the cleared flag.
    // Percent (kept within 0..100) of the maximum, rounded to the nearest.
    bool setPercent(int percent);
    // Up (sign 1) or down (sign -1) by stepPercent of the maximum, rounded
    // down; a step below one unit still moves one unit.
    bool change(int stepPercent, int sign);

  private:
    bool unmuteIf(bool raising);

    int volume_;
    bool muted_ = false;
    int max_;
};

} // namespace cx_eng
