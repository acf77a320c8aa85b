/*
 * Loads the three animation tables (frame elements, frames and each animation's first frame) into
 * an AnimationManager, from either binary records or text lines. OriginalFilesAnimationLoader
 * reads each whole file through loadTable and then decodes its little-endian records in order with
 * ByteReader. CustomFilesAnimationLoader passes every non-comment line to sscanf. Both loaders
 * fill elements, then frames, then animations; a failed file throws InitializationFailedException.
 */
#include "engine/animation_loader.h"

#include <cstdio>
#include <string>

#include "engine/animation_manager.h"
#include "engine/data_file.h"
#include "engine/initialization_failed_exception.h"
#include "utils/byte_reader.h"
#include "utils/file.h"

namespace cx_eng {

namespace {

// Element records name their sprite by its byte offset in the ".tab" file.
constexpr int kSpriteReferenceUnit = 6;
// fgets keeps room for the terminator. A longer line is split, and each piece is parsed on its
// own.
constexpr int kMaxLineLength = 1024;

std::vector<uint8_t> loadTable(const char *name, size_t recordSize) {
    auto file = loadDataFile(name);
    // A missing file, or a length that is not a whole number of records, fails start-up. For
    // example, a 25-byte element file is refused because records are 10 bytes.
    if (!file || file->size() % recordSize != 0) {
        throw InitializationFailedException(std::string("Error in reading file ") + name);
    }
    return std::move(*file);
}

// Calls `parse` for every line that is not a comment.
template <typename Parse> void readTextTable(const char *name, Parse parse) {
    std::FILE *file = cx_utl::File::openOriginalFile(name);
    if (file == nullptr) {
        throw InitializationFailedException(std::string("Cannot read file ") + name);
    }
    char line[kMaxLineLength + 1];
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        // Only a '#' in the first column marks a comment; a line that starts with spaces is still
        // parsed.
        if (line[0] != '#') {
            parse(line);
        }
    }
    std::fclose(file);
}

} // namespace

bool OriginalFilesAnimationLoader::readElements(std::span<const uint8_t> file,
                                                AnimationManager &manager) {
    // The decoders are public and accept any span, so they check the length themselves as well as
    // relying on loadTable.
    if (file.size() % kElementSize != 0) {
        return false;
    }
    cx_utl::ByteReader reader(file);
    while (reader.remaining() >= kElementSize) {
        GameSpriteFrameElement e;
        // Five 16-bit fields make the 10-byte record. The sprite's byte offset is turned into an
        // index: offset 60 gives sprite 10.
        e.sprite = reader.u16le() / kSpriteReferenceUnit;
        e.xOffset = reader.s16le();
        e.yOffset = reader.s16le();
        // Any non-zero word counts as flipped.
        e.flipped = reader.u16le() != 0;
        e.nextElement = reader.u16le();
        manager.addFrameElement(e);
    }
    return true;
}

bool OriginalFilesAnimationLoader::readFrames(std::span<const uint8_t> file,
                                              AnimationManager &manager) {
    if (file.size() % kFrameSize != 0) {
        return false;
    }
    cx_utl::ByteReader reader(file);
    while (reader.remaining() >= kFrameSize) {
        GameSpriteFrame f;
        f.firstElement = reader.u16le();
        // Width and height take one byte each: 2 + 1 + 1 + 2 + 2 gives the 8-byte record.
        f.width = reader.u8();
        f.height = reader.u8();
        f.flags = reader.u16le();
        f.nextFrame = reader.u16le();
        manager.addFrame(f);
    }
    return true;
}

bool OriginalFilesAnimationLoader::readAnimations(std::span<const uint8_t> file,
                                                  AnimationManager &manager) {
    if (file.size() % kAnimationSize != 0) {
        return false;
    }
    cx_utl::ByteReader reader(file);
    while (reader.remaining() >= kAnimationSize) {
        // Each 2-byte record is the index of an animation's first frame.
        manager.addFramesAnimation(reader.u16le());
    }
    return true;
}

void OriginalFilesAnimationLoader::loadAnimations(AnimationManager &manager) {
    // The booleans can be ignored here because loadTable has already refused lengths that are not
    // whole records.
    readElements(loadTable("HELE-0.ANI", kElementSize), manager);
    readFrames(loadTable("HFRA-0.ANI", kFrameSize), manager);
    readAnimations(loadTable("HSTA-0.ANI", kAnimationSize), manager);
}

void CustomFilesAnimationLoader::loadAnimations(AnimationManager &manager) {
    readTextTable("HELE-0.TXT", [&](const char *line) {
        int sprite = 0;
        int x = 0;
        int y = 0;
        char flipped = 0;
        unsigned long next = 0;
        // A line needs all five fields, for example "12 -4 8 f 3". Only 'f' means flipped, and
        // shorter lines are skipped.
        if (std::sscanf(line, "%i %i %i %c %lu", &sprite, &x, &y, &flipped, &next) == 5) {
            manager.addFrameElement(
                {sprite, x, y, flipped == 'f', static_cast<unsigned short>(next)});
        }
    });
    readTextTable("HFRA-0.TXT", [&](const char *line) {
        unsigned long first = 0;
        int width = 0;
        int height = 0;
        int flags = 0;
        unsigned long next = 0;
        // The indices are read as unsigned long and cut to unsigned short.
        if (std::sscanf(line, "%lu %i %i %i %lu", &first, &width, &height, &flags, &next) == 5) {
            manager.addFrame({static_cast<unsigned short>(first), width, height, flags,
                              static_cast<unsigned short>(next)});
        }
    });
    readTextTable("HSTA-0.TXT", [&](const char *line) {
        unsigned short first = 0;
        if (std::sscanf(line, "%hu", &first) == 1) {
            manager.addFramesAnimation(first);
        }
    });
}

} // namespace cx_eng
