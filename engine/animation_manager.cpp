/*
 * Holds the animation tables and draws frames by following their nextFrame and nextElement links.
 * Faction heads are drawn specially: they are cut from hspr-0.tab and hspr-0.dat, recoloured into
 * one texture with a row per faction, and drawn from it in place of the plain sprite.
 * checkLoadIsOk runs after the tables are filled and checks that every link stays inside them.
 * setPalette rebuilds the head texture, and setPlayerFactionColor reruns it with the current
 * palette. The frame walks are bounded by the table sizes, so a looping chain cannot hang them.
 */
#include "engine/animation_manager.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/data_file.h"
#include "engine/initialization_failed_exception.h"
#include "engine/palette.h"
#include "engine/system.h"
#include "utils/byte_reader.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

// Asks whether the platform exists without the missing-singleton report.
struct SystemPresence : Singleton<System> {
    static bool exists() { return singleton_ != nullptr; }
};

// Row colours of the faction head texture after the player's own row.
constexpr uint8_t kFactionRowColours[AnimationManager::kNumFactionRows - 1] = {7,  14, 11, 11,
                                                                               12, 13, 15};

bool isHeadSprite(int sprite) {
    return sprite >= AnimationManager::kFirstHeadSprite &&
           sprite < AnimationManager::kFirstHeadSprite + AnimationManager::kNumHeadSprites;
}

} // namespace

AnimationManager::AnimationManager() : sprites_(false, kAnimSpritesTextureWidth) {
    palette_ = Palette::black();
}

AnimationManager::~AnimationManager() = default;

void AnimationManager::checkLoadIsOk() {
    // Sprites already loaded are kept; the files are read only when none are present.
    if (sprites_.spritesCount() == 0) {
        sprites_.loadSprites("hspr-0.tab", "hspr-0.dat", Palette::black());
    }
    const size_t numElements = elements_.size();
    const size_t numFrames = frames_.size();
    for (const auto &e : elements_) {
        // An index must be below the table's size. With empty tables, every loop passes.
        if (e.nextElement >= numElements) {
            throw InitializationFailedException(
                "GameSpriteFrameElement references an element out of limits");
        }
    }
    for (const auto &f : frames_) {
        if (f.nextFrame >= numFrames) {
            throw InitializationFailedException("GameSpriteFrame references a frame out of limits");
        }
        if (f.firstElement >= numElements) {
            throw InitializationFailedException(
                "GameSpriteFrame references an element out of limits");
        }
    }
    for (unsigned short first : animations_) {
        if (first >= numFrames) {
            throw InitializationFailedException("Animation references a frame out of limits");
        }
    }
}

void AnimationManager::reset() {
    sprites_.clear();
    animations_.clear();
    frames_.clear();
    elements_.clear();
    // Clearing the flag makes the next setPalette read the heads from the files again.
    headsLoaded_ = false;
    headTexture_.reset();
}

bool AnimationManager::setPalette(const CXPalette &palette) {
    palette_ = palette;
    // The result reflects the sprites only; a failure while building the head texture does not
    // change it.
    const bool result = sprites_.setPalette(palette);
    loadHeadSprites();
    // Without a platform the heads can still be loaded, but no texture is made.
    if (!headsLoaded_ || !SystemPresence::exists()) {
        return result;
    }
    const auto pixels = buildFactionHeadPixels();
    // The texture is created once and refilled on every later palette change.
    if (!headTexture_) {
        headTexture_ = System::singleton()->createTexture();
    }
    // Each step runs only if the one before succeeded, so the texture is loaded only with a
    // complete surface and palette.
    if (headTexture_ &&
        headTexture_->create8bitsSurfaceFromData(pixels.data(), kHeadTextureSize, kHeadTextureSize,
                                                 Sprite::kTransparentIndex) &&
        headTexture_->setPalette(palette_)) {
        headTexture_->loadTextureFromSurface();
    }
    return result;
}

void AnimationManager::setPlayerFactionColor(unsigned char colour) {
    // The same colour returns early and skips a rebuild.
    if (colour == playerColour_) {
        return;
    }
    playerColour_ = colour;
    if (headTextureUsable()) {
        const CXPalette kept = palette_;
        setPalette(kept);
    }
}

