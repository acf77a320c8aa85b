#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace cx_utl {

// The reason of the last failed load, kept for the error box of the screen
// manager. Each failure replaces it whole; nothing clears it.
class Error {
  public:
    Error() = delete;

    // Category, class and function name are taken for symmetry with the log
    // idiom; nothing is logged here.
    template <typename... Args>
    static void setError(uint64_t category, const char *className, const char *functionName,
                         fmt::format_string<Args...> format, Args &&...args) {
        (void)category;
        (void)className;
        (void)functionName;
        errorMsg_ = fmt::format(format, std::forward<Args>(args)...);
    }

    static const std::string &getError() { return errorMsg_; }

    static inline std::string errorMsg_;
};

} // namespace cx_utl
