#pragma once

#include "engine/fli_menu.h"

namespace cx_eng {

// Played from the game bank at the first frame of a leave film.
inline constexpr unsigned long kTransitionLeaveSound = 21;

// The film tables of the transitions between screens: the leave film plays
// sound 21 of the game bank at its first frame, the show film has no events.
extern const FrameEvent transition_leave_event[];
extern const FrameEvent transition_show_event[];

} // namespace cx_eng
