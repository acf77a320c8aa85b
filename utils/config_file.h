#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

// A text file of "key = value" lines read into a table of texts; values are
// converted to numbers on request. Reference tables, language files and the
// squad loadout file are read with it.
class ConfigFile {
  public:
    struct file_not_found {
        std::string filename;
        explicit file_not_found(std::string name = std::string()) : filename(std::move(name)) {}
    };
    struct key_not_found {
        std::string key;
        explicit key_not_found(std::string k = std::string()) : key(std::move(k)) {}
    };

    ConfigFile();
    // Throws file_not_found when the file cannot be opened.
    ConfigFile(std::string filename, std::string delimiter = "=", std::string comment = "#",
               std::string sentry = "");

    bool keyExists(const std::string &key) const;

    // Throws key_not_found when the table does not hold the key.
    template <typename T> T valueAs(const std::string &key) const {
        auto it = contents_.find(key);
        if (it == contents_.end()) {
            throw key_not_found(key);
        }
        return string_as_T<T>(it->second);
    }
    template <typename T> T valueAs(const std::string &key, const T &fallback) const {
        auto it = contents_.find(key);
        return it == contents_.end() ? fallback : string_as_T<T>(it->second);
    }
    // The same lookups under the name the reference-table readers use.
    template <typename T> T read(const std::string &key) const { return valueAs<T>(key); }
    template <typename T> T read(const std::string &key, const T &fallback) const {
        return valueAs<T>(key, fallback);
    }

    // Reads one T from a text stream made of the text; 0 when nothing reads.
    template <typename T> static T string_as_T(const std::string &text) {
        T value{};
        std::istringstream stream(text);
        stream >> value;
        return value;
    }

    static void trim(std::string &text);
    void remove(const std::string &key);

    // The key/value map that lookups read.
    const std::map<std::string, std::string> &contents() const { return contents_; }
    const std::vector<std::string> &lines() const { return lines_; }

    // A line of the file, numbered from 1.
    struct NumberedLine {
        size_t number;
        std::string text;
    };
    // The number of the file line that gave the key its value; 0 for no key.
    size_t lineNumberOf(const std::string &key) const;
    // Lines that added nothing though they are neither blank nor a comment
    // nor part of a value: a reader can point its user at them.
    const std::vector<NumberedLine> &unreadLines() const { return unreadLines_; }

    friend std::istream &operator>>(std::istream &is, ConfigFile &cf);
    friend std::ostream &operator<<(std::ostream &os, const ConfigFile &cf);

  private:
    std::string delimiter_;
    std::string comment_;
    std::string sentry_;
    std::map<std::string, std::string> contents_;
    // The file's lines, continuation lines joined to their key's line; they
    // serve only remove() and writing the table back.
    std::vector<std::string> lines_;
    // Where each key was read: its index in lines_ and its file line number.
    // Hashed: the table is read once per key of the file, often by the
    // hundred, and looked up only for the few keys a reader reports.
    struct KeyLine {
        size_t index;
        size_t number;
    };
    std::unordered_map<std::string, KeyLine> keyLines_;
    std::vector<NumberedLine> unreadLines_;
};

// A text value is the stored text itself, blanks and all.
template <> inline std::string ConfigFile::string_as_T<std::string>(const std::string &text) {
    return text;
}

std::istream &operator>>(std::istream &is, ConfigFile &cf);
std::ostream &operator<<(std::ostream &os, const ConfigFile &cf);
