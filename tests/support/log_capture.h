#pragma once

#include <cstdint>
#include <string>

#include "support/temp_dir.h"
#include "utils/log.h"

namespace cx_test {

// Opens the process log in a temporary file for one test and puts the logger
// back as it was (closed, old mask) afterwards.
class LogCapture {
  public:
    explicit LogCapture(const std::string &mask = "ALL");
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The text written so far.
    std::string text() const;
    const std::filesystem::path &path() const { return path_; }

  private:
    TempDir dir_{"log"};
    std::filesystem::path path_;
    uint64_t savedMask_;
};

} // namespace cx_test
