#pragma once

#include <SDL3/SDL.h>

#include "engine/cx_texture.h"

namespace cx_eng {

// SDL3 paletted texture: an 8-bit indexed surface with its palette and
// transparent index, and the RGBA GPU texture drawn from it (or a streaming
// or render-target GPU texture on its own). GPU textures use nearest-neighbour
// scaling so enlarged pictures keep hard pixel edges.
class CXTextureSDL : public CXTexture {
  public:
    explicit CXTextureSDL(SDL_Renderer *renderer);
    ~CXTextureSDL() override;

    bool createStreamingTexture(int width, int height) override;
    bool updateStreamingTexture(const unsigned char *pixels, const CXPalette &palette) override;
    bool updateStreamingTextureLines(const unsigned char *pixels, const CXPalette &palette,
                                     int firstLine, int lines) override;
    // Returns false, with the reason logged and left in cx_utl::Error, when
    // the texture cannot be made: a screen that needs it fails cleanly.
    bool createRenderTargetTexture(int width, int height) override;
    bool setAsRenderTarget() override;
    bool create8bitsSurfaceFromData(const unsigned char *pixels, int width, int height,
                                    unsigned char colourKey) override;
    bool loadTextureFromSurface() override;
    void render(Point2D source, Point2D destination, int width, int height) override;
    void renderStretch(Point2D source, Point2D destination, int width, int height,
                       int scale) override;
    void renderExtended(Point2D source, Point2D destination, int width, int height, int scale,
                        bool flip) override;
    void renderFullTextureStrech(int width, int height) override;
    void renderStretchedDest(Point2D destination, int width, int height) override;
    bool getColorFromPalette(int index, CXColor &colour) override;
    bool setPalette(const CXPalette &palette) override;
    void setColorInPalette(int index, CXColor colour) override;
    void setColorModulation(CXColor colour) override;

    void freeSurface();
    void freeTexture();

    int width() const { return width_; }
    int height() const { return height_; }
    SDL_Texture *texture() const { return texture_; }
    SDL_Surface *surface() const { return surface_; }

  private:
    SDL_Palette *surfacePalette();
    // The texture format loadTextureFromSurface draws into.
    SDL_PixelFormat alphaTextureFormat() const;
    bool reusableTexture(SDL_PixelFormat format) const;

    SDL_Renderer *renderer_;
    SDL_Surface *surface_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    unsigned char colourKey_ = 0;
    bool colourKeySet_ = false;
};

} // namespace cx_eng
