/*
 * Finds data-set files in a folder and loads them into memory. loadFileFromDirToMem tries several
 * spellings of a name, including the "-d" partners from kAlternativeNames. It reads the first
 * regular file it finds into a zero-terminated heap buffer that the caller then owns.
 * loadOriginalFileFromDir builds on it: when the bytes carry the RNC method-1 signature, it checks
 * the header sizes and unpacks into a second buffer. The dataPath_ wrappers use the folder the
 * File object keeps, openOriginalFile returns an open stream instead of a buffer, and
 * hasCaldrithData checks a folder for a few telling names.
 */
#include "utils/file.h"

#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>

#include "utils/byte_reader.h"
#include "utils/error.h"
#include "utils/file_internal.h"
#include "utils/log.h"
#include "utils/rnc.h"

// The loaders of data-set files: candidate names, raw reading and unpacking.

namespace fs = std::filesystem;

namespace cx_utl {

using namespace file_internal;

namespace {

// A pair of names for one bank: asking for either one makes the other a fallback candidate.
struct AlternativeName {
    std::string_view base;
    std::string_view alternative;
};

// Some releases of the data set name a few banks with a "-d" suffix.
constexpr std::array<AlternativeName, 10> kAlternativeNames = {{
    {"hspr-0.dat", "hspr-0-d.dat"},
    {"hspr-0.tab", "hspr-0-d.tab"},
    {"hspr-1.dat", "hspr-1-d.dat"},
    {"hspr-1.tab", "hspr-1-d.tab"},
    {"mspr-0.dat", "mspr-0-d.dat"},
    {"mspr-0.tab", "mspr-0-d.tab"},
    {"sound-0.dat", "sound-d.dat"},
    {"sound-0.tab", "sound-d.tab"},
    {"gsound-0.dat", "gsound-d.dat"},
    {"gsound-0.tab", "gsound-d.tab"},
}};

// Deleter that makes a FilePtr close its stream on every return path, the early failure returns
// included.
struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
using Buffer = std::unique_ptr<uint8_t[]>;

// A zero-filled buffer one byte longer than size, or null when memory is short.
Buffer allocateBuffer(size_t size) {
    // The extra byte lets callers treat the data as a NUL-terminated string; the
    // value-initialising "()" zeroes it and every other byte.
    return Buffer(new (std::nothrow) uint8_t[size + 1]());
}

// Only regular files count: a folder under a data-file name is not that file.
FilePtr openRegularFile(const fs::path &path, const char *mode) {
    if (!isRegularFile(path)) {
        return nullptr;
    }
    return FilePtr(std::fopen(path.c_str(), mode));
}

// The RNC header: signature, unpacked size, packed size, two checksums,
// leeway and chunk count; the packed stream follows it.
constexpr size_t kRncHeaderSize = rnc::kHeaderSize;
// The packed size comes after the four signature bytes and the four-byte unpacked size, so it sits
// at byte 8 and is read big-endian below.
constexpr size_t kRncPackedSizeOffset = 8;

} // namespace

// Returns a new[] buffer that the caller owns and frees with delete[], with `length` set to the
// bytes read. On any failure it returns null; `length` is set to 0 first so that every early
// return reports 0.
uint8_t *File::loadFileFromDirToMem(const fs::path &dir, const std::string &name, size_t &length) {
    length = 0;
    const std::string lower = asciiLower(name);
    const std::string upper = asciiUpper(name);
    std::string alternative;
    bool baseRequest = false;
    // The loop does not stop at a match, but each table name occurs once, so at most one entry
    // matches. For "sound-d.dat" the alternative becomes "sound-0.dat" and baseRequest stays
    // false.
    for (const AlternativeName &entry : kAlternativeNames) {
        if (lower == entry.base) {
            alternative = entry.alternative;
            baseRequest = true;
        } else if (lower == entry.alternative) {
            alternative = entry.base;
        }
    }

    std::vector<std::string> candidates;
    // A base request tries its "-d" variant first. For example, "HSPR-0.DAT" gives hspr-0-d.dat,
    // HSPR-0-D.DAT, hspr-0.dat, HSPR-0.DAT, HSPR-0.DAT, then the two "-d" spellings again; a
    // repeat costs only another failed open.
    if (baseRequest) {
        candidates.push_back(alternative);
        candidates.push_back(asciiUpper(alternative));
    }
    candidates.push_back(lower);
    candidates.push_back(upper);
    candidates.push_back(name);
    // A "-d" request falls back to the base name only after every spelling of the "-d" name itself
    // has been tried.
    if (!alternative.empty()) {
        candidates.push_back(alternative);
        candidates.push_back(asciiUpper(alternative));
    }

    FilePtr file;
    // The first candidate that opens as a regular file wins, and the rest are not tried.
    for (const std::string &candidate : candidates) {
        file = openRegularFile(dir / candidate, "rb");
        if (file) {
            break;
        }
    }
    if (!file) {
        return nullptr;
    }

    // The size comes from seeking to the end with fseeko/ftello, which use off_t and so reach past
    // the range of long.
    if (fseeko(file.get(), 0, SEEK_END) != 0) {
        return nullptr;
    }
    const off_t end = ftello(file.get());
    if (end < 0 || fseeko(file.get(), 0, SEEK_SET) != 0) {
        return nullptr;
    }
    const size_t size = static_cast<size_t>(end);
    Buffer buffer = allocateBuffer(size);
    if (!buffer) {
        Error::setError(Log::k_FLG_IO, "File", "loadFileFromDirToMem",
                        "File '{}' in path {} is too large to load", name, dir.string());
        return nullptr;
    }
    // fread may return fewer bytes than asked for; only a read of nothing from a non-empty file is
    // treated as an error.
    const size_t got = std::fread(buffer.get(), 1, size, file.get());
    if (got == 0 && size != 0) {
        Error::setError(Log::k_FLG_IO, "File", "loadFileFromDirToMem",
                        "File '{}' in path {} is empty", name, dir.string());
        return nullptr;
    }
    // A file that shrank while being read gives what was there.
    buffer[got] = 0;
    length = got;
    // release hands the buffer to the caller, so the Buffer no longer frees it.
    return buffer.release();
}

// Same ownership and null-on-failure rules as loadFileFromDirToMem. Data without the method-1
// signature is returned as read, so plain and packed files load through one call. For packed data
// `length` becomes the unpacked size, and it is 0 after any failure past the load.
uint8_t *File::loadOriginalFileFromDir(const fs::path &dir, const std::string &name,
                                       size_t &length) {
    Buffer packed(loadFileFromDirToMem(dir, name, length));
    if (!packed) {
        return nullptr;
    }
    if (!rnc::isRncCompressed(packed.get(), length)) {
        return packed.release();
    }
    const size_t packedLength = length;
    length = 0;

    // The header's sizes are checked against the file before anything is
    // allocated or unpacked: a corrupt header must not make us read past the
    // buffer or allocate gigabytes.
    ByteReader header(packed.get(), packedLength);
    // ByteReader stays within packedLength; a file too short for these four bytes leaves ok()
    // false instead of reading past the buffer.
    header.seek(kRncPackedSizeOffset);
    const uint32_t declaredPacked = header.u32be();
    // packedLength is compared with the header size before the subtraction, so the unsigned
    // difference cannot wrap. For example, a 100-byte file accepts a declared packed size of up to
    // 82.
    if (!header.ok() || packedLength < kRncHeaderSize ||
        declaredPacked > packedLength - kRncHeaderSize) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileFromDir",
                        "Packed data truncated in file '{}'", name);
        return nullptr;
    }

    unsigned long unpackedSize = 0;
    const int lengthCode = rnc::unpackedLength(packed.get(), packedLength, unpackedSize);
    if (lengthCode != 0) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileFromDir",
                        "Error reading length for file {} : {}", name,
                        rnc::errorString(lengthCode));
        return nullptr;
    }
    // A zero size is refused rather than giving the caller an empty buffer.
    if (unpackedSize == 0) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileFromDir",
                        "Read length is zero for file '{}'", name);
        return nullptr;
    }
    // The cap limits the allocation, whatever size the header claims.
    if (unpackedSize > kMaxUnpackedSize) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileFromDir",
                        "Unpacked size too large for file '{}'", name);
        return nullptr;
    }
    Buffer out = allocateBuffer(unpackedSize);
    if (!out) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileFromDir",
                        "Not enough memory to unpack file '{}'", name);
        return nullptr;
    }
    unsigned long written = 0;
    const int code = rnc::unpack(packed.get(), packedLength, out.get(), written);
    // The packed copy is freed as soon as unpacking ends, so both buffers are held together only
    // during rnc::unpack.
    packed.reset();
    // Only negative codes are failures; rnc::errorString reports positive ones as "No error".
    if (code < 0) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileFromDir",
                        "Error loading file '{}': {}", name, rnc::errorString(code));
        return nullptr;
    }
    // A decode that falls short of the header's size is refused, so callers never get a partly
    // filled buffer.
    if (written != unpackedSize) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileFromDir",
                        "Uncompressed size mismatch for file '{}'", name);
        return nullptr;
    }
    // allocateBuffer left room for this terminator one byte past the data.
    out[unpackedSize] = 0;
    length = unpackedSize;
    return out.release();
}

