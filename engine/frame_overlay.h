#pragma once

#include <functional>

#include "engine/system.h"

namespace cx_eng {

// What a desktop layer adds to the frame (the in-window menu bar): it sees
// each platform event before the screens and may hold them, as a platform
// menu's tracking loop holds the application.
class FrameOverlay {
  public:
    using Deliver = std::function<void(const CX_Event &)>;

    virtual ~FrameOverlay() = default;

    // Hands on to the screens, through `deliver`, what they should get of
    // `event`: the event itself, nothing, or the events it turned into.
    virtual void handleEvent(const CX_Event &event, const Deliver &deliver) = 0;
    // While true the screens get no input and no tick; drawing goes on.
    virtual bool holdsScreens() const = 0;
};

} // namespace cx_eng
