/*
 * Keeps a list of snapshot functions, takes every one when a test starts and runs the restores
 * they returned, newest first, when it ends. guardFoundationState registers five such snapshots:
 * the File folders, the log's mask and open state, the executable-folder override, the last error
 * text and the set of live event listeners.
 */
#include "support/state_guard.h"

#include <algorithm>
#include <string>

#include "utils/error.h"
#include "utils/event_manager.h"
#include "utils/file.h"
#include "utils/log.h"

namespace cx_test {

void StateGuard::add(Snapshot snapshot) {
    snapshots_.push_back(std::move(snapshot));
}

void StateGuard::OnTestStart(const ::testing::TestInfo &) {
    // Dropping the previous list keeps a restore from an earlier test from running again.
    restores_.clear();
    for (const Snapshot &take : snapshots_) {
        restores_.push_back(take());
    }
}

void StateGuard::OnTestEnd(const ::testing::TestInfo &) {
    // Reverse order puts back the latest snapshot first, undoing the snapshots in the opposite
    // order to the one they were taken in.
    for (auto it = restores_.rbegin(); it != restores_.rend(); ++it) {
        (*it)();
    }
    restores_.clear();
}

namespace {

// All three fields must match, so a slot reused under a new generation counts as a different
// listener.
bool sameHandle(const ListenerHandle &a, const ListenerHandle &b) {
    return a.slot == b.slot && a.generation == b.generation && a.event_id == b.event_id;
}

std::vector<ListenerHandle> liveListeners() {
    std::vector<ListenerHandle> live;
    // Gathers the handles of every container in s_callbacks into one list.
    for (const auto &container : EventManager::s_callbacks) {
        const std::vector<ListenerHandle> handles = container->handles();
        live.insert(live.end(), handles.begin(), handles.end());
    }
    return live;
}

} // namespace

void guardFoundationState(StateGuard &guard) {
    guard.add(
        [] { return [saved = cx_utl::File::folders()] { cx_utl::File::setFolders(saved); }; });
    guard.add([] {
        return [mask = Log::mask(), wasOpen = Log::isOpen()] {
            // A log a test opened would write into its deleted temporary folder.
            if (!wasOpen && Log::isOpen()) {
                Log::close();
            }
            Log::setMask(mask);
        };
    });
    // No test program sets the executable's folder: every override is the test's own.
    guard.add([] { return [] { cx_utl::File::overrideExecutableDirectory(std::nullopt); }; });
    guard.add(
        [] { return [saved = cx_utl::Error::getError()] { cx_utl::Error::errorMsg_ = saved; }; });
    guard.add([] {
        // Listeners a test left behind point at objects that are gone.
        return [before = liveListeners()] {
            // A listener present now but absent from the snapshot is removed; one the test removed
            // is not added back.
            for (const ListenerHandle &handle : liveListeners()) {
                const bool kept =
                    std::any_of(before.begin(), before.end(),
                                [&](const ListenerHandle &old) { return sameHandle(old, handle); });
                if (!kept) {
                    EventManager::remove_callback(handle);
                }
            }
        };
    });
}

} // namespace cx_test
