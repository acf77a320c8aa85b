/*
 * Default bodies for System's optional virtuals: window sizing, zoom, pausing and invulnerability
 * setters do nothing, size and scale checks accept everything, the flags read false, and the
 * two-argument showError drops its title.
 */
#include "engine/system.h"

#include <algorithm>
#include <cmath>

#include "engine/audio.h"

namespace cx_eng {

double g_mapZoom = 1.0;

System::System() = default;

System::~System() = default;

void System::setWindowScale(int) {}

bool System::isScaleAllowed(int) const {
    return true;
}

void System::setWindowDimensions(int, int) {}

bool System::isSizeAllowed(int, int) const {
    return true;
}

void System::setMapZoom(double) {}

bool System::getAllowPausePanning() const {
    return false;
}

void System::setAllowPausePanning(bool) {}

void System::showError(const char *, const char *message) {
    showError(message);
}

bool System::getInvulnerability() const {
    return false;
}

void System::setInvulnerability(bool) {}

void System::syncAudioMenuState() {}

double System::limitMapZoom(double zoom) {
    // NaN would pass a plain "<= 0" test and poison every map computation.
    if (!std::isfinite(zoom) && !std::isinf(zoom)) {
        return g_mapZoom;
    }
    if (zoom <= 0.0) {
        return g_mapZoom;
    }
    return std::clamp(zoom, kMinMapZoom, kMaxMapZoom);
}

} // namespace cx_eng
