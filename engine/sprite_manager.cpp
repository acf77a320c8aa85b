/*
 * Builds a sprite bank's atlas. It loads the table and data files, writes the engine's built-in
 * weapon icons into them, decodes every sprite into one square 8-bit buffer of side_ by side_
 * pixels, and uploads that buffer as a texture through System. decodeAtlas reads the 6-byte table
 * entries and sorts them tallest first. For each entry it asks getInsertPoint for a shelf
 * position, using the inserts vector as a stack of placed rectangles shared across the calls, then
 * decodes the sprite straight into that spot. sprites_ keeps one Sprite per table entry with its
 * atlas position, so sprite() and drawSprite need only the index. Drawing without an atlas texture
 * does nothing.
 */
#include "engine/sprite_manager.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "engine/data_file.h"
#include "engine/initialization_failed_exception.h"
#include "engine/system.h"
#include "utils/byte_reader.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

// The engine's own weapon pictures, drawn on a 16 x 16 grid and scaled to each
// size: '#' body, '+' light, '-' dark, anything else empty.
using Art = std::array<std::string_view, 16>;

// Each picture is 16 strings of 16 characters, which artPixel indexes directly.
constexpr Art kPistolArt = {
    "................", "................", "................", "..############..",
    "..#++++++++++#..", "..############..", "..####-.........", "..####--........",
    "..####.-........", "..#####.........", "..#####.........", "..#####.........",
    "..-----.........", "................", "................", "................"};
constexpr Art kAccessCardArt = {
    "................", "................", "..############..", "..#----------#..",
    "..#----------#..", "..############..", "..#++++#######..", "..#++++#######..",
    "..#++++##---##..", "..#++++#######..", "..############..", "................",
    "................", "................", "................", "................"};
constexpr Art kAirStrikeArt = {
    ".......##.......", ".......##.......", "......####......", "......#++#......",
    ".....######.....", "...##########...", ".##############.", "######++++######",
    ".......##.......", ".......##.......", ".......##.......", "......####......",
    ".....######.....", "................", "..-..-..-..-..-.", "................"};
constexpr Art kCloneShieldArt = {
    "................", ".....######.....", "...##++++++##...", "..#++......++#..",
    "..#+..##.##.+#..", ".#+..####.##.+#.", ".#+...##.####+#.", ".#+..####.##.+#.",
    ".#+..####.##.+#.", ".#+..#..#.##.+#.", "..#+.#..#....+#.", "..#++......++#..",
    "...##++++++##...", ".....######.....", "................", "................"};

// kSmall and kBig are the two menu icon sizes and kGame the 32 x 32 game icons, with the pixel
// sizes given in sizeOf.
enum class Size { kSmall, kBig, kGame };

struct BuiltInSprite {
    // The table entry that the picture replaces.
    int entry;
    const Art *art;
    Size size;
    bool selected;     // game-bank icons: selected shows a lit background
    bool trailingZero; // the expansion's menu blocks carry one more byte
};

// Order of the appended data: menu pistol small first, as the tables list them.
constexpr std::array<BuiltInSprite, 8> kMenuBuiltIns = {{
    {15, &kPistolArt, Size::kSmall, false, false},
    {65, &kPistolArt, Size::kBig, false, false},
    {26, &kAccessCardArt, Size::kSmall, false, false},
    {76, &kAccessCardArt, Size::kBig, false, false},
    {27, &kAirStrikeArt, Size::kSmall, false, true},
    {1180, &kAirStrikeArt, Size::kBig, false, true},
    {29, &kCloneShieldArt, Size::kSmall, false, true},
    {83, &kCloneShieldArt, Size::kBig, false, true},
}};
// The game icons come in pairs, the second of each pair with selected set, all as 32 x 32 planar
// blocks.
constexpr std::array<BuiltInSprite, 8> kGameBuiltIns = {{
    {1603, &kPistolArt, Size::kGame, false, false},
    {1643, &kPistolArt, Size::kGame, true, false},
    {1614, &kAccessCardArt, Size::kGame, false, false},
    {1654, &kAccessCardArt, Size::kGame, true, false},
    {1615, &kAirStrikeArt, Size::kGame, false, false},
    {1655, &kAirStrikeArt, Size::kGame, true, false},
    {1617, &kCloneShieldArt, Size::kGame, false, false},
    {1657, &kCloneShieldArt, Size::kGame, true, false},
}};

