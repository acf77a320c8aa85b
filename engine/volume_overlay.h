#pragma once

#include <cstdint>

namespace cx_eng {

class MenuAssets;

// The sound and music levels shown over every screen for a while after a
// volume change, fading out at the end.
class VolumeOverlay {
  public:
    static constexpr uint32_t kDuration = 2500;
    static constexpr uint32_t kFade = 700;

    // Shows the overlay anew, with the music row highlighted or the sound row.
    void show(bool music);
    // Counts a frame's time off what is left.
    void advance(unsigned int elapsedMs);
    void render(MenuAssets &assets) const;

    // 0..255: full until the last kFade milliseconds, then fading to 0.
    static int computeAlpha(unsigned int msLeft);

    uint32_t timeLeft() const { return timeLeft_; }
    bool isForMusic() const { return forMusic_; }

  private:
    uint32_t timeLeft_ = 0;
    bool forMusic_ = false;
};

} // namespace cx_eng
