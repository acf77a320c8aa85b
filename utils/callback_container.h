#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "utils/listener_handle.h"

// The part of a listener list that does not depend on the event type.
class CallbackContainerBase {
  public:
    virtual void remove_callback(const ListenerHandle &handle) = 0;
    // The subscriptions still listening, as their handles.
    virtual std::vector<ListenerHandle> handles() const = 0;
    virtual ~CallbackContainerBase();
};

// The listeners of one event type: a dense vector of callables walked by a
// firing, and slot records that make removal constant-time.
//
// A handle is checked before it is honoured: a handle given back twice, or one
// whose slot has since been reused, carries an old generation and is ignored.
// While this type fires, the vector of callables stays as it is, since the
// running callable lives in it: a callable added then waits beside it, and one
// removed then is only silenced. Both take effect when the outermost firing
// ends, additions first, so the order is as if they had come after it.
template <typename E> class CallbackContainer : public CallbackContainerBase {
  public:
    using Callback = std::function<void(E *)>;

    explicit CallbackContainer(uint32_t eventId) : event_id_(eventId) {}

    ListenerHandle add_callback(Callback callback) {
        const uint32_t dense = static_cast<uint32_t>(callbacks_.size() + added_.size());
        uint32_t slot;
        if (!free_slots_.empty()) {
            // The slot freed longest ago.
            slot = free_slots_.front();
            free_slots_.pop_front();
            slots_[slot].dense_index = dense;
        } else {
            slot = dense;
            slots_.push_back(ListenerHandle{slot, dense, 0, event_id_});
        }
        dense_to_slot_.push_back(slot);
        if (firing_ > 0) {
            added_.push_back(std::move(callback));
        } else {
            callbacks_.push_back(std::move(callback));
            silent_.push_back(false);
        }
        return slots_[slot];
    }

    template <typename T> ListenerHandle add_callback(T *object, void (T::*member)(E *)) {
        return add_callback([object, member](E *event) { (object->*member)(event); });
    }

    void remove_callback(const ListenerHandle &handle) override {
        if (handle.event_id != event_id_ || handle.slot >= slots_.size()) {
            return;
        }
        ListenerHandle &record = slots_[handle.slot];
        if (record.generation != handle.generation) {
            return;
        }
        ++record.generation;
        if (firing_ > 0) {
            const uint32_t d = record.dense_index;
            if (d < callbacks_.size()) {
                silent_[d] = true;
            } else {
                added_[d - callbacks_.size()] = nullptr;
            }
            deferred_.push_back(handle.slot);
            return;
        }
        erase(handle.slot);
    }

    // Calls every listener present when the firing starts, in order.
    void fire(E *event) {
        const size_t count = callbacks_.size();
        ++firing_;
        struct Done {
            CallbackContainer *self;
            ~Done() { self->endFiring(); }
        } done{this};
        for (size_t i = 0; i < count; ++i) {
            if (!silent_[i]) {
                callbacks_[i](event);
            }
        }
    }

    std::vector<ListenerHandle> handles() const override {
        std::vector<ListenerHandle> live;
        for (size_t d = 0; d < callbacks_.size(); ++d) {
            if (callbacks_[d]) {
                live.push_back(slots_[dense_to_slot_[d]]);
            }
        }
        return live;
    }

    uint32_t event_id() const { return event_id_; }
    size_t size() const { return callbacks_.size() + added_.size() - deferred_.size(); }

  private:
    void endFiring() {
        if (--firing_ > 0) {
            return;
        }
        for (Callback &callback : added_) {
            callbacks_.push_back(std::move(callback));
            silent_.push_back(false);
        }
        added_.clear();
        std::vector<uint32_t> pending;
        pending.swap(deferred_);
        for (uint32_t slot : pending) {
            erase(slot);
        }
    }

    // Moves the last callable into the hole and frees the slot.
    void erase(uint32_t slot) {
        const uint32_t d = slots_[slot].dense_index;
        const size_t last = callbacks_.size() - 1;
        const uint64_t moved = dense_to_slot_[last];
        dense_to_slot_[d] = moved;
        slots_[moved].dense_index = d;
        std::swap(callbacks_[d], callbacks_[last]);
        silent_[d] = silent_[last];
        free_slots_.push_back(slot);
        callbacks_.pop_back();
        silent_.pop_back();
        dense_to_slot_.pop_back();
    }

    std::vector<Callback> callbacks_;
    uint32_t event_id_;
    std::vector<ListenerHandle> slots_;
    std::vector<uint64_t> dense_to_slot_;
    std::deque<uint32_t> free_slots_;
    // Parallel to callbacks_: given back during the current firing.
    std::vector<bool> silent_;
    // Changes made during a firing, applied when it ends.
    std::vector<Callback> added_;
    std::vector<uint32_t> deferred_;
    int firing_ = 0;
};
