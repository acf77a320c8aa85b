// The test main's guard is what lets tests change process-wide state without
// restoring it; a state it forgets leaks from one test into the next.

#include <gtest/gtest.h>

#include "support/state_guard.h"
#include "support/temp_dir.h"
#include "utils/error.h"
#include "utils/event_manager.h"
#include "utils/file.h"
#include "utils/log.h"

namespace state_guard_test {

namespace {

struct GuardProbeEvent {
    int value = 0;
};

struct Listener {
    int calls = 0;
    void on(GuardProbeEvent *) { ++calls; }
};

const ::testing::TestInfo &thisTest() {
    return *::testing::UnitTest::GetInstance()->current_test_info();
}

// Every kind of state the guard covers is changed between OnTestStart and OnTestEnd, then compared
// with values read before the guard existed.
TEST(StateGuardTest, PutsBackFoldersLogErrorAndListeners) {
    cx_test::TempDir dir("guard");
    Listener before;
    Listener during;
    // This listener is registered before the guard starts, so it must survive the guard's end. Its
    // handle is removed by hand because no guard is running at that point.
    const ListenerHandle kept = EventManager::listen(&before, &Listener::on);
    const cx_utl::File::Folders folders = cx_utl::File::folders();
    const uint64_t mask = Log::mask();
    const std::string error = cx_utl::Error::getError();

    cx_test::StateGuard guard;
    // Without this registration of the folders, log, error and listener states, OnTestEnd would
    // have nothing to put back.
    cx_test::guardFoundationState(guard);
    // Start and end are called directly with the running test's info, as the test main's listener
    // would call them.
    guard.OnTestStart(thisTest());
    cx_utl::File::setOriginalDataFolder((dir.path() / "data").string());
    cx_utl::File::setCorvexDataFolder((dir.path() / "own").string());
    ASSERT_TRUE(Log::initialize("GFX", (dir.path() / "game.log").c_str()));
    cx_utl::Error::setError(Log::k_FLG_IO, "Test", "run", "changed {}", 1);
    EventManager::listen(&during, &Listener::on);
    guard.OnTestEnd(thisTest());

    EXPECT_EQ(cx_utl::File::folders().dataPath, folders.dataPath);
    EXPECT_EQ(cx_utl::File::folders().ourDataPath, folders.ourDataPath);
    // Putting back the log means closing the file this test opened, not only restoring the mask.
    EXPECT_FALSE(Log::isOpen());
    EXPECT_EQ(Log::mask(), mask);
    EXPECT_EQ(cx_utl::Error::getError(), error);
    // Firing after the guard has ended shows which listeners are still registered: only the one
    // from before the test should count a call.
    EventManager::fire<GuardProbeEvent>(1);
    EXPECT_EQ(before.calls, 1) << "a listener from before the test was removed";
    EXPECT_EQ(during.calls, 0) << "a listener the test left behind still listens";
    EventManager::remove_callback(kept);
}

} // namespace

} // namespace state_guard_test
