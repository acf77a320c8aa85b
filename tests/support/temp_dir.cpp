/*
 * Creates a uniquely named folder under the system temporary folder, writes files into it and
 * deletes it with all its contents on destruction. It also reads whole files back as bytes or
 * text.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace cx_test {

TempDir::TempDir(std::string_view tag) {
    // mkdtemp needs a name ending in six X characters and rewrites them in place with a unique
    // suffix, so pattern holds the created folder's path afterwards.
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("corvexa-" + std::string(tag) + "-XXXXXX"))
            .string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create temporary folder " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner permissions are added back to the root folder first, so a test that made it read-only
    // does not stop the removal. Errors go into ec, so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(std::string_view name,
                                     const std::vector<uint8_t> &bytes) const {
    std::filesystem::path file = path_ / name;
    // A name may hold subfolders, such as "ref/weapons.dat", so the parent folders are made first.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream state covers both a failed open and a short write, so neither returns a path to
    // an incomplete file.
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file;
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view text) const {
    return write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// A file that cannot be opened yields an empty result instead of an error, because the stream
// iterator starts at its end.
std::vector<uint8_t> readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string readText(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace cx_test
