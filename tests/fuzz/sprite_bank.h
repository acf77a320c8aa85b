/*
 * Runs one fuzz input through each sprite-bank decoder in the chosen encoding, with no assertions,
 * so the decoders only have to survive the bytes. The input is split in two: the first part is
 * read as the tab and the second as the dat. Tab entries are read and sorted and each is decoded
 * from the dat, then sprites are loaded by index, an atlas is built from both parts, and the
 * weapon-sprite patch runs on copies of them.
 */
#pragma once

// A sprite bank (".tab" and ".dat") through every decoding path, in one of the
// two encodings.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sprite.h"
#include "engine/sprite_manager.h"
#include "fuzz/fuzz_input.h"

namespace cx_fuzz {

inline void decodeSpriteBank(bool rle, const uint8_t *data, size_t size) {
    const auto parts = split(data, size, 2);
    const auto tab = parts[0];
    const auto dat = parts[1];
    cx_eng::SpriteManager manager(rle, 256);
    std::vector<cx_eng::SpriteTabEntry> entries;
    manager.readAndSortTabEntries(tab, entries);
    std::vector<uint8_t> pixels;
    for (const auto &entry : entries) {
        cx_eng::Sprite::loadSprite(dat, entry, rle, pixels);
    }
    const int count = static_cast<int>(tab.size() / cx_eng::Sprite::kTabEntrySize);
    // count is one past the last whole entry and count - 1 is the last. With a tab shorter than
    // one entry, count is 0, so -1 and 0 both fall outside the table.
    for (int index : {0, 1, count - 1, count}) {
        cx_eng::Sprite sprite;
        sprite.loadSprite(tab, dat, index, rle);
    }
    std::vector<uint8_t> atlas;
    manager.buildAtlas(tab, dat, atlas);
    Bytes patchedTab = copy(tab);
    Bytes patchedDat = copy(dat);
    cx_eng::patchWeaponSprites(rle, patchedTab, patchedDat);
}

} // namespace cx_fuzz
