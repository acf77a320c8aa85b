/*
 * Draws CXTextureSDL textures into an offscreen target and reads the pixels back, comparing them
 * with the known colours of testPalette. Paletted pictures are built in three steps: 8-bit
 * surface, then palette, then loadTextureFromSurface. Palette edits therefore show only after
 * another loadTextureFromSurface. Streaming textures are instead given a frame and a palette on
 * each update. The failure cases check return values, the fixture's log_ text and cx_utl::Error
 * rather than pixels.
 */
#include "engine/sdl/cx_texture_sdl.h"

#include "sdl_fixture.h"
#include "utils/error.h"

namespace cx_test {
namespace {

using cx_eng::CXColor;
using cx_eng::CXPalette;
using cx_eng::CXTextureSDL;

// Pure blue never occurs in a drawn testPalette colour, whose blue is 0 except 10, 10 and 30 in
// the three overridden entries. A pixel equal to this therefore means nothing was drawn there.
const SDL_Color kBackground{0, 0, 255, 255};

// Entry i is (i, 255 - i, 0, 255), so index 2 is (2, 253, 0). Entries 0, 1 and 255 are then
// replaced with colours that stand apart from the ramp.
CXPalette testPalette() {
    CXPalette palette{};
    for (int i = 0; i < 256; ++i)
        palette[i] = CXColor{uint8_t(i), uint8_t(255 - i), 0, 255};
    palette[0] = CXColor{200, 10, 10, 255};
    palette[1] = CXColor{10, 200, 10, 255};
    palette[255] = CXColor{10, 20, 30, 255};
    return palette;
}

class TextureTest : public SdlSystemTest {
  protected:
    // Draws into a fresh target of the given size cleared to kBackground and
    // returns its pixels.
    template <typename Draw> SDL_Surface *drawAndRead(int width, int height, Draw draw) {
        // Replacing target_ frees the previous call's target, so each call starts on a new texture
        // of exactly width × height.
        target_ = std::make_unique<CXTextureSDL>(system_->renderer());
        EXPECT_TRUE(target_->createRenderTargetTexture(width, height));
        EXPECT_TRUE(target_->setAsRenderTarget());
        SDL_SetRenderDrawColor(system_->renderer(), kBackground.r, kBackground.g, kBackground.b,
                               255);
        SDL_RenderClear(system_->renderer());
        draw();
        // Pixels are read while the texture is still the target. Reading after resetRenderTarget
        // would read the window instead. The caller owns the surface and must SDL_DestroySurface
        // it.
        SDL_Surface *pixels = SDL_RenderReadPixels(system_->renderer(), nullptr);
        system_->resetRenderTarget();
        return pixels;
    }

    // A paletted picture made the way the engine's loaders make them.
    std::unique_ptr<cx_eng::CXTexture> paletted(const std::vector<uint8_t> &pixels, int width,
                                                int height) {
        auto texture = system_->createTexture();
        // 255 is passed as the key index, which the tests below expect to draw transparent.
        EXPECT_TRUE(texture->create8bitsSurfaceFromData(pixels.data(), width, height, 255));
        EXPECT_TRUE(texture->setPalette(testPalette()));
        EXPECT_TRUE(texture->loadTextureFromSurface());
        return texture;
    }

