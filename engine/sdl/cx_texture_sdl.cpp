/*
 * Turns 8-bit indexed pixels into 32-bit GPU textures for SDL3 rendering, in three ways. For a
 * streaming frame, createStreamingTexture is called once, then updateStreamingTexture or
 * updateStreamingTextureLines maps each frame's indices through the caller's palette into the
 * texture. For a paletted picture, create8bitsSurfaceFromData keeps the indices in a surface,
 * setPalette or setColorInPalette edit that surface's palette, and loadTextureFromSurface redraws
 * the texture from it, reusing the existing texture when it still fits. The width_ and height_
 * fields are shared by the surface and streaming paths, and the render methods draw whatever
 * texture_ holds.
 */
#include "engine/sdl/cx_texture_sdl.h"

#include <algorithm>
#include <array>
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

// SDL3's render calls take float rectangles, so each integer rectangle is converted here.
SDL_FRect frect(int x, int y, int width, int height) {
    return SDL_FRect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                     static_cast<float>(height)};
}

// SDL_PIXELFORMAT_RGBA8888 is a packed format: red in the highest byte.
uint32_t packRgba8888(const CXColor &c) {
    // Example: r=0x12, g=0x34, b=0x56, a=0xFF packs to 0x123456FF, which is the layout of the
    // RGBA8888 streaming and target textures.
    return (uint32_t(c.r) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.b) << 8) | uint32_t(c.a);
}

} // namespace

CXTextureSDL::CXTextureSDL(SDL_Renderer *renderer) : renderer_(renderer) {}

// Both free methods accept null members, so a texture that never got a surface or GPU texture is
// destroyed without trouble.
CXTextureSDL::~CXTextureSDL() {
    freeSurface();
    freeTexture();
}

// Clearing width_ and height_ here also empties the row loops of the streaming update methods,
// which read these sizes rather than the texture's own.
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

// The size is recorded even when creation fails. The update methods trust width_ and height_ to
// match the texture that was locked.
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

// pixels must hold width_ * height_ indices, row after row with no padding. Output rows advance by
// SDL's pitch, which can be larger than width_ * 4.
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
        // With nothing to copy, the result only reports whether an upload would have been
        // possible.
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
    // Palette entries 0 to 255 are packed once per call, so each pixel costs one table lookup
    // instead of a pack.
    uint32_t packed[256];
    for (size_t i = 0; i < 256; ++i) {
        packed[i] = packRgba8888(palette[i]);
    }
    auto *row = static_cast<uint8_t *>(texels);
    // pixels holds the whole frame, so the source is indexed by absolute row y. The locked texels,
    // however, start at firstLine.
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
    // A failure to set the scale mode also returns false, even though the texture was made and
    // kept.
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
    // The old surface is released first, so any failure below leaves no surface and both sizes at
    // 0.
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
    // The surface is locked only when SDL requires it. The copy goes row by row because the
    // surface pitch can exceed width.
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

