/*
 * Checks, through a test type, that Singleton<T>::singleton() returns the most recently
 * constructed live instance, and that when none is alive it returns null and writes a critical
 * line to stderr on every call.
 */
#include <gtest/gtest.h>

#include "utils/singleton.h"

namespace {

class Manager : public Singleton<Manager> {
  public:
    int value = 0;
};

// This test expects no Manager to be alive when it starts.
TEST(SingletonTest, ReportsMissingInstanceEachTime) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Manager::singleton(), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              std::string("CRITICAL: Singleton uninitialized: ") + typeid(Manager).name() + "\n");

    {
        Manager m;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Manager::singleton(), &m);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(Manager::singleton(), nullptr);
    // The same message appears a second time, so the missing instance is reported on every call
    // and not just the first.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), err);
}

TEST(SingletonTest, LatestInstanceWinsAndAnyDestructionClears) {
    auto first = std::make_unique<Manager>();
    auto second = std::make_unique<Manager>();
    second->value = 2;
    EXPECT_EQ(Manager::singleton()->value, 2);
    // Destroying the older instance while the newer one still lives clears the singleton anyway,
    // whichever instance was current.
    first.reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Manager::singleton(), nullptr);
    // The capture is read only to end it; the message's text is checked in the test above.
    testing::internal::GetCapturedStderr();
}

} // namespace
