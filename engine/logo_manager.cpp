/*
 * Builds one paletted texture from the logo file and draws logos out of it: prepareBuffer counts
 * the logos and sizes a buffer filled with the colour key, copyLogosPixelsToBuffer lays the logos
 * out 32 per row and records each position, and loadLogos runs both before turning the buffer into
 * a texture. draw paints a colour square and renders the logo's cell over it, so keyed pixels show
 * the colour.
 */
#include "engine/logo_manager.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "engine/data_file.h"
#include "engine/initialization_failed_exception.h"
#include "engine/system.h"
#include "utils/log.h"

namespace cx_eng {

const int g_Colours[8] = {6, 7, 14, 3, 11, 12, 13, 15};

LogoManager::LogoManager() = default;

LogoManager::~LogoManager() = default;

int LogoManager::textureHeight() const {
    // Rows round up and never drop below kMinTextureRows, each kLogoBigWidth pixels high: 64 logos
    // give 2 rows, 64 pixels; 70 logos give 3 rows, 96 pixels.
    const int rows = (numLogos_ + kNumOfLogosPerRow - 1) / kNumOfLogosPerRow;
    return std::max(rows, kMinTextureRows) * kLogoBigWidth;
}

void LogoManager::prepareBuffer(std::span<const uint8_t> file, std::vector<uint8_t> &pixels) {
    // Trailing bytes short of a whole logo are ignored.
    numLogos_ = static_cast<int>(file.size() / kLogoSize);
    pixels.assign(static_cast<size_t>(kTextureWidth) * textureHeight(), kColourKey);
}

void LogoManager::copyLogosPixelsToBuffer(std::span<const uint8_t> file, uint8_t *pixels) {
    numLogos_ = static_cast<int>(file.size() / kLogoSize);
    positions_.clear();
    for (int i = 0; i < numLogos_; ++i) {
        // Logo i sits at cell column i % 32 and cell row i / 32, so logo 33 lands at (32, 32); the
        // file holds each logo as 32 rows of 32 bytes, copied row by row.
        const Point2D at{(i % kNumOfLogosPerRow) * kLogoBigWidth,
                         (i / kNumOfLogosPerRow) * kLogoBigWidth};
        for (int row = 0; row < kLogoBigWidth; ++row) {
            std::memcpy(pixels + static_cast<size_t>(at.y + row) * kTextureWidth + at.x,
                        file.data() + static_cast<size_t>(i) * kLogoSize + row * kLogoBigWidth,
                        kLogoBigWidth);
        }
        positions_.push_back(at);
    }
}

void LogoManager::loadLogos(const CXPalette &palette) {
    // Cleared first so that a missing file leaves no logos and no texture behind.
    numLogos_ = 0;
    positions_.clear();
    texture_.reset();
    auto file = loadDataFile("mlogos.dat");
    if (!file) {
        throw InitializationFailedException("Could not read mlogos.dat");
    }
    std::vector<uint8_t> pixels;
    prepareBuffer(*file, pixels);
    copyLogosPixelsToBuffer(*file, pixels.data());
    System *system = System::singleton();
    texture_ = system != nullptr ? system->createTexture() : nullptr;
    if (!texture_ || !texture_->create8bitsSurfaceFromData(pixels.data(), kTextureWidth,
                                                           textureHeight(), kColourKey)) {
        throw InitializationFailedException("Could not create logo texture");
    }
    // The palette is set on the 8-bit surface before it becomes a texture; each failing step
    // throws.
    if (!texture_->setPalette(palette)) {
        throw InitializationFailedException("Could not set palette");
    }
    if (!texture_->loadTextureFromSurface()) {
        throw InitializationFailedException("Could not load texture");
    }
}

uint8_t LogoManager::getColorAtIndex(int colour) const {
    // Colour numbers out of range fall back to colour 0.
    if (colour < 0 || colour >= kMaxColour) {
        colour = 0;
    }
    return static_cast<uint8_t>(g_Colours[colour]);
}

void LogoManager::draw(Point2D position, int logo, int colour, bool big) {
    CXColor fill;
    // Unlike getColorAtIndex, a bad colour number is logged and nothing is drawn.
    if (colour < 0 || colour >= kMaxColour || !texture_ ||
        !texture_->getColorFromPalette(g_Colours[colour], fill)) {
        Log::error(Log::k_FLG_GFX, "LogoManager", "draw",
                   fmt::format("Could not get color at index {}", colour));
        return;
    }
    if (logo < 0 || logo >= numLogos_) {
        return;
    }
    const Point2D source = positions_[static_cast<size_t>(logo)];
    if (big) {
        // Big logos are stretched by 2 over a 64 x 64 square.
        System::singleton()->drawFillRect(position, 2 * kLogoBigWidth, 2 * kLogoBigWidth, fill);
        texture_->renderStretch(source, position, kLogoBigWidth, kLogoBigWidth, 2);
    } else {
        System::singleton()->drawFillRect(position, kLogoBigWidth, kLogoBigWidth, fill);
        texture_->render(source, position, kLogoBigWidth, kLogoBigWidth);
    }
}

} // namespace cx_eng
