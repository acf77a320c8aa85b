/*
 * Frame-event tables that the menu manager hands the film screen for the leave and show films of a
 * screen change.
 */
#include "engine/menu_transitions.h"

namespace cx_eng {

const FrameEvent transition_leave_event[] = {
    {1, kTransitionLeaveSound, 1, nullptr},
    {-1, FrameEvent::kNoSound, 0, nullptr},
};

const FrameEvent transition_show_event[] = {
    {-1, FrameEvent::kNoSound, 0, nullptr},
};

} // namespace cx_eng
