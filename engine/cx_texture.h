#pragma once

#include "engine/cx_color.h"
#include "engine/point2d.h"

namespace cx_eng {

// An 8-bit paletted picture made by System::createTexture and owned by whoever
// asked for it. Used as a paletted picture (surface + palette, then a GPU
// texture), a streaming picture (film frames) or a render target.
// Colour index 255 is the usual transparent index (254 for logos).
class CXTexture {
  public:
    virtual ~CXTexture() = default;

    virtual bool createStreamingTexture(int width, int height) = 0;
    virtual bool updateStreamingTexture(const unsigned char *pixels, const CXPalette &palette) = 0;
    // The same for a frame whose lines outside [firstLine, firstLine + lines)
    // are as the last update left them: only those lines are converted.
    virtual bool updateStreamingTextureLines(const unsigned char *pixels, const CXPalette &palette,
                                             int firstLine, int lines) {
        (void)firstLine;
        (void)lines;
        return updateStreamingTexture(pixels, palette);
    }
    virtual bool createRenderTargetTexture(int width, int height) = 0;
    virtual bool setAsRenderTarget() = 0;
    virtual bool create8bitsSurfaceFromData(const unsigned char *pixels, int width, int height,
                                            unsigned char colourKey) = 0;
    virtual bool loadTextureFromSurface() = 0;
    virtual void render(Point2D source, Point2D destination, int width, int height) = 0;
    virtual void renderStretch(Point2D source, Point2D destination, int width, int height,
                               int scale) = 0;
    virtual void renderExtended(Point2D source, Point2D destination, int width, int height,
                                int scale, bool flip) = 0;
    virtual void renderFullTextureStrech(int width, int height) = 0;
    virtual void renderStretchedDest(Point2D destination, int width, int height) = 0;
    virtual bool getColorFromPalette(int index, CXColor &colour) = 0;
    virtual bool setPalette(const CXPalette &palette) = 0;
    virtual void setColorInPalette(int index, CXColor colour) = 0;
    virtual void setColorModulation(CXColor colour) = 0;

  protected:
    CXTexture() = default;
    CXTexture(const CXTexture &) = delete;
    CXTexture &operator=(const CXTexture &) = delete;
};

} // namespace cx_eng
