#pragma once

#include <cstdint>
#include <string>

namespace cx_knl {

class Mission;

// One goal of a mission. The mission starts the current one, asks it to
// evaluate itself every frame and moves on once it has completed.
class ObjectiveDesc {
  public:
    enum Status : int { kNotStarted = 0, kRunning = 1, kFailed = 2, kCompleted = 3 };

    ObjectiveDesc() = default;
    virtual ~ObjectiveDesc();
    ObjectiveDesc(const ObjectiveDesc &) = delete;
    ObjectiveDesc &operator=(const ObjectiveDesc &) = delete;

    // Running from now on, then the kind's own start; only once, from not
    // started.
    void start();
    // Only while running: the whole squad dead fails it, else the kind
    // decides.
    void evaluate(Mission *mission);
    // Only while running: completed or failed for good, and the listeners of
    // ObjectiveEndedEvent hear which.
    void endObjective(bool success);

    Status status() const { return status_; }
    uint16_t groupId() const { return groupId_; }
    const std::string &message() const { return message_; }

  protected:
    virtual void handleStart() {}
    virtual void doEvaluate(Mission *mission) = 0;

    uint16_t groupId_ = 0;
    Status status_ = kNotStarted;
    std::string message_;
};

// Fired when an objective completes (true) or fails (false).
struct ObjectiveEndedEvent {
    bool success;
};

} // namespace cx_knl
