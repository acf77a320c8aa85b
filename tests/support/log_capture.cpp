/*
 * Points the process log at a temporary file for one test, then restores the mask it had before.
 */
#include "support/log_capture.h"

namespace cx_test {

LogCapture::LogCapture(const std::string &mask) : savedMask_(Log::mask()) {
    Log::close();
    path_ = dir_ / "game.log";
    Log::initialize(mask, path_.c_str());
}

LogCapture::~LogCapture() {
    Log::close();
    Log::setMask(savedMask_);
}

std::string LogCapture::text() const {
    return readText(path_);
}

} // namespace cx_test