// The menu table must already hold entries up to 1179 and is grown to hold entry 1180. The game
// table must already hold entry 1657.
constexpr size_t kMenuPatchMinTab = 1180 * Sprite::kTabEntrySize; // 7080
constexpr size_t kMenuPatchTab = 1181 * Sprite::kTabEntrySize;    // 7086
constexpr size_t kGamePatchMinTab = 1658 * Sprite::kTabEntrySize; // 9948

void sizeOf(Size size, int &w, int &h) {
    switch (size) {
    case Size::kSmall:
        w = h = 16;
        break;
    case Size::kBig:
        w = 62;
        h = 43;
        break;
    case Size::kGame:
        w = h = 32;
        break;
    }
}

// Pixel (x, y) of the art scaled to w x h, as a palette index of the bank.
uint8_t artPixel(const BuiltInSprite &s, int x, int y, int w, int h) {
    // Scaling is nearest-neighbour: art column x * 16 / w. On the 62 x 43 size, x = 61 reads
    // column 15 and y = 42 reads row 15. The integer division keeps both indices within 0..15
    // whenever x < w and y < h.
    const char c = (*s.art)[static_cast<size_t>(y * 16 / h)][static_cast<size_t>(x * 16 / w)];
    // The game and menu banks use different palette indices for the same characters. A selected
    // game icon fills its empty cells with index 2 instead of transparency.
    if (s.size == Size::kGame) {
        switch (c) {
        case '#':
            return 12;
        case '+':
            return 15;
        case '-':
            return 4;
        default:
            return s.selected ? 2 : Sprite::kTransparentIndex;
        }
    }
    switch (c) {
    case '#':
        return 9;
    case '+':
        return 14;
    case '-':
        return 4;
    default:
        return Sprite::kTransparentIndex;
    }
}

// Every row one literal run: the block sizes are fixed, whatever the picture.
std::vector<uint8_t> encodeMenuBlock(const BuiltInSprite &s) {
    int w = 0;
    int h = 0;
    sizeOf(s.size, w, h);
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y) {
        // A count of w, at most 62, reads as a positive signed byte, so each row decodes as one
        // literal run that the trailing 0 ends. Transparent pixels are written as 255 inside the
        // run, which decodes the same as a skipped column.
        out.push_back(static_cast<uint8_t>(w));
        for (int x = 0; x < w; ++x) {
            out.push_back(artPixel(s, x, y, w, h));
        }
        out.push_back(0);
    }
    // Small blocks are 16 rows of 18 bytes, 288 in all, and big blocks are 43 rows of 64 bytes,
    // 2752 in all. Each is one byte longer when trailingZero is set.
    if (s.trailingZero) {
        out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> encodeGameBlock(const BuiltInSprite &s) {
    std::vector<uint8_t> out;
    // This is the inverse of unpackBlock: 32 rows of 4 blocks of 5 bytes, 640 bytes per icon.
    // Transparent pixels set their mask bit, and every other index used is below 16, so its value
    // fits in the four planes.
    for (int y = 0; y < 32; ++y) {
        for (int bx = 0; bx < 4; ++bx) {
            std::array<uint8_t, Sprite::kBlockLength> block = {};
            for (int i = 0; i < 8; ++i) {
                const uint8_t p = artPixel(s, bx * 8 + i, y, 32, 32);
                const int bit = 7 - i;
                if (p == Sprite::kTransparentIndex) {
                    block[0] |= static_cast<uint8_t>(1 << bit);
                    continue;
                }
                for (int plane = 0; plane < 4; ++plane) {
                    if ((p >> plane) & 1) {
                        block[1 + plane] |= static_cast<uint8_t>(1 << bit);
                    }
                }
            }
            out.insert(out.end(), block.begin(), block.end());
        }
    }
    return out;
}

void writeEntry(std::vector<uint8_t> &tab, int entry, uint32_t offset, int w, int h) {
    // Same 6-byte layout that the table reader uses. Width and height are truncated to a byte, and
    // the caller must have made the table long enough for the entry.
    const size_t at = static_cast<size_t>(entry) * Sprite::kTabEntrySize;
    tab[at] = static_cast<uint8_t>(offset);
    tab[at + 1] = static_cast<uint8_t>(offset >> 8);
    tab[at + 2] = static_cast<uint8_t>(offset >> 16);
    tab[at + 3] = static_cast<uint8_t>(offset >> 24);
    tab[at + 4] = static_cast<uint8_t>(w);
    tab[at + 5] = static_cast<uint8_t>(h);
}

} // namespace

