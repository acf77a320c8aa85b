#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace cx_utl {

// One "[name]" section of the settings file and its entries in file order.
struct CorvexConfigSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
};

// The user settings file corvex.conf: named sections of key=value entries,
// kept in file order so that a file read and written again keeps its layout.
// Operations on a section name act on the first section of that name.
class CorvexConfig {
  public:
    using Entries = std::vector<std::pair<std::string, std::string>>;

    bool load(const std::filesystem::path &path);
    // Writes a temporary file beside `path` and renames it over `path`, so that
    // an interrupted save leaves the previous file whole.
    bool save(const std::filesystem::path &path) const;

    bool hasSection(const std::string &name) const;
    bool hasKey(const std::string &section, const std::string &key) const;

    std::string getString(const std::string &section, const std::string &key,
                          const std::string &fallback) const;
    int getInt(const std::string &section, const std::string &key, int fallback) const;
    unsigned int getUInt(const std::string &section, const std::string &key,
                         unsigned int fallback) const;
    double getDouble(const std::string &section, const std::string &key, double fallback) const;
    bool getBool(const std::string &section, const std::string &key, bool fallback) const;

    void setString(const std::string &section, const std::string &key, const std::string &value);
    void setInt(const std::string &section, const std::string &key, int value);
    void setUInt(const std::string &section, const std::string &key, unsigned int value);
    void setDouble(const std::string &section, const std::string &key, double value);
    void setBool(const std::string &section, const std::string &key, bool value);

    void removeKey(const std::string &section, const std::string &key);
    Entries getSectionEntries(const std::string &section) const;
    void setSectionEntries(const std::string &section, const Entries &entries);

    const std::vector<CorvexConfigSection> &sections() const { return sections_; }

    // The file's text as save() writes it.
    std::string toText() const;

  private:
    CorvexConfigSection *findSection(const std::string &name);
    const CorvexConfigSection *findSection(const std::string &name) const;
    const std::string *findValue(const std::string &section, const std::string &key) const;

    std::vector<CorvexConfigSection> sections_;
};

// Puts a file in place of another, as the file system's rename does; a test
// may hand one that fails.
using RenameFunction = void (*)(const std::filesystem::path &from, const std::filesystem::path &to,
                                std::error_code &ec);

// What save() does once the folder is there: writes `text` to a temporary file
// beside `path` and renames it over `path`; when the rename fails, removes the
// temporary file and writes `path` directly. True when the text got there.
bool writeFileReplacing(const std::filesystem::path &path, const std::string &text,
                        RenameFunction rename);

} // namespace cx_utl
