/*
 * Reads and writes an INI-style settings file held as an ordered list of named sections, each an
 * ordered list of key/value texts. load() replaces everything held with what the file gives,
 * keeping the order of sections and keys. The typed getters look a value up as text and convert
 * it, answering the caller's fallback whenever the key is missing or the text does not convert;
 * the setters store text, appending a key or a section when it is missing. save() renders the
 * table with toText() and hands it to writeFileReplacing, which writes a temporary file, syncs it
 * and renames it over the target.
 */
#include "utils/corvex_config.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <thread>

#include "utils/file.h"

namespace fs = std::filesystem;

namespace cx_utl {

namespace {

// Vertical tab and form feed are not in this set, so they stay part of a key or value.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// For "  a = b \r" the result is "a = b"; an all-blank text gives an empty string.
std::string trimmed(const std::string &text) {
    size_t first = 0;
    while (first < text.size() && isBlank(text[first])) {
        ++first;
    }
    size_t last = text.size();
    while (last > first && isBlank(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

// Every line of the file is one entry: a line break inside a name, key or
// value would start a line of its own and could forge another setting.
std::string oneLine(const std::string &text) {
    std::string line = text;
    for (char &c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return line;
}

// Reads a number the way the standard text-to-number conversions do: leading
// blanks and a sign, up to the first character that does not fit.
template <typename T, typename Convert>
bool readNumber(const std::string &text, Convert convert, T &out) {
    if (text.empty()) {
        return false;
    }
    const char *begin = text.c_str();
    char *end = nullptr;
    // errno is cleared first so that an ERANGE seen below can only come from this conversion.
    errno = 0;
    auto value = convert(begin, &end);
    // end == begin means no digits were read, as for "abc"; text after the number is ignored, so
    // "42px" reads 42.
    if (end == begin || errno == ERANGE) {
        return false;
    }
    out = value;
    return true;
}

// A finite decimal number with an optional exponent, after leading blanks and
// a sign, up to where the number ends. No "nan", "inf" or hexadecimal: a
// damaged file must not hand a zoom or a volume such a value.
bool readDecimal(const std::string &text, double &out) {
    const char *p = text.c_str();
    const char *end = p + text.size();
    // The sign is taken here because from_chars does not accept a leading '+'; it is applied to
    // the value at the end.
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) {
        ++p;
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // A digit, or a point followed by a digit, must come first: ".5" reads, while ".", "e5", "inf"
    // and "nan" fail.
    const bool startsNumber =
        p < end && (isDigit(*p) || (*p == '.' && p + 1 < end && isDigit(p[1])));
    // from_chars in general format would read "0x1F" as 0 and stop at the 'x', so a hexadecimal
    // start is refused outright.
    const bool hexadecimal = p + 1 < end && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (!startsNumber || hexadecimal) {
        return false;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(p, end, value, std::chars_format::general);
    // A number beyond the range of double comes back as result_out_of_range and fails here; text
    // after the number is ignored, so "1.5x" reads 1.5.
    if (error != std::errc() || stop == p || !std::isfinite(value)) {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

} // namespace

// The table is cleared first, so a failed load leaves it empty. False comes only from an empty,
// missing, folder or unopenable path; a file with nothing usable in it still loads as true.
bool CorvexConfig::load(const fs::path &path) {
    sections_.clear();
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec) || fs::is_directory(path, ec)) {
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        return false;
    }

    // Entries before any header gather in a section whose name is empty.
    CorvexConfigSection current;
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string line = trimmed(raw);
        // A comment marker counts only at the start of the trimmed line; one later on is kept as
        // part of the value.
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        // line is not empty here, so front() and back() are valid, and "[]" yields a section with
        // an empty name. A section is kept only when it has a name or entries, so an empty leading
        // unnamed section is dropped.
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            if (!current.name.empty() || !current.entries.empty()) {
                sections_.push_back(std::move(current));
            }
            current = CorvexConfigSection{trimmed(line.substr(1, line.size() - 2)), {}};
            continue;
        }
        // Splits at the first '=', so "path = a=b" stores "a=b"; a line without '=' or with an
        // empty key is dropped silently.
        const size_t at = line.find('=');
        if (at == std::string::npos) {
            continue;
        }
        std::string key = trimmed(line.substr(0, at));
        if (key.empty()) {
            continue;
        }
        current.entries.emplace_back(std::move(key), trimmed(line.substr(at + 1)));
    }
    if (!current.name.empty() || !current.entries.empty()) {
        sections_.push_back(std::move(current));
    }
    return true;
}

// The heading line starts with '#', so load() skips it as a comment; each entry is written as
// key=value without blanks around the '='.
std::string CorvexConfig::toText() const {
    std::string text = "# Corvexa Configuration\n";
    for (const CorvexConfigSection &section : sections_) {
        // Only the leading section goes without a header: a later unnamed one
        // (read from "[]") would otherwise join the section before it.
        if (!section.name.empty() || &section != &sections_.front()) {
            text += "\n[" + oneLine(section.name) + "]\n";
        } else if (!section.entries.empty()) {
            // A leading unnamed section is set off from the heading by a blank line alone.
            text += "\n";
        }
        for (const auto &[key, value] : section.entries) {
            text += oneLine(key) + "=" + oneLine(value) + "\n";
        }
    }
    return text;
}

// The folder is created so the temporary file can be opened beside the target; an error there is
// left for that open to report.
bool CorvexConfig::save(const fs::path &path) const {
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
    }
    // fs::rename replaces an existing target and, in this form, reports failure through the
    // error_code instead of throwing.
    const RenameFunction rename = [](const fs::path &from, const fs::path &to,
                                     std::error_code &error) { fs::rename(from, to, error); };
    return writeFileReplacing(path, toText(), rename);
}

// The temporary file is the target's path plus ".tmp." and a hash of the calling thread's id, so
// threads saving the same path use different files. True means the text is in place, by renaming
// the synced temporary over the target or, when the rename fails, by writing the target directly.
bool writeFileReplacing(const fs::path &path, const std::string &text, RenameFunction rename) {
    std::error_code ec;
    fs::path temporary = path;
    temporary += ".tmp." + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));