void AnimationManager::loadHeadSprites() {
    if (headsLoaded_) {
        return;
    }
    auto tab = loadDataFile("hspr-0.tab");
    // The data file is read only when the table loaded.
    auto dat = tab ? loadDataFile("hspr-0.dat") : std::nullopt;
    if (!tab || !dat) {
        return;
    }
    loadHeadSprites(*tab, *dat);
}

bool AnimationManager::loadHeadSprites(std::span<const uint8_t> tab, std::span<const uint8_t> dat) {
    // The flag is cleared first, so a failure partway through leaves the heads marked unloaded.
    headsLoaded_ = false;
    for (int j = 0; j < kNumHeadSprites; ++j) {
        const int index = kFirstHeadSprite + j;
        // Each head gets a fresh reader that seeks to index * kTabEntrySize. A failed read shows
        // in reader.ok().
        cx_utl::ByteReader reader(tab);
        reader.seek(static_cast<size_t>(index) * Sprite::kTabEntrySize);
        SpriteTabEntry entry;
        entry.index = index;
        entry.offset = reader.u32le();
        entry.width = reader.u8();
        entry.height = reader.u8();
        HeadSprite &head = heads_[static_cast<size_t>(j)];
        // The table and the data are untrusted: a head outside them is refused.
        if (!reader.ok() || !Sprite::loadSprite(dat, entry, false, head.pixels)) {
            Log::error(Log::k_FLG_GFX, "AnimationManager", "loadHeadSprites",
                       fmt::format("Head sprite {} lies outside hspr-0.tab / hspr-0.dat; heads "
                                   "are drawn uncoloured",
                                   index));
            // Every head is wiped, so no partly loaded set is kept.
            for (auto &h : heads_) {
                h = HeadSprite{};
            }
            return false;
        }
        head.width = entry.width;
        head.height = entry.height;
        // The stride, not the width, steps between rows when buildFactionHeadPixels reads pixels.
        head.stride = Sprite::ceil8(entry.width);
    }
    headsLoaded_ = true;
    return true;
}

std::vector<uint8_t> AnimationManager::buildFactionHeadPixels() const {
    // The square texture starts transparent, so the unused parts of each cell draw nothing.
    std::vector<uint8_t> pixels(static_cast<size_t>(kHeadTextureSize) * kHeadTextureSize,
                                Sprite::kTransparentIndex);
    for (int row = 0; row < kNumFactionRows; ++row) {
        // Row 0 uses the player's colour; row r uses table entry r - 1.
        const uint8_t colour = row == 0 ? playerColour_ : kFactionRowColours[row - 1];
        for (int j = 0; j < kNumHeadSprites; ++j) {
            const HeadSprite &head = heads_[static_cast<size_t>(j)];
            // A head larger than its cell is cut to the cell.
            const int w = std::min(head.width, kHeadCellSize);
            const int h = std::min(head.height, kHeadCellSize);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    uint8_t p = head.pixels[static_cast<size_t>(y) * head.stride + x];
                    // Only pixels of kFactionColourIndex are recoloured.
                    if (p == kFactionColourIndex) {
                        p = colour;
                    }
                    // Pixel (x, y) of head j in row r lands at (j * kHeadCellSize + x, r *
                    // kHeadCellSize + y).
                    pixels[static_cast<size_t>(row * kHeadCellSize + y) * kHeadTextureSize +
                           j * kHeadCellSize + x] = p;
                }
            }
        }
    }
    return pixels;
}

bool AnimationManager::drawHead(int sprite, int x, int y, bool flipped, int colour) {
    // A negative colour, a non-head sprite or no usable texture returns false, and the caller
    // draws the plain sprite.
    if (colour < 0 || !isHeadSprite(sprite) || !headTextureUsable()) {
        return false;
    }
    const HeadSprite &head = heads_[static_cast<size_t>(sprite - kFirstHeadSprite)];
    // The column comes from the head and the row from the colour; colours past the last row wrap
    // around.
    headTexture_->renderExtended(
        {(sprite - kFirstHeadSprite) * kHeadCellSize, (colour % kNumFactionRows) * kHeadCellSize},
        {x, y}, std::min(head.width, kHeadCellSize), std::min(head.height, kHeadCellSize), 1,
        flipped);
    return true;
}

