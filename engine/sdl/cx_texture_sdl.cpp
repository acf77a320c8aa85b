#include "engine/sdl/cx_texture_sdl.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "utils/error.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

constexpr const char *kClass = "CXTextureSDL";

void logError(const char *function, const std::string &message) {
    Log::error(Log::k_FLG_GFX, kClass, function, message);
}

SDL_FRect frect(int x, int y, int width, int height) {
    return SDL_FRect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                     static_cast<float>(height)};
}

// SDL_PIXELFORMAT_RGBA8888 is a packed format: red in the highest byte.
uint32_t packRgba8888(const CXColor &c) {
    return (uint32_t(c.r) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.b) << 8) | uint32_t(c.a);
}

} // namespace

CXTextureSDL::CXTextureSDL(SDL_Renderer *renderer) : renderer_(renderer) {}

CXTextureSDL::~CXTextureSDL() {
    freeSurface();
    freeTexture();
}

void CXTextureSDL::freeSurface() {
    if (surface_ != nullptr) {
        SDL_DestroySurface(surface_);
        surface_ = nullptr;
    }
    width_ = 0;
    height_ = 0;
    colourKeySet_ = false;
}

void CXTextureSDL::freeTexture() {
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
}

bool CXTextureSDL::createStreamingTexture(int width, int height) {
    freeTexture();
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
    width_ = width;
    height_ = height;
    if (texture_ == nullptr) {
        logError(
            "createStreamingTexture",
            fmt::format("Critical error, Could create texture! SDL Error : {}", SDL_GetError()));
        return false;
    }
    SDL_SetTextureScaleMode(texture_, SDL_SCALEMODE_NEAREST);
    return true;
}

bool CXTextureSDL::updateStreamingTexture(const unsigned char *pixels, const CXPalette &palette) {
    void *texels = nullptr;
    int pitch = 0;
    if (pixels == nullptr || texture_ == nullptr ||
        !SDL_LockTexture(texture_, nullptr, &texels, &pitch)) {
        logError(
            "updateStreamingTexture",
            fmt::format("Critical error, Could not lock texture! SDL Error : {}", SDL_GetError()));
        return false;
    }
    auto *row = static_cast<uint8_t *>(texels);
    for (int y = 0; y < height_; ++y, row += pitch) {
        auto *out = reinterpret_cast<uint32_t *>(row);
        const unsigned char *in = pixels + static_cast<size_t>(y) * width_;
        for (int x = 0; x < width_; ++x)
            out[x] = packRgba8888(palette[in[x]]);
    }
    SDL_UnlockTexture(texture_);
    return true;
}

bool CXTextureSDL::updateStreamingTextureLines(const unsigned char *pixels,
                                               const CXPalette &palette, int firstLine, int lines) {
    firstLine = std::clamp(firstLine, 0, height_);
    lines = std::clamp(lines, 0, height_ - firstLine);
    if (lines == 0 || width_ <= 0) {
        return pixels != nullptr && texture_ != nullptr;
    }
    // Only the locked rectangle is uploaded; the rest keeps the last frame.
    const SDL_Rect rect{0, firstLine, width_, lines};
    void *texels = nullptr;
    int pitch = 0;
    if (pixels == nullptr || texture_ == nullptr ||
        !SDL_LockTexture(texture_, &rect, &texels, &pitch)) {
        logError(
            "updateStreamingTexture",
            fmt::format("Critical error, Could not lock texture! SDL Error : {}", SDL_GetError()));
        return false;
    }
    uint32_t packed[256];
    for (size_t i = 0; i < 256; ++i) {
        packed[i] = packRgba8888(palette[i]);
    }
    auto *row = static_cast<uint8_t *>(texels);
    for (int y = firstLine; y < firstLine + lines; ++y, row += pitch) {
        auto *out = reinterpret_cast<uint32_t *>(row);
        const unsigned char *in = pixels + static_cast<size_t>(y) * width_;
        for (int x = 0; x < width_; ++x) {
            out[x] = packed[in[x]];
        }
    }
    SDL_UnlockTexture(texture_);
    return true;
}

bool CXTextureSDL::createRenderTargetTexture(int width, int height) {
    freeTexture();
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET,
                                 width, height);
    width_ = width;
    height_ = height;
    if (texture_ == nullptr) {
        // Screens create targets while the game runs, where nothing would
        // catch an exception: the screen fails with this text instead.
        std::string error = SDL_GetError();
        logError("createRenderTargetTexture",
                 fmt::format("Critical error, Could not create texture! SDL Error : {}", error));
        cx_utl::Error::setError(Log::k_FLG_GFX, kClass, "createRenderTargetTexture",
                                "Critical error, Could not create texture! SDL Error : {}", error);
        return false;
    }
    return SDL_SetTextureScaleMode(texture_, SDL_SCALEMODE_NEAREST);
}

bool CXTextureSDL::setAsRenderTarget() {
    // A null texture would silently target the window.
    if (texture_ == nullptr || !SDL_SetRenderTarget(renderer_, texture_)) {
        logError("setAsRenderTarget",
                 fmt::format("Critical error, Could not set target texture! SDL Error : {}",
                             texture_ == nullptr ? "no texture" : SDL_GetError()));
        return false;
    }
    return true;
}