// Uses the folder kept in dataPath_ and otherwise behaves like loadOriginalFileFromDir.
uint8_t *File::loadOriginalFile(const std::string &name, size_t &length) {
    return loadOriginalFileFromDir(dataPath_, name, length);
}

// Loads the raw bytes without unpacking. It adds an error naming the file and folder whenever
// nothing comes back, including when no candidate name exists.
uint8_t *File::loadOriginalFileToMem(const std::string &name, size_t &length) {
    uint8_t *data = loadFileFromDirToMem(dataPath_, name, length);
    if (data == nullptr) {
        Error::setError(Log::k_FLG_IO, "File", "loadOriginalFileToMem",
                        "Couldn't open file '{}' in path {}", name, dataPath_.string());
    }
    return data;
}

// Tries the two forms from getOriginalDataFullPath, then the name as given under dataPath_. The
// caller owns the returned stream and must fclose it. It opens in text mode "r", and the
// kAlternativeNames spellings are not tried here.
std::FILE *File::openOriginalFile(const std::string &name) {
    const fs::path candidates[] = {getOriginalDataFullPath(name, false),
                                   getOriginalDataFullPath(name, true), dataPath_ / name};
    for (const fs::path &candidate : candidates) {
        if (FilePtr file = openRegularFile(candidate, "r")) {
            return file.release();
        }
    }
    return nullptr;
}

