#pragma once

#include <filesystem>
#include <vector>

namespace cx_test {

// Called by the program's fsync with the descriptor it flushes.
void recordSync(int fd);

// Records the program's fsync calls while it lives: the file or folder each
// flushed descriptor names, and whether the watched path existed at that
// moment, so that a test can tell a flush before a rename from one after
// it. The calls still reach the system. Only where the descriptors can be
// named (Linux); supported() says so.
class SyncRecorder {
  public:
    struct Sync {
        std::filesystem::path path;
        bool watchedExisted = false;
    };

    explicit SyncRecorder(std::filesystem::path watched);
    ~SyncRecorder();
    SyncRecorder(const SyncRecorder &) = delete;
    SyncRecorder &operator=(const SyncRecorder &) = delete;

    static bool supported();
    const std::vector<Sync> &syncs() const { return syncs_; }
    // The first flush of `path` at or after `from`, or syncs().size().
    size_t find(const std::filesystem::path &path, size_t from = 0) const;

  private:
    friend void recordSync(int fd);

    std::filesystem::path watched_;
    std::vector<Sync> syncs_;
};

} // namespace cx_test
