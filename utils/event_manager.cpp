/*
 * Defines the bus's listener table and id counter, and routes an unsubscribe to its event's
 * container.
 */
#include "utils/event_manager.h"

std::vector<std::unique_ptr<CallbackContainerBase>> EventManager::s_callbacks;
uint32_t EventManager::s_next_event_id = 0;

void EventManager::remove_callback(const ListenerHandle &handle) {
    if (handle.event_id < s_callbacks.size()) {
        s_callbacks[handle.event_id]->remove_callback(handle);
    }
}