    std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) {
        return false;
    }
    out << text;
    out.flush();
    // A failed write removes the partial temporary so no stray file stays behind.
    if (!out) {
        out.close();
        fs::remove(temporary, ec);
        return false;
    }
    // Closing can fail as well; it sets failbit, which the check below reads.
    out.close();
    std::string why;
    // The text reaches the disk before the name does, so that a power cut
    // leaves the old settings or the new ones, never an empty file.
    if (!out || !File::syncFile(temporary, why)) {
        fs::remove(temporary, ec);
        return false;
    }

    std::error_code renameError;
    rename(temporary, path, renameError);
    if (!renameError) {
        // The folder is synced so the new name itself is recorded; its result does not change the
        // answer.
        File::syncFolder(path.parent_path(), why);
        return true;
    }

    // After a failed rename the target is overwritten in place: the text still gets written, but a
    // crash midway could leave it partly written.
    fs::remove(temporary, ec);
    std::ofstream direct(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!direct.is_open()) {
        return false;
    }
    direct << text;
    direct.flush();
    // Both the flush and the close must succeed for the write to count.
    const bool written = static_cast<bool>(direct);
    direct.close();
    return written && static_cast<bool>(direct);
}

// Linear search in file order; where two sections share a name, only the first is ever found.
CorvexConfigSection *CorvexConfig::findSection(const std::string &name) {
    for (CorvexConfigSection &section : sections_) {
        if (section.name == name) {
            return &section;
        }
    }
    return nullptr;
}

const CorvexConfigSection *CorvexConfig::findSection(const std::string &name) const {
    return const_cast<CorvexConfig *>(this)->findSection(name);
}