bool CXTextureSDL::create8bitsSurfaceFromData(const unsigned char *pixels, int width, int height,
                                              unsigned char colourKey) {
    freeSurface();
    if (pixels == nullptr || width <= 0 || height <= 0) {
        logError("importSurface",
                 fmt::format("Critical error, Tileset surface could not be created! SDL Error : {}",
                             "no pixels"));
        return false;
    }
    surface_ = SDL_CreateSurface(width, height, SDL_PIXELFORMAT_INDEX8);
    if (surface_ == nullptr) {
        logError("importSurface",
                 fmt::format("Critical error, Tileset surface could not be created! SDL Error : {}",
                             SDL_GetError()));
        return false;
    }
    width_ = width;
    height_ = height;
    colourKey_ = colourKey;
    colourKeySet_ = true;
    bool locked = SDL_MUSTLOCK(surface_);
    if (locked && !SDL_LockSurface(surface_)) {
        logError(
            "importSurface",
            fmt::format("Critical error, Could not lock surface! SDL Error : {}", SDL_GetError()));
        SDL_SetSurfaceColorKey(surface_, true, colourKey_);
        return false;
    }
    auto *dst = static_cast<uint8_t *>(surface_->pixels);
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * surface_->pitch,
                    pixels + static_cast<size_t>(y) * width, static_cast<size_t>(width));
    if (locked)
        SDL_UnlockSurface(surface_);
    SDL_SetSurfaceColorKey(surface_, true, colourKey_);
    return true;
}

bool CXTextureSDL::loadTextureFromSurface() {
    freeTexture();
    if (surface_ != nullptr) {
        texture_ = SDL_CreateTextureFromSurface(renderer_, surface_);
        if (texture_ != nullptr)
            SDL_SetTextureScaleMode(texture_, SDL_SCALEMODE_NEAREST);
    }
    if (texture_ == nullptr) {
        logError("loadTextureFromSurface",
                 fmt::format("Critical error, Could create texture from surface! SDL Error : {}",
                             surface_ == nullptr ? "no surface" : SDL_GetError()));
        return false;
    }
    return true;
}

void CXTextureSDL::render(Point2D source, Point2D destination, int width, int height) {
    SDL_FRect src = frect(source.x, source.y, width, height);
    SDL_FRect dst = frect(destination.x, destination.y, width, height);
    SDL_RenderTexture(renderer_, texture_, &src, &dst);
}

void CXTextureSDL::renderStretch(Point2D source, Point2D destination, int width, int height,
                                 int scale) {
    SDL_FRect src = frect(source.x, source.y, width, height);
    SDL_FRect dst = frect(destination.x, destination.y, width * scale, height * scale);
    SDL_RenderTexture(renderer_, texture_, &src, &dst);
}

void CXTextureSDL::renderExtended(Point2D source, Point2D destination, int width, int height,
                                  int scale, bool flip) {
    SDL_FRect src = frect(source.x, source.y, width, height);
    SDL_FRect dst = frect(destination.x, destination.y, width * scale, height * scale);
    SDL_RenderTextureRotated(renderer_, texture_, &src, &dst, 0.0, nullptr,
                             flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
}

void CXTextureSDL::renderFullTextureStrech(int width, int height) {
    SDL_FRect src = frect(0, 0, width_, height_);
    SDL_FRect dst = frect(0, 0, width, height);
    SDL_RenderTexture(renderer_, texture_, &src, &dst);
}

void CXTextureSDL::renderStretchedDest(Point2D destination, int width, int height) {
    SDL_FRect src = frect(0, 0, width_, height_);
    SDL_FRect dst = frect(destination.x, destination.y, width, height);
    SDL_RenderTexture(renderer_, texture_, &src, &dst);
}

SDL_Palette *CXTextureSDL::surfacePalette() {
    if (surface_ == nullptr)
        return nullptr;
    SDL_Palette *palette = SDL_GetSurfacePalette(surface_);
    return palette != nullptr ? palette : SDL_CreateSurfacePalette(surface_);
}

bool CXTextureSDL::getColorFromPalette(int index, CXColor &colour) {
    SDL_Palette *palette = surface_ != nullptr ? SDL_GetSurfacePalette(surface_) : nullptr;
    if (index < 0 || palette == nullptr || index >= palette->ncolors)
        return false;
    const SDL_Color &c = palette->colors[index];
    colour = CXColor{c.r, c.g, c.b, c.a};
    return true;
}

bool CXTextureSDL::setPalette(const CXPalette &palette) {
    SDL_Color colours[256];
    for (size_t i = 0; i < palette.size(); ++i)
        colours[i] = SDL_Color{palette[i].r, palette[i].g, palette[i].b, palette[i].a};
    if (colourKeySet_)
        colours[colourKey_] = SDL_Color{0, 0, 0, 0};
    SDL_Palette *target = surfacePalette();
    if (target == nullptr || !SDL_SetPaletteColors(target, colours, 0, 256)) {
        logError("setPalette",
                 fmt::format("Could not set palette with {} colors! SDL Error : {}", 256,
                             surface_ == nullptr ? "no surface" : SDL_GetError()));
        return false;
    }
    if (colourKeySet_)
        SDL_SetSurfaceColorKey(surface_, true, colourKey_);
    return true;
}

void CXTextureSDL::setColorInPalette(int index, CXColor colour) {
    SDL_Palette *target = surfacePalette();
    SDL_Color c{colour.r, colour.g, colour.b, colour.a};
    if (target == nullptr || index < 0 || index >= target->ncolors ||
        !SDL_SetPaletteColors(target, &c, index, 1)) {
        logError("setPalette", fmt::format("Could not set color in palette! SDL Error : {}",
                                           target == nullptr ? "no surface" : SDL_GetError()));
    }
}

void CXTextureSDL::setColorModulation(CXColor colour) {
    SDL_SetTextureColorMod(texture_, colour.r, colour.g, colour.b);
    SDL_SetTextureAlphaMod(texture_, colour.a);
}

} // namespace cx_eng