bool File::hasCaldrithData(const fs::path &dir) {
    // An empty path means the folder kept in dataPath_.
    const fs::path folder = dir.empty() ? dataPath_ : dir;
    if (!isDirectory(folder)) {
        return false;
    }
    // Asked at every new campaign and mission: only the few names that tell
    // are looked at on disk, not every file of the folder.
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A failed open or step leaves ec set and ends the loop, which then reports false.
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string fileName = asciiLower(it->path().filename().string());
        const bool expansionOnly =
            fileName == "mspr-0-d.dat" || fileName == "mspr-0-d.tab" || fileName == "sound-d.dat";
        if (!expansionOnly && fileName != "mspr-0.dat") {
            continue;
        }
        std::error_code statusError;
        // status() follows a symbolic link, so a link to a regular file counts; a failed query
        // counts as not regular.
        if (!fs::is_regular_file(it->status(statusError))) {
            continue;
        }
        if (expansionOnly) {
            return true;
        }
        // The expansion's menu sprite bank is the larger one.
        std::error_code sizeError;
        const uintmax_t size = fs::file_size(it->path(), sizeError);
        // Only mspr-0.dat gets here; if the size query fails, the file proves nothing and the scan
        // goes on.
        if (!sizeError && size > 99999) {
            return true;
        }
    }
    return false;
}

} // namespace cx_utl
