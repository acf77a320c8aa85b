#pragma once

#include <exception>
#include <string>
#include <utility>

namespace cx_eng {

// Raised by the engine's start-up loaders; the application frame shows the
// text in the platform's error box.
class InitializationFailedException : public std::exception {
  public:
    explicit InitializationFailedException(std::string message) : message_(std::move(message)) {}
    const char *what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

} // namespace cx_eng
