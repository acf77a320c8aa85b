#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

// Helpers shared by the sources of cx_utl::File.
namespace cx_utl::file_internal {

// Data-set names change case in the plain ASCII way only.
inline std::string asciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

inline std::string asciiUpper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return text;
}

// A failed query counts as finding nothing.
inline bool entryExists(const std::filesystem::path &p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

inline bool isDirectory(const std::filesystem::path &p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

inline bool isRegularFile(const std::filesystem::path &p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

} // namespace cx_utl::file_internal