bool AnimationManager::drawFrame(unsigned short animation, int frame, const Point2D &position,
                                 int colour) {
    if (animation >= animations_.size() || animations_[animation] >= frames_.size()) {
        return false;
    }
    const unsigned short first = animations_[animation];
    size_t current = first;
    // Following `frame` links reaches the wanted frame: frame 3 takes three links. The walk stops
    // at a broken link and is capped at the table size.
    for (int step = 0; step < frame && static_cast<size_t>(step) < frames_.size(); ++step) {
        const size_t next = frames_[current].nextFrame;
        if (next >= frames_.size()) {
            break;
        }
        current = next;
    }
    const GameSpriteFrame &f = frames_[current];
    if (f.firstElement >= elements_.size()) {
        return false;
    }
    size_t element = f.firstElement;
    // At most elements_.size() elements are drawn, so a cyclic chain still ends.
    for (size_t count = 0; count < elements_.size(); ++count) {
        const GameSpriteFrameElement &e = elements_[element];
        const int x = position.x + e.xOffset;
        const int y = position.y + e.yOffset;
        if (!drawHead(e.sprite, x, y, e.flipped, colour)) {
            sprites_.drawSprite(e.sprite, x, y, e.flipped, false);
        }
        // A link to element 0 ends the chain, so element 0 never follows another element.
        if (e.nextElement == 0 || e.nextElement >= elements_.size()) {
            break;
        }
        element = e.nextElement;
    }
    // True when the drawn frame links back to the first frame, meaning it is the last frame of its
    // cycle.
    return f.nextFrame == first;
}

void AnimationManager::drawSprite(int sprite, const Point2D &position) {
    sprites_.drawSprite(sprite, position.x, position.y, false, false);
}

void AnimationManager::drawFactionHeadSprite(int sprite, int x, int y, bool flipped, int colour) {
    if (!drawHead(sprite, x, y, flipped, colour)) {
        sprites_.drawSprite(sprite, x, y, flipped, false);
    }
}

// Counts frames until the chain returns to the first and returns the last frame's number. For
// frames 4 -> 5 -> 6 -> 4 the count is 3, so the result is 2. The cast keeps only the low byte.
unsigned char AnimationManager::lastFrame(unsigned short animation) const {
    if (animation >= animations_.size() || animations_[animation] >= frames_.size()) {
        return 0;
    }
    const unsigned short first = animations_[animation];
    size_t current = first;
    size_t count = 1;
    while (count < frames_.size()) {
        const size_t next = frames_[current].nextFrame;
        if (next == first || next >= frames_.size()) {
            break;
        }
        current = next;
        ++count;
    }
    return static_cast<unsigned char>(count - 1);
}

// An invalid animation counts as already on its last frame.
bool AnimationManager::lastFrame(unsigned short animation, int frame) const {
    if (animation >= animations_.size() || animations_[animation] >= frames_.size()) {
        return true;
    }
    return frame == lastFrame(animation);
}

int AnimationManager::getFrameFromFrameIndx(unsigned short frameIndex) const {
    if (frameIndex >= frames_.size()) {
        return 0;
    }
    // Find the frame that starts the cycle, then count the links from it back
    // to the given frame: that is the given frame's number in its animation.
    size_t start = frameIndex;
    size_t steps = 0;
    // The start must equal kFirstFrameFlag exactly. A broken link, or more steps than there are
    // frames, returns 0.
    while (frames_[start].flags != kFirstFrameFlag) {
        const size_t next = frames_[start].nextFrame;
        if (next >= frames_.size() || ++steps > frames_.size()) {
            return 0;
        }
        start = next;
    }
    size_t current = start;
    // For chain 4 -> 5 -> 6 -> 4 with frame 4 flagged first, frameIndex 6 is reached at position
    // 2.
    for (size_t position = 0; position <= frames_.size(); ++position) {
        if (current == frameIndex) {
            return static_cast<int>(position);
        }
        current = frames_[current].nextFrame;
        if (current >= frames_.size()) {
            break;
        }
    }
    return 0;
}

} // namespace cx_eng