void patchWeaponSprites(bool rle, std::vector<uint8_t> &tab, std::vector<uint8_t> &dat) {
    if (tab.empty() || dat.empty()) {
        return;
    }
    // rle banks get kMenuBuiltIns as run-length blocks, and other banks get kGameBuiltIns as
    // planar blocks. A table too short for the patched entries is left as it is.
    if (rle) {
        // A 7083-byte table, for example, is first cut to 7080 and then grown to 7086 with zeros.
        if (tab.size() < kMenuPatchMinTab) {
            return;
        }
        // Whole entries only, grown so that entry 1180 exists.
        tab.resize(
            std::max(tab.size() / Sprite::kTabEntrySize * Sprite::kTabEntrySize, kMenuPatchTab), 0);
        for (const auto &s : kMenuBuiltIns) {
            int w = 0;
            int h = 0;
            sizeOf(s.size, w, h);
            const auto block = encodeMenuBlock(s);
            // Each block is appended at the end of dat, so its offset is the size before the
            // insert. Existing entries with these indices are overwritten, and their old data is
            // no longer referenced.
            writeEntry(tab, s.entry, static_cast<uint32_t>(dat.size()), w, h);
            dat.insert(dat.end(), block.begin(), block.end());
        }
        return;
    }
    if (tab.size() < kGamePatchMinTab) {
        return;
    }
    for (const auto &s : kGameBuiltIns) {
        const auto block = encodeGameBlock(s);
        writeEntry(tab, s.entry, static_cast<uint32_t>(dat.size()), 32, 32);
        dat.insert(dat.end(), block.begin(), block.end());
    }
}

// rle_ picks the decoder for every sprite, and side_ is the atlas side in pixels.
SpriteManager::SpriteManager(bool rle, unsigned long side) : rle_(rle), side_(side) {}

SpriteManager::~SpriteManager() = default;

// Leaves atlas_ as it is; only the sprite records and the missing-sprite reports are dropped.
void SpriteManager::clear() {
    sprites_.clear();
    count_ = 0;
    reportedMissing_.clear();
}

void SpriteManager::loadSprites(const std::string &tabName, const std::string &datName,
                                const CXPalette &palette) {
    // The built-in icons are patched into these loaded copies in memory before decoding.
    auto tab = loadDataFile(tabName);
    if (!tab) {
        throw InitializationFailedException(fmt::format("Failed reading file {}", tabName));
    }
    auto dat = loadDataFile(datName);
    if (!dat) {
        throw InitializationFailedException(fmt::format("Failed reading file {}", datName));
    }
    patchWeaponSprites(rle_, *tab, *dat);
    // Every failure, whether reading a file or building the atlas, is thrown as
    // InitializationFailedException.
    if (!loadSprites(*tab, *dat, palette)) {
        throw InitializationFailedException("Failed loading menu sprites");
    }
}

bool SpriteManager::loadSprites(std::span<const uint8_t> tab, std::span<const uint8_t> dat,
                                const CXPalette &palette) {
    // Only the sprites' rectangles are written: the free space is never drawn,
    // so it is not cleared to the transparent index. calloc keeps it defined
    // (0) without a pass of its own over fresh pages.
    const size_t size = static_cast<size_t>(side_) * side_;
    // unique_ptr pairs calloc with free, so every return path releases the buffer.
    std::unique_ptr<uint8_t, decltype(&std::free)> pixels(
        static_cast<uint8_t *>(std::calloc(size, 1)), &std::free);
    if (!pixels || !decodeAtlas(tab, dat, pixels.get())) {
        return false;
    }
    // Decoding happens first, so a bad bank fails before any texture is created.
    System *system = System::singleton();
    if (system == nullptr) {
        return false;
    }
    atlas_ = system->createTexture();
    if (!atlas_) {
        return false;
    }
    const int side = static_cast<int>(side_);
    // Index 255 is passed as the surface's transparent key. The three steps stop at the first
    // failure by short-circuit, and atlas_ stays set even then.
    return atlas_->create8bitsSurfaceFromData(pixels.get(), side, side,
                                              Sprite::kTransparentIndex) &&
           atlas_->setPalette(palette) && atlas_->loadTextureFromSurface();
}

