/*
 * Two scoped helpers for combat tests. One listens for police warning events while it lives and
 * keeps their values in arrival order. The other sets the player invulnerability flag while it
 * lives. Copying is deleted, so each listener and flag change is undone exactly once.
 */
#pragma once

#include <vector>

#include "kernel/peds/ped_instance.h"
#include "kernel/peds/wait_actions.h"
#include "utils/event_manager.h"

namespace cx_test {

// Records the police warnings heard while it lives.
class WarningRecorder {
  public:
    WarningRecorder() : handle_(EventManager::listen(this, &WarningRecorder::onWarning)) {}
    // The handle returned at construction is removed here, so no event reaches a destroyed
    // recorder.
    ~WarningRecorder() { EventManager::remove_callback(handle_); }
    WarningRecorder(const WarningRecorder &) = delete;
    WarningRecorder &operator=(const WarningRecorder &) = delete;

    int count() const { return static_cast<int>(values.size()); }

    std::vector<int> values;

  private:
    void onWarning(cx_knl::PoliceWarningEmittedEvent *e) { values.push_back(e->value); }
    ListenerHandle handle_;
};

// Our agents take no damage while it lives.
struct Invulnerable {
    Invulnerable() { cx_knl::PedInstance::player_invulnerable_ = true; }
    // Sets false rather than the value seen at construction.
    ~Invulnerable() { cx_knl::PedInstance::player_invulnerable_ = false; }
    Invulnerable(const Invulnerable &) = delete;
    Invulnerable &operator=(const Invulnerable &) = delete;
};

} // namespace cx_test
