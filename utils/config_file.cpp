/*
 * Reads a key/value text file into a sorted map of texts and keeps every line taken, so that keys
 * can be removed and the table written back. All parsing happens in the stream operator: each line
 * is cut at the comment marker, reading stops at the sentry, a line is split at its first
 * delimiter, and the lines that follow are joined onto the value until one ends it. The line that
 * ends a value is held back and parsed on the next pass as an entry of its own. remove() and
 * writing back rely on lines_ and keyLines_ staying in step with contents_.
 */
#include "utils/config_file.h"

#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <system_error>

namespace {

// Space and the control characters tab through carriage return, the same set isspace gives in the
// C locale.
bool isBlankChar(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// True for an empty string as well, so a line holding only a comment counts as blank once cut.
bool isBlank(const std::string &text) {
    for (char c : text) {
        if (!isBlankChar(c)) {
            return false;
        }
    }
    return true;
}

// When the marker is absent, find gives npos and substr keeps the whole line; with "#", "a = 1 #
// note" becomes "a = 1 ".
std::string cutAtComment(const std::string &line, const std::string &comment) {
    return line.substr(0, line.find(comment));
}

} // namespace

ConfigFile::ConfigFile() : delimiter_("="), comment_("#") {}

ConfigFile::ConfigFile(std::string filename, std::string delimiter, std::string comment,
                       std::string sentry)
    : delimiter_(std::move(delimiter)), comment_(std::move(comment)), sentry_(std::move(sentry)) {
    // A folder opens as a stream that reads nothing: it is no file either.
    std::error_code ec;
    // The error_code form does not throw, so a path that cannot be examined falls through to the
    // open below.
    if (std::filesystem::is_directory(filename, ec)) {
        throw file_not_found(filename);
    }
    std::ifstream in(filename);
    if (!in) {
        throw file_not_found(filename);
    }
    in >> *this;
}

bool ConfigFile::keyExists(const std::string &key) const {
    return contents_.count(key) != 0;
}

size_t ConfigFile::lineNumberOf(const std::string &key) const {
    auto it = keyLines_.find(key);
    return it == keyLines_.end() ? 0 : it->second.number;
}

// The tail is erased before the head so that first still indexes the right characters: for "  a b
// \t" first is 2 and last is 5, giving "a b"; an all-blank text ends with first equal to last and
// becomes empty.
void ConfigFile::trim(std::string &text) {
    size_t first = 0;
    while (first < text.size() && isBlankChar(text[first])) {
        ++first;
    }
    size_t last = text.size();
    while (last > first && isBlankChar(text[last - 1])) {
        --last;
    }
    text.erase(last);
    text.erase(0, first);
}

// The key's stored line is blanked rather than erased, so the indexes other keys hold in keyLines_
// stay valid; it is written back as an empty line.
void ConfigFile::remove(const std::string &key) {
    contents_.erase(key);
    auto it = keyLines_.find(key);
    if (it != keyLines_.end()) {
        lines_[it->second.index].clear();
        keyLines_.erase(it);
    }
}

// Appends to whatever the table already holds, and a key read again overwrites its earlier value
// and location.
std::istream &operator>>(std::istream &is, ConfigFile &cf) {
    const std::string &delimiter = cf.delimiter_;
    const std::string &comment = cf.comment_;
    const std::string &sentry = cf.sentry_;

    // A line read ahead while gathering a value that must itself be parsed; the next pass takes it
    // instead of reading.
    std::string pending;
    bool hasPending = false;
    // Lines read from the stream so far, and the number of the pending one.
    size_t readCount = 0;
    size_t pendingNumber = 0;
    for (;;) {
        std::string line;
        size_t number = 0;
        if (hasPending) {
            line = std::move(pending);
            number = pendingNumber;
            hasPending = false;
        } else if (!is || !std::getline(is, line)) {
            break;
        } else {
            number = ++readCount;
        }

        // index is where a key found on this line will point, and continuation lines are appended
        // to this entry.
        cf.lines_.push_back(line);
        const size_t index = cf.lines_.size() - 1;

        const std::string cut = cutAtComment(line, comment);
        // The sentry is looked for only before a comment, and it ends reading even on a line that
        // also holds a key; that line is kept but adds no key.
        if (!sentry.empty() && cut.find(sentry) != std::string::npos) {
            break;
        }
        // Only the first delimiter splits: with "=", "url = a=b" gives the value "a=b" once
        // trimmed.
        const size_t at = cut.find(delimiter);
        if (at == std::string::npos) {
            if (!isBlank(cut)) {
                cf.unreadLines_.push_back({number, line});
            }
            continue;
        }
        std::string key = cut.substr(0, at);
        std::string value = cut.substr(at + delimiter.size());

        // A value runs on over the following lines until a blank line, a
        // comment line, the next key or the sentry.
        while (is) {
            std::string next;
            std::getline(is, next);
            // readCount advances only when a line was actually read, so pendingNumber is always
            // the file line number of next.
            if (!is.fail()) {
                pendingNumber = ++readCount;
            }
            // A last line without a line break sets eof but not fail and is held back; a read that
            // finds nothing sets both and is dropped.
            if (is.eof()) {
                // The last line of the file stands on its own.
                if (!is.fail()) {
                    pending = std::move(next);
                    hasPending = true;
                }
                break;
            }
            if (is.fail()) {
                break;
            }
            if (isBlank(next)) {
                cf.lines_.push_back(next);
                break;
            }
            // Only a comment marker at the very first character ends the value; an indented
            // comment line is cut to blanks below and adds nothing, leaving the value open.
            if (next.find(comment) == 0) {
                pending = std::move(next);
                hasPending = true;
                break;
            }
            std::string nextCut = cutAtComment(next, comment);
            if (nextCut.find(delimiter) != std::string::npos ||
                (!sentry.empty() && nextCut.find(sentry) != std::string::npos)) {
                pending = std::move(nextCut);
                hasPending = true;
                break;
            }
            // A continuation is trimmed and joined with a line break, into both the value and the
            // key's stored line: "a = x" followed by "  y" gives "x\ny"; an empty one adds no
            // break.
            ConfigFile::trim(nextCut);
            if (!nextCut.empty()) {
                value += "\n";
                cf.lines_[index] += "\n";
            }
            value += nextCut;
            cf.lines_[index] += nextCut;
        }

        // A repeated key keeps its last value and the location of its last occurrence; its earlier
        // line stays in lines_.
        ConfigFile::trim(key);
        ConfigFile::trim(value);
        cf.keyLines_[key] = {index, number};
        cf.contents_.insert_or_assign(std::move(key), std::move(value));
    }
    return is;
}

// Joined continuation lines already carry their own breaks, so each stored line is written with
// exactly one '\n' after it.
std::ostream &operator<<(std::ostream &os, const ConfigFile &cf) {
    for (const std::string &line : cf.lines_) {
        os << line << '\n';
    }
    if (!cf.sentry_.empty()) {
        os << cf.sentry_ << '\n';
    }
    return os;
}