bool SpriteManager::buildAtlas(std::span<const uint8_t> tab, std::span<const uint8_t> dat,
                               std::vector<uint8_t> &atlasPixels) {
    // Unlike loadSprites, every byte outside the sprites is the transparent index here.
    atlasPixels.assign(static_cast<size_t>(side_) * side_, Sprite::kTransparentIndex);
    return decodeAtlas(tab, dat, atlasPixels.data());
}

bool SpriteManager::decodeAtlas(std::span<const uint8_t> tab, std::span<const uint8_t> dat,
                                uint8_t *atlasPixels) {
    // A trailing partial entry is ignored, so 7085 bytes give 1180 sprites.
    count_ = static_cast<int>(tab.size() / Sprite::kTabEntrySize);
    reportedMissing_.clear();
    std::vector<SpriteTabEntry> entries;
    readAndSortTabEntries(tab, entries);
    sprites_.clear();
    // sprites_ is indexed by entry number, while placement follows the sorted order. After a
    // failure atlasPixels keeps whatever was already decoded, and the manager is cleared.
    sprites_.resize(static_cast<size_t>(count_));
    std::vector<SpriteInsert> inserts;
    int overflowing = 0;
    for (const auto &entry : entries) {
        Sprite &s = sprites_[static_cast<size_t>(entry.index)];
        if (!readSpriteDataAndCopyToBuffer(dat, entry, inserts, atlasPixels, s)) {
            Log::error(Log::k_FLG_IO, "SpriteManager", "loadSprites",
                       fmt::format("Sprite {} ({} x {} at offset {}) lies outside its data "
                                   "file of {} bytes",
                                   entry.index, entry.width, entry.height, entry.offset,
                                   dat.size()));
            clear();
            return false;
        }
        // A sprite placed beyond the atlas is kept with its position but counted here, and all
        // such sprites are logged together once.
        if (s.height() > 0 && (s.x() + s.stride() > static_cast<int>(side_) ||
                               s.y() + s.height() > static_cast<int>(side_))) {
            ++overflowing;
        }
    }
    if (overflowing > 0) {
        Log::error(Log::k_FLG_GFX, "SpriteManager", "loadSprites",
                   fmt::format("{} sprites do not fit in the atlas of side {} and draw nothing",
                               overflowing, side_));
    }
    return true;
}

void SpriteManager::readAndSortTabEntries(std::span<const uint8_t> tab,
                                          std::vector<SpriteTabEntry> &entries) const {
    cx_utl::ByteReader reader(tab);
    const size_t first = entries.size();
    const int count = static_cast<int>(tab.size() / Sprite::kTabEntrySize);
    for (int i = 0; i < count; ++i) {
        SpriteTabEntry e;
        e.index = i;
        e.offset = reader.u32le();
        e.width = reader.u8();
        e.height = reader.u8();
        entries.push_back(e);
    }
    // Only the entries appended by this call are sorted: tallest first, then narrowest, and the
    // stable sort keeps equal sizes in index order. getInsertPoint relies on heights never rising
    // along its stack.
    std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(),
                     [](const SpriteTabEntry &a, const SpriteTabEntry &b) {
                         if (a.height != b.height) {
                             return a.height > b.height;
                         }
                         return a.width < b.width;
                     });
}

bool SpriteManager::readSpriteDataAndCopyToBuffer(std::span<const uint8_t> dat,
                                                  const SpriteTabEntry &entry,
                                                  std::vector<SpriteInsert> &inserts,
                                                  uint8_t *atlasPixels, Sprite &sprite) const {
    sprite = Sprite(entry);
    getInsertPoint(sprite, inserts);
    if (sprite.width() <= 0 || sprite.height() <= 0) {
        return true;
    }
    const auto side = static_cast<int>(side_);
    // The fit test uses stride, not width, because decodeInto writes the padding columns too.
    if (sprite.x() + sprite.stride() <= side && sprite.y() + sprite.height() <= side) {
        // Decoded in place: no buffer of its own to fill and copy.
        uint8_t *rectangle =
            atlasPixels + static_cast<size_t>(sprite.y()) * side_ + static_cast<size_t>(sprite.x());
        // A pitch of side_ puts each row one atlas line below the previous one.
        if (!Sprite::decodeInto(dat, entry, rle_, rectangle, side_)) {
            return false;
        }
    } else {
        // It stays out of the atlas, but its data must still be sound.
        std::vector<uint8_t> pixels;
        // A sprite beyond the atlas is still decoded into a throwaway buffer, so data running
        // outside dat fails the whole bank the same way.
        if (!Sprite::loadSprite(dat, entry, rle_, pixels)) {
            return false;
        }
    }
    // The insert records width, not stride, so the next sprite on the shelf may start inside this
    // one's padding columns. Being decoded later, it overwrites them.
    inserts.push_back({sprite.x(), sprite.y(), sprite.width(), sprite.height()});
    return true;
}

