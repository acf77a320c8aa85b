#pragma once

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace cx_test {

// Puts back, after every test, the process-wide state a test may change, so no
// test writes its own restore and none sees what an earlier one left behind.
// It runs after the fixture's TearDown and destructor.
class StateGuard : public ::testing::EmptyTestEventListener {
  public:
    using Restore = std::function<void()>;
    // Copies one piece of state and returns what puts the copy back.
    using Snapshot = std::function<Restore()>;

    void add(Snapshot snapshot);

    void OnTestStart(const ::testing::TestInfo &) override;
    void OnTestEnd(const ::testing::TestInfo &) override;

  private:
    std::vector<Snapshot> snapshots_;
    std::vector<Restore> restores_;
};

// The foundation's state: the folders of cx_utl::File and its executable-folder
// override, the log's mask and file, the last error text and the event bus's
// listeners. The engine tier adds the map zoom and the platform hooks.
void guardFoundationState(StateGuard &guard);

// The engine tier adds the map zoom and the platform hooks to the
// foundation's; the kernel tier adds its read-once reference tables.
void guardEngineState(StateGuard &guard);

// What a test program guards: the foundation's state and what its layers add.
// Each test tier's main defines it once.
void guardLayerState(StateGuard &guard);

} // namespace cx_test
