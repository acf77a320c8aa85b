#pragma once

#include <cstdint>

// Identifies one subscription to the event bus; given back to unsubscribe.
struct ListenerHandle {
    uint32_t slot = 0;
    uint32_t dense_index = 0;
    // How many times the slot had been given back when the handle was issued.
    uint32_t generation = 0;
    uint32_t event_id = 0;
};