void SpriteManager::getInsertPoint(Sprite &sprite, std::vector<SpriteInsert> &inserts) const {
    if (inserts.empty()) {
        sprite.setPosition(0, 0);
        return;
    }
    const SpriteInsert top = inserts.back();
    // The sprite goes on the same shelf, right of the last rectangle, when its stride fits before
    // the edge. The sort keeps it no taller than that rectangle.
    if (top.x + top.width + sprite.stride() < static_cast<int>(side_)) {
        sprite.setPosition(top.x + top.width, top.y);
        return;
    }
    // No room on this shelf: climb down the stack to the first run of
    // rectangles under which the sprite fits.
    int h = top.height;
    int y = top.y + top.height;
    for (;;) {
        // Pops the whole run of equal height at the top of the stack, x becoming the leftmost
        // position of that run. Example with side 64: with A at (0,0) 40 x 32 and B at (40,0) 16 x
        // 16 on the stack, a 16 x 8 sprite pops B's run. A's bottom at 32 lies below 16 + 8, so
        // the sprite goes to (40, 16).
        int x = inserts.back().x;
        inserts.pop_back();
        while (!inserts.empty() && inserts.back().height == h) {
            x = inserts.back().x;
            inserts.pop_back();
        }
        // With the stack empty, the sprite starts a new row at the first rectangle's x, which is
        // 0, below everything popped.
        if (inserts.empty()) {
            sprite.setPosition(x, y);
            return;
        }
        const SpriteInsert &under = inserts.back();
        // The sprite fits when its bottom stays above the bottom of the taller rectangle to its
        // left. Otherwise that rectangle's run is popped next and the row moves below it. Popped
        // rectangles never return to the stack.
        if (under.y + under.height > y + sprite.height()) {
            sprite.setPosition(x, y);
            return;
        }
        h = under.height;
        y = under.y + under.height;
    }
}

// Recolours the existing atlas surface and uploads it again, without decoding any sprite.
bool SpriteManager::setPalette(const CXPalette &palette) {
    if (!atlas_) {
        return false;
    }
    return atlas_->setPalette(palette) && atlas_->loadTextureFromSurface();
}

Sprite *SpriteManager::sprite(int n) {
    // Also fails when sprites_ is empty, as after clear() or before loading.
    if (n < 0 || n >= count_ || sprites_.empty()) {
        // Animations ask for the same sprite on every frame: a damaged bank
        // is reported once per missing sprite, not once per frame.
        if (reportedMissing_.insert(n).second) {
            Log::error(Log::k_FLG_IO, "SpriteManager", "sprite",
                       fmt::format("spriteNum {} is out of bound!\n", n));
        }
        return nullptr;
    }
    // The pointer points into sprites_ and is invalidated by the next clear(), loadSprites or
    // buildAtlas, each of which rebuilds or empties the vector.
    return &sprites_[static_cast<size_t>(n)];
}

bool SpriteManager::drawSprite(int n, int x, int y, bool flipped, bool doubled) {
    Sprite *s = sprite(n);
    if (s == nullptr || !atlas_) {
        // A missing sprite or atlas still returns true, so callers carry on, and sprite() only
        // logs the miss.
        return true;
    }
    // The source is the sprite's atlas rectangle at its width, so the padding columns are not
    // drawn. doubled draws at scale 2.
    atlas_->renderExtended({s->x(), s->y()}, {x, y}, s->width(), s->height(), doubled ? 2 : 1,
                           flipped);
    return true;
}

bool SpriteManager::drawTexture(Point2D src, Point2D dst, int w, int h) {
    if (atlas_) {
        // Draws a raw atlas region with no sprite lookup, and does nothing before an atlas exists.
        atlas_->render(src, dst, w, h);
    }
    return true;
}

} // namespace cx_eng
