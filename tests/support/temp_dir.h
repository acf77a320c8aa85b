#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cx_test {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
  public:
    explicit TempDir(std::string_view tag = "tmp");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes a file below the folder, creating intermediate folders.
    std::filesystem::path write(std::string_view name, const std::vector<uint8_t> &bytes) const;
    std::filesystem::path write(std::string_view name, std::string_view text) const;

  private:
    std::filesystem::path path_;
};

std::vector<uint8_t> readFile(const std::filesystem::path &path);
std::string readText(const std::filesystem::path &path);

} // namespace cx_test