// Every failure path leaves texture_ null, so no texture stays behind with outdated texels. A
// palette edit becomes visible only when this method runs again.
bool CXTextureSDL::loadTextureFromSurface() {
    auto failure = [](const char *reason) {
        logError("loadTextureFromSurface",
                 fmt::format("Critical error, Could create texture from surface! SDL Error : {}",
                             reason));
        return false;
    };
    if (surface_ == nullptr) {
        freeTexture();
        return failure("no surface");
    }
    const SDL_Palette *palette = SDL_GetSurfacePalette(surface_);
    if (palette == nullptr) {
        freeTexture();
        return failure("the surface has no palette");
    }
    // The surface's indices go through the palette straight into the texture:
    // one pass, where SDL would convert to a 32-bit surface (and again for the
    // colour key) and then copy that into the texture.
    const SDL_PixelFormat format = alphaTextureFormat();
    // Locking below needs a streaming texture, so a texture of another access mode, size or format
    // is replaced rather than reused.
    if (!reusableTexture(format)) {
        freeTexture();
        texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, surface_->w,
                                     surface_->h);
        if (texture_ == nullptr)
            return failure(SDL_GetError());
        SDL_SetTextureScaleMode(texture_, SDL_SCALEMODE_NEAREST);
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    } else {
        // As a new texture would be: no tint left from earlier drawing.
        SDL_SetTextureColorMod(texture_, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture_, 255);
    }

    const SDL_PixelFormatDetails *details = SDL_GetPixelFormatDetails(format);
    // Indices beyond the palette's colour count map to 0, which is zero in every channel and
    // therefore fully transparent.
    std::array<uint32_t, 256> texels{};
    for (int i = 0; i < palette->ncolors && i < 256; ++i) {
        const SDL_Color &c = palette->colors[i];
        texels[size_t(i)] = SDL_MapRGBA(details, nullptr, c.r, c.g, c.b, c.a);
    }
    // The key is transparent whatever its palette entry says.
    if (colourKeySet_)
        texels[colourKey_] &= ~details->Amask;

    void *out = nullptr;
    int pitch = 0;
    if (!SDL_LockTexture(texture_, nullptr, &out, &pitch)) {
        const std::string error = SDL_GetError();
        freeTexture();
        return failure(error.c_str());
    }
    // The unlock below runs only if this lock was actually taken.
    const bool locked = SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_);
    const auto *in = static_cast<const uint8_t *>(surface_->pixels);
    auto *row = static_cast<uint8_t *>(out);
    for (int y = 0; y < surface_->h; ++y, row += pitch, in += surface_->pitch) {
        auto *texel = reinterpret_cast<uint32_t *>(row);
        for (int x = 0; x < surface_->w; ++x)
            texel[x] = texels[in[x]];
    }
    if (locked)
        SDL_UnlockSurface(surface_);
    SDL_UnlockTexture(texture_);
    return true;
}

// The renderer's list ends at SDL_PIXELFORMAT_UNKNOWN. A 32-bit format is required because
// loadTextureFromSurface writes one uint32_t per texel. RGBA8888 is the fallback when the renderer
// gives no list.
SDL_PixelFormat CXTextureSDL::alphaTextureFormat() const {
    // As SDL picks one for a keyed surface: the renderer's first format with alpha.
    const auto *formats = static_cast<const SDL_PixelFormat *>(SDL_GetPointerProperty(
        SDL_GetRendererProperties(renderer_), SDL_PROP_RENDERER_TEXTURE_FORMATS_POINTER, nullptr));
    for (; formats != nullptr && *formats != SDL_PIXELFORMAT_UNKNOWN; ++formats) {
        if (SDL_BITSPERPIXEL(*formats) == 32 && SDL_ISPIXELFORMAT_ALPHA(*formats) &&
            !SDL_ISPIXELFORMAT_10BIT(*formats) && !SDL_ISPIXELFORMAT_FOURCC(*formats) &&
            !SDL_ISPIXELFORMAT_FLOAT(*formats))
            return *formats;
    }
    return SDL_PIXELFORMAT_RGBA8888;
}

// This dereferences surface_, so callers must have checked it first, as loadTextureFromSurface
// does.
bool CXTextureSDL::reusableTexture(SDL_PixelFormat format) const {
    // A palette change redraws the texels of the texture already there.
    return texture_ != nullptr && texture_->format == format && texture_->w == surface_->w &&
           texture_->h == surface_->h &&
           SDL_GetNumberProperty(SDL_GetTextureProperties(texture_), SDL_PROP_TEXTURE_ACCESS_NUMBER,
                                 -1) == SDL_TEXTUREACCESS_STREAMING;
}

