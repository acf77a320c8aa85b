/*
 * The constructor makes its object the one recordSync writes to; the fsync override calls
 * recordSync before passing the call on. find matches recorded paths after resolving both sides.
 */
#include "support/sync_recorder.h"

#include <string>
#include <system_error>
#include <utility>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace cx_test {

namespace {

// Only one recorder receives calls; destroying any recorder clears the pointer.
SyncRecorder *g_syncRecorder = nullptr;

std::filesystem::path canonicalOrSame(const std::filesystem::path &path) {
    std::error_code ec;
    std::filesystem::path found = std::filesystem::weakly_canonical(path, ec);
    // Falls back to the path as given when resolving it fails.
    return ec ? path : found;
}

} // namespace

void recordSync(int fd) {
    if (g_syncRecorder == nullptr) {
        return;
    }
    std::error_code ec;
    std::filesystem::path named =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    // exists reports false on error, since the error code is passed.
    g_syncRecorder->syncs_.push_back(
        {named, std::filesystem::exists(g_syncRecorder->watched_, ec)});
}

SyncRecorder::SyncRecorder(std::filesystem::path watched) : watched_(std::move(watched)) {
    g_syncRecorder = this;
}

SyncRecorder::~SyncRecorder() {
    g_syncRecorder = nullptr;
}

bool SyncRecorder::supported() {
#if defined(__linux__)
    return true;
#else
    return false;
#endif
}

size_t SyncRecorder::find(const std::filesystem::path &path, size_t from) const {
    const std::filesystem::path wanted = canonicalOrSame(path);
    for (size_t i = from; i < syncs_.size(); ++i) {
        if (canonicalOrSame(syncs_[i].path) == wanted) {
            return i;
        }
    }
    return syncs_.size();
}

} // namespace cx_test

#if defined(__linux__)
// Takes the place of the C library's fsync in the test program and hands
// the call on to it.
extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    // Resolved once, on the first call.
    static const auto next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    // Recorded before the flush, so watchedExisted reflects the state just before it.
    cx_test::recordSync(fd);
    return next(fd);
}
#endif