    std::unique_ptr<CXTextureSDL> target_;
};

TEST_F(TextureTest, PalettedPictureDrawsItsColoursAndLeavesTheKeyTransparent) {
    // Index 255 fills the right column, so only the left column shows colour when drawn at (1, 1).
    auto texture = paletted({0, 255, 1, 255}, 2, 2);
    SDL_Surface *out = drawAndRead(4, 4, [&] { texture->render({0, 0}, {1, 1}, 2, 2); });
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(pixelAt(out, 1, 1), (SDL_Color{200, 10, 10, 255}));
    EXPECT_EQ(pixelAt(out, 2, 1), kBackground);
    EXPECT_EQ(pixelAt(out, 1, 2), (SDL_Color{10, 200, 10, 255}));
    EXPECT_EQ(pixelAt(out, 2, 2), kBackground);
    EXPECT_EQ(pixelAt(out, 0, 0), kBackground);
    SDL_DestroySurface(out);

    // Starting from ones makes a call that leaves the output untouched fail. The key entry reads
    // back all zero even though testPalette set it to (10, 20, 30, 255).
    CXColor key{1, 1, 1, 1};
    ASSERT_TRUE(texture->getColorFromPalette(255, key));
    EXPECT_EQ(key, (CXColor{0, 0, 0, 0}));
}

TEST_F(TextureTest, PaletteReadsOutsideItsRangeFail) {
    auto texture = paletted({0, 1, 2, 3}, 2, 2);
    CXColor untouched{9, 9, 9, 9};
    // Both 256 and -1 lie outside 0..255, and neither may write to the output.
    EXPECT_FALSE(texture->getColorFromPalette(256, untouched));
    EXPECT_FALSE(texture->getColorFromPalette(-1, untouched));
    EXPECT_EQ(untouched, (CXColor{9, 9, 9, 9}));
    CXColor c;
    ASSERT_TRUE(texture->getColorFromPalette(1, c));
    EXPECT_EQ(c, (CXColor{10, 200, 10, 255}));

    // A texture with no surface has no palette, so even index 0 fails.
    auto empty = system_->createTexture();
    EXPECT_FALSE(empty->getColorFromPalette(0, c));
}

TEST_F(TextureTest, PaletteChangesShowAfterReloadAndTheKeyStaysTransparent) {
    auto texture = paletted({0, 255}, 2, 1);
    texture->setColorInPalette(0, CXColor{0, 0, 0, 255});
    // Index 255 is given opaque red, yet pixel (1, 0) must still show the background: the key
    // survives palette edits.
    texture->setColorInPalette(255, CXColor{255, 0, 0, 255});
    ASSERT_TRUE(texture->loadTextureFromSurface());
    SDL_Surface *out = drawAndRead(2, 1, [&] { texture->render({0, 0}, {0, 0}, 2, 1); });
    EXPECT_EQ(pixelAt(out, 0, 0), (SDL_Color{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(out, 1, 0), kBackground);
    SDL_DestroySurface(out);
}

TEST_F(TextureTest, PaletteChangeRedrawsAsANewTextureWould) {
    auto texture = paletted({0, 1, 2}, 3, 1);
    // The black tint is set before the palette change. The checks show the reload drops it,
    // because red (10, 20, 200) would otherwise draw black.
    texture->setColorModulation(CXColor{0, 0, 0, 255});
    CXPalette palette = testPalette();
    palette[0] = CXColor{10, 20, 200, 255};
    palette[1].a = 0; // drawn transparent like the key
    ASSERT_TRUE(texture->setPalette(palette));
    ASSERT_TRUE(texture->loadTextureFromSurface());
    // The new colours, no tint left from before, palette alpha kept.
    SDL_Surface *out = drawAndRead(3, 1, [&] { texture->render({0, 0}, {0, 0}, 3, 1); });
    EXPECT_EQ(pixelAt(out, 0, 0), (SDL_Color{10, 20, 200, 255}));
    EXPECT_EQ(pixelAt(out, 1, 0), kBackground);
    // Index 2 is untouched and keeps its ramp colour (2, 253, 0).
    EXPECT_EQ(pixelAt(out, 2, 0), (SDL_Color{2, 253, 0, 255}));
    SDL_DestroySurface(out);
}

TEST_F(TextureTest, StretchAndMirroredDrawing) {
    // Left column index 0, right column index 1.
    std::vector<uint8_t> pixels(10 * 10);
    // Columns 0 to 4 use index 0 (red) and columns 5 to 9 use index 1 (green).
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            pixels[y * 10 + x] = x < 5 ? 0 : 1;
    auto texture = paletted(pixels, 10, 10);
    const SDL_Color left{200, 10, 10, 255}, right{10, 200, 10, 255};

    SDL_Surface *out = drawAndRead(24, 24, [&] {
        // At scale 2 the 10 × 10 picture covers 20 × 20 pixels from (2, 2): red in x 2..11, green
        // in x 12..21, and nothing from 22 on.
        texture->renderStretch({0, 0}, {2, 2}, 10, 10, 2);
    });
    EXPECT_EQ(pixelAt(out, 2, 2), left);
    EXPECT_EQ(pixelAt(out, 11, 21), left);
    EXPECT_EQ(pixelAt(out, 12, 2), right);
    EXPECT_EQ(pixelAt(out, 21, 21), right);
    EXPECT_EQ(pixelAt(out, 22, 22), kBackground);
    EXPECT_EQ(pixelAt(out, 1, 1), kBackground);
    SDL_DestroySurface(out);

    // The true flag mirrors the picture left to right, so green starts at x 2 and red ends at x
    // 21.
    out = drawAndRead(24, 24, [&] { texture->renderExtended({0, 0}, {2, 2}, 10, 10, 2, true); });
    EXPECT_EQ(pixelAt(out, 2, 2), right);
    EXPECT_EQ(pixelAt(out, 21, 21), left);
    EXPECT_EQ(pixelAt(out, 22, 22), kBackground);
    SDL_DestroySurface(out);

    // Drawn at 20 × 10, each source column is 2 pixels wide: red up to x 9, green from x 10, and
    // nothing below y 9.
    out = drawAndRead(20, 20, [&] { texture->renderStretchedDest({0, 0}, 20, 10); });
    EXPECT_EQ(pixelAt(out, 9, 9), left);
    EXPECT_EQ(pixelAt(out, 10, 9), right);
    EXPECT_EQ(pixelAt(out, 10, 10), kBackground);
    SDL_DestroySurface(out);
}

TEST_F(TextureTest, ColourModulationTintsLaterDrawing) {
    auto texture = paletted({0}, 1, 1);
    texture->setColorModulation(CXColor{128, 0, 255, 255});
    SDL_Surface *out = drawAndRead(1, 1, [&] { texture->render({0, 0}, {0, 0}, 1, 1); });
    SDL_Color c = pixelAt(out, 0, 0);
    // Red 200 scaled by 128/255 is about 100.4, hence the tolerance of 1. Green 10 times 0 is 0.
    EXPECT_NEAR(c.r, 100, 1);
    EXPECT_EQ(c.g, 0);
    SDL_DestroySurface(out);
}

TEST_F(TextureTest, StreamingFramesUsePaletteAlphaOnly) {
    auto texture = system_->createTexture();
    ASSERT_TRUE(texture->createStreamingTexture(3, 1));
    CXPalette palette = testPalette();
    palette[1].a = 0;
    const uint8_t frame[] = {0, 1, 255};
    // Each streaming update converts the frame through the palette it is given.
    ASSERT_TRUE(texture->updateStreamingTexture(frame, palette));
    SDL_Surface *out = drawAndRead(3, 1, [&] { texture->renderFullTextureStrech(3, 1); });
    EXPECT_EQ(pixelAt(out, 0, 0), (SDL_Color{200, 10, 10, 255}));
    // Index 1 has alpha 0 in this palette, so the background shows through.
    EXPECT_EQ(pixelAt(out, 1, 0), kBackground);
    // No colour key on film frames: index 255 is drawn.
    EXPECT_EQ(pixelAt(out, 2, 0), (SDL_Color{10, 20, 30, 255}));
    SDL_DestroySurface(out);
}

TEST_F(TextureTest, StreamingLinesUpdateOnlyThoseLines) {
    auto texture = system_->createTexture();
    ASSERT_TRUE(texture->createStreamingTexture(2, 3));
    const CXPalette palette = testPalette();
    const uint8_t first[] = {0, 0, 0, 0, 0, 0};
    const uint8_t second[] = {1, 1, 2, 2, 1, 1};
    ASSERT_TRUE(texture->updateStreamingTexture(first, palette));
    // The last two arguments act as first line and line count, as the checks show. (1, 1) rewrites
    // row 1 from row 1 of the buffer, {2, 2}.
    ASSERT_TRUE(texture->updateStreamingTextureLines(second, palette, 1, 1));
    // A count of 0 succeeds and changes nothing, so row 0 stays red.
    EXPECT_TRUE(texture->updateStreamingTextureLines(second, palette, 0, 0));
    const SDL_Color red{200, 10, 10, 255};
    const SDL_Color green{10, 200, 10, 255};
    const SDL_Color two{2, 253, 0, 255};
    SDL_Surface *out = drawAndRead(2, 3, [&] { texture->renderFullTextureStrech(2, 3); });
    EXPECT_EQ(pixelAt(out, 1, 0), red);
    EXPECT_EQ(pixelAt(out, 0, 1), two);
    EXPECT_EQ(pixelAt(out, 1, 1), two);
    EXPECT_EQ(pixelAt(out, 0, 2), red);
    SDL_DestroySurface(out);
    // A range running past the last line is cut there.
    ASSERT_TRUE(texture->updateStreamingTextureLines(second, palette, 2, 50));
    out = drawAndRead(2, 3, [&] { texture->renderFullTextureStrech(2, 3); });
    EXPECT_EQ(pixelAt(out, 0, 0), red);
    EXPECT_EQ(pixelAt(out, 1, 2), green);
    SDL_DestroySurface(out);
}

TEST_F(TextureTest, FailedStreamingTextureKeepsTheRequestedSize) {
    CXTextureSDL texture(system_->renderer());
    EXPECT_FALSE(texture.createStreamingTexture(-5, 7));
    // The requested size is kept even though creation failed, so width() and height() echo -5 and
    // 7.
    EXPECT_EQ(texture.width(), -5);
    EXPECT_EQ(texture.height(), 7);
    EXPECT_NE(log_.text().find("Critical error, Could create texture! SDL Error : "),
              std::string::npos);
    const uint8_t pixel = 0;
    // With no texture created, an update has nowhere to go and fails.
    EXPECT_FALSE(texture.updateStreamingTexture(&pixel, testPalette()));
}

TEST_F(TextureTest, RenderTargetFailureReturnsFalseWithTheReasonInsteadOfThrowing) {
    CXTextureSDL texture(system_->renderer());
    bool created = true;
    // created starts true so that a throw, which would skip the assignment, cannot pass the
    // EXPECT_FALSE below.
    EXPECT_NO_THROW(created = texture.createRenderTargetTexture(0, 400));
    EXPECT_FALSE(created);
    EXPECT_EQ(cx_utl::Error::getError().rfind(
                  "Critical error, Could not create texture! SDL Error : ", 0),
              0u);
    EXPECT_NE(log_.text().find("[CXTextureSDL] [createRenderTargetTexture]"), std::string::npos);
    // Without its texture the target cannot be selected, and the window stays the target.
    EXPECT_FALSE(texture.setAsRenderTarget());
    // nullptr means the window is still the renderer's target.
    EXPECT_EQ(SDL_GetRenderTarget(system_->renderer()), nullptr);
}

TEST_F(TextureTest, SurfaceFromNoPixelsFails) {
    CXTextureSDL texture(system_->renderer());
    // Null pixel data fails. The load and palette calls that follow then fail too, because no
    // surface exists.
    EXPECT_FALSE(texture.create8bitsSurfaceFromData(nullptr, 4, 4, 255));
    EXPECT_FALSE(texture.loadTextureFromSurface());
    EXPECT_FALSE(texture.setPalette(testPalette()));
    EXPECT_NE(log_.text().find("Could not set palette with 256 colors!"), std::string::npos);
}

} // namespace
} // namespace cx_test