// Source and destination are the same size, so the picture is copied at 1:1.
void CXTextureSDL::render(Point2D source, Point2D destination, int width, int height) {
    SDL_FRect src = frect(source.x, source.y, width, height);
    SDL_FRect dst = frect(destination.x, destination.y, width, height);
    SDL_RenderTexture(renderer_, texture_, &src, &dst);
}

// Only the destination is scaled. Example: a 16x8 source at scale 3 covers 48x24 pixels on screen.
void CXTextureSDL::renderStretch(Point2D source, Point2D destination, int width, int height,
                                 int scale) {
    SDL_FRect src = frect(source.x, source.y, width, height);
    SDL_FRect dst = frect(destination.x, destination.y, width * scale, height * scale);
    SDL_RenderTexture(renderer_, texture_, &src, &dst);
}

// The angle is 0 and there is no pivot, so the only change from renderStretch is the optional
// horizontal mirror.
void CXTextureSDL::renderExtended(Point2D source, Point2D destination, int width, int height,
                                  int scale, bool flip) {
    SDL_FRect src = frect(source.x, source.y, width, height);
    SDL_FRect dst = frect(destination.x, destination.y, width * scale, height * scale);
    SDL_RenderTextureRotated(renderer_, texture_, &src, &dst, 0.0, nullptr,
                             flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
}

// The whole texture, as recorded in width_ and height_, is stretched to width x height at the
// target's origin.
void CXTextureSDL::renderFullTextureStrech(int width, int height) {
    SDL_FRect src = frect(0, 0, width_, height_);
    SDL_FRect dst = frect(0, 0, width, height);
    SDL_RenderTexture(renderer_, texture_, &src, &dst);
}

// This matches renderFullTextureStrech, but places the stretched picture at destination.
void CXTextureSDL::renderStretchedDest(Point2D destination, int width, int height) {
    SDL_FRect src = frect(0, 0, width_, height_);
    SDL_FRect dst = frect(destination.x, destination.y, width, height);
    SDL_RenderTexture(renderer_, texture_, &src, &dst);
}

// If the surface has no palette yet, one is created, so the palette setters work on a surface that
// came without one.
SDL_Palette *CXTextureSDL::surfacePalette() {
    if (surface_ == nullptr)
        return nullptr;
    SDL_Palette *palette = SDL_GetSurfacePalette(surface_);
    return palette != nullptr ? palette : SDL_CreateSurfacePalette(surface_);
}

// Unlike the setters, this never creates a palette. It reports false when there is no palette or
// the index is outside its colours.
bool CXTextureSDL::getColorFromPalette(int index, CXColor &colour) {
    SDL_Palette *palette = surface_ != nullptr ? SDL_GetSurfacePalette(surface_) : nullptr;
    if (index < 0 || palette == nullptr || index >= palette->ncolors)
        return false;
    const SDL_Color &c = palette->colors[index];
    colour = CXColor{c.r, c.g, c.b, c.a};
    return true;
}

// The key entry is written as transparent black into the palette itself, on top of
// loadTextureFromSurface clearing that entry's alpha.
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

// This does not blank the key entry, but loadTextureFromSurface still draws the key as
// transparent. An index outside the palette is only logged.
void CXTextureSDL::setColorInPalette(int index, CXColor colour) {
    SDL_Palette *target = surfacePalette();
    SDL_Color c{colour.r, colour.g, colour.b, colour.a};
    if (target == nullptr || index < 0 || index >= target->ncolors ||
        !SDL_SetPaletteColors(target, &c, index, 1)) {
        logError("setPalette", fmt::format("Could not set color in palette! SDL Error : {}",
                                           target == nullptr ? "no surface" : SDL_GetError()));
    }
}

// The tint stays on the texture until changed. loadTextureFromSurface resets it whenever it reuses
// the texture.
void CXTextureSDL::setColorModulation(CXColor colour) {
    SDL_SetTextureColorMod(texture_, colour.r, colour.g, colour.b);
    SDL_SetTextureAlphaMod(texture_, colour.a);
}

} // namespace cx_eng