// nullptr means the section or the key is missing; with a repeated key the first entry wins, the
// same one setString updates.
const std::string *CorvexConfig::findValue(const std::string &section,
                                           const std::string &key) const {
    const CorvexConfigSection *found = findSection(section);
    if (found == nullptr) {
        return nullptr;
    }
    for (const auto &entry : found->entries) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

bool CorvexConfig::hasSection(const std::string &name) const {
    return findSection(name) != nullptr;
}

bool CorvexConfig::hasKey(const std::string &section, const std::string &key) const {
    return findValue(section, key) != nullptr;
}

std::string CorvexConfig::getString(const std::string &section, const std::string &key,
                                    const std::string &fallback) const {
    const std::string *value = findValue(section, key);
    return value != nullptr ? *value : fallback;
}

// strtol reads a base-10 long, which must then fit an int: where long is 64 bits, "3000000000"
// reads but exceeds INT_MAX and gives the fallback.
int CorvexConfig::getInt(const std::string &section, const std::string &key, int fallback) const {
    const std::string *value = findValue(section, key);
    long number = 0;
    if (value == nullptr ||
        !readNumber(
            *value, [](const char *s, char **e) { return std::strtol(s, e, 10); }, number) ||
        number < INT_MIN || number > INT_MAX) {
        return fallback;
    }
    return static_cast<int>(number);
}

unsigned int CorvexConfig::getUInt(const std::string &section, const std::string &key,
                                   unsigned int fallback) const {
    const std::string *value = findValue(section, key);
    unsigned long number = 0;
    if (value == nullptr ||
        !readNumber(
            *value, [](const char *s, char **e) { return std::strtoul(s, e, 10); }, number)) {
        return fallback;
    }
    return static_cast<unsigned int>(number & 0xFFFFFFFFul);
}

double CorvexConfig::getDouble(const std::string &section, const std::string &key,
                               double fallback) const {
    const std::string *value = findValue(section, key);
    double number = 0;
    if (value == nullptr || !readDecimal(*value, number)) {
        return fallback;
    }
    return number;
}

// Only ASCII letters are lowered, so "TRUE" and "On" read as true; any other text, such as "2" or
// "y", gives the fallback rather than false.
bool CorvexConfig::getBool(const std::string &section, const std::string &key,
                           bool fallback) const {
    const std::string *value = findValue(section, key);
    if (value == nullptr) {
        return fallback;
    }
    std::string lower = *value;
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (lower == "true" || lower == "1" || lower == "yes" || lower == "on") {
        return true;
    }
    if (lower == "false" || lower == "0" || lower == "no" || lower == "off") {
        return false;
    }
    return fallback;
}

// Existing keys and sections keep their place; a new key goes to the end of its section, and a new
// section to the end of the file.
void CorvexConfig::setString(const std::string &section, const std::string &key,
                             const std::string &value) {
    CorvexConfigSection *found = findSection(section);
    if (found == nullptr) {
        sections_.push_back(CorvexConfigSection{section, {{key, value}}});
        return;
    }
    for (auto &entry : found->entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    found->entries.emplace_back(key, value);
}

void CorvexConfig::setInt(const std::string &section, const std::string &key, int value) {
    setString(section, key, std::to_string(value));
}

void CorvexConfig::setUInt(const std::string &section, const std::string &key, unsigned int value) {
    setString(section, key, std::to_string(value));
}

// The stream's default precision of six significant digits applies, so 0.1234567 is stored as
// "0.123457".
void CorvexConfig::setDouble(const std::string &section, const std::string &key, double value) {
    std::ostringstream text;
    text << value;
    setString(section, key, text.str());
}

// Both words are among those getBool recognises.
void CorvexConfig::setBool(const std::string &section, const std::string &key, bool value) {
    setString(section, key, value ? "true" : "false");
}

// Every entry with that key is removed from the first section of that name; the section stays even
// when emptied.
void CorvexConfig::removeKey(const std::string &section, const std::string &key) {
    CorvexConfigSection *found = findSection(section);
    if (found == nullptr) {
        return;
    }
    std::erase_if(found->entries, [&](const auto &entry) { return entry.first == key; });
}

// Returns a copy, so later changes to the table do not reach it.
CorvexConfig::Entries CorvexConfig::getSectionEntries(const std::string &section) const {
    const CorvexConfigSection *found = findSection(section);
    return found != nullptr ? found->entries : Entries{};
}

// Replaces the whole entry list, dropping any key not in the new one.
void CorvexConfig::setSectionEntries(const std::string &section, const Entries &entries) {
    CorvexConfigSection *found = findSection(section);
    if (found == nullptr) {
        sections_.push_back(CorvexConfigSection{section, entries});
        return;
    }
    found->entries = entries;
}

} // namespace cx_utl
