#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "utils/callback_container.h"
#include "utils/listener_handle.h"

// The process-wide typed event bus. An event type gets its id on first use;
// its listener list is found by one index with that id.
class EventManager {
  public:
    EventManager() = delete;

    template <typename E> static uint32_t get_event_id() {
        static const uint32_t event_id = register_event<E>();
        return event_id;
    }

    template <typename E> static uint32_t register_event() {
        const uint32_t id = s_next_event_id;
        s_callbacks.push_back(std::make_unique<CallbackContainer<E>>(id));
        ++s_next_event_id;
        return id;
    }

    template <typename E> static CallbackContainer<E> &container() {
        return static_cast<CallbackContainer<E> &>(*s_callbacks[get_event_id<E>()]);
    }

    // Subscribes a member function of a listener; the listener gives the
    // handle back before it dies.
    template <typename E, typename T>
    static ListenerHandle listen(T *object, void (T::*member)(E *)) {
        return container<E>().add_callback(object, member);
    }

    // Unsubscribes through the container the handle's event id selects. A
    // handle already given back is ignored.
    static void remove_callback(const ListenerHandle &handle);

    // Builds the event on the caller's stack and hands it to every listener.
    template <typename E, typename... Args> static void fire(Args &&...args) {
        E event{std::forward<Args>(args)...};
        container<E>().fire(&event);
    }

    static std::vector<std::unique_ptr<CallbackContainerBase>> s_callbacks;
    static uint32_t s_next_event_id;
};
