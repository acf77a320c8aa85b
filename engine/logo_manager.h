#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/cx_color.h"
#include "engine/cx_texture.h"
#include "engine/point2d.h"
#include "utils/singleton.h"

namespace cx_eng {

// The corporation colours: palette indexes by colour number 0..7.
extern const int g_Colours[8];

// The corporations' 32 x 32 logos of "mlogos.dat" in one paletted texture,
// drawn on a square of a corporation colour.
class LogoManager : public Singleton<LogoManager> {
  public:
    static constexpr int kMaxColour = 8;
    static constexpr int kLogoBigWidth = 32;
    static constexpr int kLogoSmallWidth = 16;
    static constexpr int kNumOfLogosPerRow = 32;
    static constexpr int kLogoSize = kLogoBigWidth * kLogoBigWidth;
    static constexpr int kTextureWidth = kNumOfLogosPerRow * kLogoBigWidth; // 1024
    // The data set's logos fill two rows; a file with more gets a taller texture.
    static constexpr int kMinTextureRows = 2;
    // Logo pixels of this index show the colour square.
    static constexpr uint8_t kColourKey = 254;

    LogoManager();
    ~LogoManager() override;

    // Throws InitializationFailedException.
    void loadLogos(const CXPalette &palette);
    int numLogos() const { return numLogos_; }
    uint8_t getColorAtIndex(int colour) const;
    void draw(Point2D position, int logo, int colour, bool big);

    // Copies every logo of the file to its place in `pixels`, a buffer
    // kTextureWidth pixels wide and textureHeight() rows high, and records the
    // logo positions.
    void copyLogosPixelsToBuffer(std::span<const uint8_t> file, uint8_t *pixels);
    // Counts the logos of a file and sizes `pixels` for them (filled with the key).
    void prepareBuffer(std::span<const uint8_t> file, std::vector<uint8_t> &pixels);
    int textureHeight() const;
    const std::vector<Point2D> &positions() const { return positions_; }
    CXTexture *texture() const { return texture_.get(); }

  private:
    int numLogos_ = 0;
    std::vector<Point2D> positions_;
    std::unique_ptr<CXTexture> texture_;
};

} // namespace cx_eng
