/*
 * Draws a translucent panel with a sound row and a music row over the screen. Each row has a level
 * bar and either a percentage or an OFF or MUTED note. show restarts a countdown and advance runs
 * it down each frame. render derives the opacity of every element from the time left and reads the
 * live levels from the sound and music manager singletons, skipping a row whose manager is absent.
 */
#include "engine/volume_overlay.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/font.h"
#include "engine/menu_assets.h"
#include "engine/music_manager.h"
#include "engine/sound_manager.h"
#include "engine/system.h"

namespace cx_eng {

namespace {

// Panel position and size in screen pixels; each row's y places its label, and its bar is drawn 3
// pixels lower.
constexpr int kOverlayX = 400;
constexpr int kOverlayY = 12;
constexpr int kOverlayWidth = 228;
constexpr int kOverlayHeight = 52;
constexpr int kOverlaySoundRowY = 21;
constexpr int kOverlayMusicRowY = 42;
constexpr int kOverlayLabelX = 410;
constexpr int kOverlayBarX = 472;
constexpr int kOverlayBarWidth = 84;
constexpr int kOverlayBarHeight = 9;
// Two pixels narrower than the bar, so the fill, drawn one pixel in, leaves a one-pixel frame on
// each side.
constexpr int kOverlayLevelMaxWidth = 82;
constexpr int kOverlayTextX = 564;

// The alpha is clamped here, so callers may pass scaled values without checking their range.
CXColor withAlpha(CXColor colour, int alpha) {
    colour.a = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
    return colour;
}

struct OverlayRow {
    const char *label;
    int y;
    int volume;
    int maxVolume;
    bool muted;
    bool disabled;
    bool highlighted;
};

void renderRow(MenuAssets &assets, System &system, const OverlayRow &row, int alpha) {
    GameFont *font = assets.fonts().gameFont();
    const int y = row.y;
    CXColor rowColour =
        withAlpha(row.highlighted ? assets.menuColour(7) : assets.menuColour(3), alpha);
    font->drawText(kOverlayLabelX, y, row.label, rowColour);

    Point2D bar{kOverlayBarX, y + 3};
    // The bar frame keeps at most 220/255 of the row's opacity.
    int frameAlpha = alpha * 220 / 255;
    system.drawFillRect(bar, kOverlayBarWidth, kOverlayBarHeight,
                        withAlpha(CXColor{28, 36, 32, 255}, frameAlpha));
    system.drawRect(bar, kOverlayBarWidth, kOverlayBarHeight,
                    withAlpha(CXColor{80, 110, 90, 255}, frameAlpha));

    // A maximum of 0 or less counts as 1, so the divisions below never divide by zero.
    int m = std::max(row.maxVolume, 1);
    int v = std::clamp(row.volume, 0, m);
    if (!row.muted && !row.disabled) {
        // Rounded to the nearest pixel: volume 64 of 128 gives (64*82+64)/128 = 41; a width of 0
        // draws no fill.
        int width = std::min((v * kOverlayLevelMaxWidth + m / 2) / m, kOverlayLevelMaxWidth);
        if (width >= 1) {
            CXColor level = row.highlighted ? assets.menuColour(2) : CXColor{48, 150, 92, 255};
            system.drawFillRect(Point2D{kOverlayBarX + 1, y + 4}, width, 7,
                                withAlpha(level, alpha));
        }
    }
    // A disabled row shows OFF even when it is also muted.
    if (row.disabled || row.muted) {
        font->drawText(kOverlayTextX, y, row.disabled ? "OFF" : "MUTED",
                       withAlpha(CXColor{220, 90, 90, 255}, alpha));
    } else {
        int percent = std::min((v * 100 + m / 2) / m, 100);
        font->drawText(kOverlayTextX, y, fmt::format("{}%", percent), rowColour);
    }
}

} // namespace

void VolumeOverlay::show(bool music) {
    timeLeft_ = kDuration;
    forMusic_ = music;
}

void VolumeOverlay::advance(unsigned int elapsedMs) {
    // Stops at 0 instead of wrapping, since both values are unsigned.
    timeLeft_ = elapsedMs >= timeLeft_ ? 0 : timeLeft_ - elapsedMs;
}

int VolumeOverlay::computeAlpha(unsigned int msLeft) {
    if (msLeft == 0) {
        return 0;
    }
    if (msLeft >= kFade) {
        return 255;
    }
    // For example, 350 ms left gives 350*255/700 = 127.
    return static_cast<int>(msLeft * 255 / kFade);
}

void VolumeOverlay::render(MenuAssets &assets) const {
    if (timeLeft_ == 0) {
        return;
    }
    int alpha = computeAlpha(timeLeft_);
    System *system = System::singleton();
    // With 1 or 2 ms left the alpha rounds down to 0 (2*255/700 is below 1), so nothing is drawn
    // then either.
    if (alpha == 0 || assets.fonts().gameFont() == nullptr || system == nullptr) {
        return;
    }
    Point2D panel{kOverlayX, kOverlayY};
    system->drawFillRect(panel, kOverlayWidth, kOverlayHeight,
                         withAlpha(CXColor{10, 20, 14, 255}, alpha * 210 / 255));
    system->drawRect(panel, kOverlayWidth, kOverlayHeight,
                     withAlpha(assets.menuColour(2), alpha * 235 / 255));

    // The highlight marks the row that the last show call was for.
    if (SoundManager *sound = SoundManager::singleton()) {
        renderRow(assets, *system,
                  {"SOUND", kOverlaySoundRowY, sound->volume(), sound->getMaxVolume(),
                   sound->isMuted(), sound->isDisabled(), !forMusic_},
                  alpha);
    }
    if (MusicManager *music = MusicManager::singleton()) {
        renderRow(assets, *system,
                  {"MUSIC", kOverlayMusicRowY, music->volume(), music->getMaxVolume(),
                   music->isMuted(), music->isDisabled(), forMusic_},
                  alpha);
    }
}

} // namespace cx_eng
