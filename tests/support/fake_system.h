#pragma once

// The one platform test double: a recording cx_eng::System with scripted input
// and a virtual clock, and the matching in-memory texture.
//
// Typical use:
//
//     cx_test::FakeSystem sys;                 // now Singleton<System>
//     sys.pushKey(cx_eng::KEY_ESCAPE);         // scripted input, handed out by pumpEvents
//     sys.setTicks(1000);                      // virtual clock; delay(ms) advances it
//     ... run the code under test ...
//     EXPECT_EQ(sys.countOf(cx_test::DrawOp::FillRect), 2);
//     const cx_test::FakeTexture *t = sys.textures().front();
//     EXPECT_EQ(t->colourAt(1, 0).a, 0);       // decoded picture, palette applied
//
// Construction registers the fake as the Singleton<System> instance; destruction
// clears it and puts back the g_mapZoom value found at construction.
// Nothing here touches SDL.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/cx_texture.h"
#include "engine/system.h"

namespace cx_test {

class FakeSystem;
class FakeTexture;

// What one recorded drawing call did.
enum class DrawOp {
    ClearScreen,
    UpdateScreen,
    Point,
    VLine,
    DashedVLine,
    HLine,
    DashedHLine,
    Line,
    Rect,
    FillRect,
    SetViewport,
    ResetViewport,
    SetRenderTarget,      // a FakeTexture became the target (setAsRenderTarget)
    ResetRenderTarget,    // System::resetRenderTarget
    TextureRender,        // CXTexture::render
    TextureStretch,       // CXTexture::renderStretch
    TextureExtended,      // CXTexture::renderExtended
    TextureFullStretch,   // CXTexture::renderFullTextureStrech
    TextureStretchedDest, // CXTexture::renderStretchedDest
};

// One drawing call, in call order. Only the fields of its op are filled:
// - lines/points/rects: `p`, `length` or `width`/`height`, `dash`, `phase`, `colour`;
//   drawLine puts its end in `p2`;
// - viewports: `p` is the corner, `width`/`height` the size;
// - texture renders: `p` the source, `p2` the destination, `width`/`height`,
//   `scale`, `flip`, and `texture` the FakeTexture drawn (its id in `textureId`).
// `target` is the id of the FakeTexture that was the render target at the time
// of the call, 0 for the window.
struct DrawCall {
    DrawOp op = DrawOp::ClearScreen;
    cx_eng::Point2D p{};
    cx_eng::Point2D p2{};
    int length = 0;
    int width = 0;
    int height = 0;
    int dash = 0;
    int phase = 0;
    int scale = 1;
    bool flip = false;
    cx_eng::CXColor colour{};
    const FakeTexture *texture = nullptr; // may dangle once the texture is gone: compare only
    int textureId = 0;
    int target = 0;
};

// The cursor picked last by one of the use...Cursor operations.
enum class FakeCursor { None, Menu, Pointer, PointerYellow, Target, TargetRed, Pickup };

// An in-memory CXTexture. It keeps the 8-bit pixels and the palette it was
// given, so a test can check a decoded picture, and records its render calls
// (in its own list and, when made by a FakeSystem, in the system's draw list;
// the system's clearDrawCalls empties both).
//
// It follows the SDL texture's observable rules:
// - create8bitsSurfaceFromData copies the pixels and sets the colour key;
// - setPalette with a colour key set stores (0, 0, 0, 0) at the key index;
// - getColorFromPalette is false for a negative index, no palette, or >= 256;
// - loadTextureFromSurface needs a surface; it snapshots pixels and palette
//   into the "GPU" picture (gpuColourAt), so a later palette change without
//   a reload does not show;
// - updateStreamingTexture needs createStreamingTexture first and copies a frame.
class FakeTexture : public cx_eng::CXTexture {
  public:
    enum class Kind { None, Surface, Streaming, RenderTarget };

    struct RenderCall {
        DrawOp op = DrawOp::TextureRender;
        cx_eng::Point2D source;
        cx_eng::Point2D destination;
        int width = 0;
        int height = 0;
        int scale = 1;
        bool flip = false;
    };

    // `owner` may be null for a texture made directly by a test.
    explicit FakeTexture(FakeSystem *owner = nullptr);
    ~FakeTexture() override;

    // CXTexture
    bool createStreamingTexture(int width, int height) override;
    bool updateStreamingTexture(const unsigned char *pixels,
                                const cx_eng::CXPalette &palette) override;
    // Converts only the given lines, as the SDL texture does.
    bool updateStreamingTextureLines(const unsigned char *pixels, const cx_eng::CXPalette &palette,
                                     int firstLine, int lines) override;
    bool createRenderTargetTexture(int width, int height) override;
    bool setAsRenderTarget() override;
    bool create8bitsSurfaceFromData(const unsigned char *pixels, int width, int height,
                                    unsigned char colourKey) override;
    bool loadTextureFromSurface() override;
    void render(cx_eng::Point2D source, cx_eng::Point2D destination, int width,
                int height) override;
    void renderStretch(cx_eng::Point2D source, cx_eng::Point2D destination, int width, int height,
                       int scale) override;
    void renderExtended(cx_eng::Point2D source, cx_eng::Point2D destination, int width, int height,
                        int scale, bool flip) override;
    void renderFullTextureStrech(int width, int height) override;
    void renderStretchedDest(cx_eng::Point2D destination, int width, int height) override;
    bool getColorFromPalette(int index, cx_eng::CXColor &colour) override;
    bool setPalette(const cx_eng::CXPalette &palette) override;
    void setColorInPalette(int index, cx_eng::CXColor colour) override;
    void setColorModulation(cx_eng::CXColor colour) override;

    // Inspection.
    int id() const { return id_; } // 1, 2, ... in creation order within the process
    Kind kind() const { return kind_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool hasSurface() const { return hasSurface_; }
    bool colourKeySet() const { return colourKeySet_; }
    uint8_t colourKey() const { return colourKey_; }
    bool hasPalette() const { return hasPalette_; }
    const cx_eng::CXPalette &palette() const { return palette_; }
    // The surface's 8-bit pixels, rows back to back (width × height).
    const std::vector<uint8_t> &pixels() const { return pixels_; }
    // Surface pixel index at (x, y); asserts nothing, returns 0 outside.
    uint8_t pixelAt(int x, int y) const;
    // Surface pixel at (x, y) through the current palette; the colour-key
    // index reads as fully transparent. (0,0,0,0) outside.
    cx_eng::CXColor colourAt(int x, int y) const;
    // The picture as the last loadTextureFromSurface / updateStreamingTexture made it.
    bool textureLoaded() const { return textureLoaded_; }
    int loadCount() const { return loadCount_; }
    cx_eng::CXColor gpuColourAt(int x, int y) const;
    // Number of streaming frames written so far.
    int streamingUpdates() const { return streamingUpdates_; }
    // Lines converted by the last streaming update: first line and count.
    std::pair<int, int> lastStreamedLines() const { return lastStreamedLines_; }
    cx_eng::CXColor colourModulation() const { return modulation_; }
    const std::vector<RenderCall> &renderCalls() const { return renderCalls_; }
    void clearRenderCalls() { renderCalls_.clear(); }

    // Fault injection: the next create/lock operations of this kind fail.
    void failNextStreamingCreate() { failStreamingCreate_ = true; }
    void failNextSetAsRenderTarget() { failSetTarget_ = true; }

    // Called by FakeSystem when it goes first.
    void detach() { owner_ = nullptr; }

  private:
    void recordRender(const RenderCall &call);

    FakeSystem *owner_;
    int id_;
    Kind kind_ = Kind::None;
    int width_ = 0;
    int height_ = 0;
    bool hasSurface_ = false;
    bool colourKeySet_ = false;
    uint8_t colourKey_ = 0;
    bool hasPalette_ = false;
    cx_eng::CXPalette palette_{};
    std::vector<uint8_t> pixels_;
    bool textureLoaded_ = false;
    int loadCount_ = 0;
    std::vector<cx_eng::CXColor> gpu_;
    // What loadTextureFromSurface loaded: the surface and its colours then,
    // coloured only where a test looks. A mission loads a tile atlas of
    // 1024 x 768 with each palette it sets. The pixels are the surface's own
    // until a new surface replaces them.
    struct LoadedSurface {
        bool ownPixels = false;
        std::vector<uint8_t> pixels;
        cx_eng::CXPalette palette{};
        bool hasPalette = false;
        bool colourKeySet = false;
        uint8_t colourKey = 0;
    };
    std::optional<LoadedSurface> loaded_;
    int streamingUpdates_ = 0;
    std::pair<int, int> lastStreamedLines_{0, 0};
    cx_eng::CXColor modulation_{255, 255, 255, 255};
    std::vector<RenderCall> renderCalls_;
    bool failStreamingCreate_ = false;
    bool failSetTarget_ = false;
};

// A recording System. Every operation of the interface works without a window:
// - drawing and viewport/target changes are appended to drawCalls();
// - pumpEvents hands out the queued events first in, first out;
// - getTicks reads a virtual clock, moved only by setTicks/advanceTicks and delay;
// - mouse, keyboard and modifier state are whatever the test set;
// - createTexture makes FakeTextures, listed in textures() while they live;
// - showError and browseFile are recorded; browseFile answers as scripted;
// - window scale: isScaleAllowed accepts 1..maxScale (2 by default, as with no
//   window); setWindowScale/setWindowDimensions are recorded;
// - setMapZoom writes cx_eng::g_mapZoom with the platform's limits;
// - setAllowPausePanning also writes the settings context's flag when one exists.
class FakeSystem : public cx_eng::System {
  public:
    FakeSystem();
    ~FakeSystem() override;

    // --- System ---
    void initialize(bool fullscreen) override;
    void showError(const char *message) override;
    void showError(const char *title, const char *message) override;
    bool browseFile(const char *title, const char *filterName, const char *patterns,
                    std::filesystem::path &result) override;
    void clearScreen() override;
    void updateScreen() override;
    void resetRenderTarget() override;
    void setViewport(int x, int y, int width, int height) override;
    void resetViewport() override;
    void setWindowScale(int scale) override;
    bool isScaleAllowed(int scale) const override;
    void setWindowDimensions(int width, int height) override;
    void setMapZoom(double zoom) override;
    bool pumpEvents(cx_eng::CX_Event &event) override;
    void delay(unsigned int ms) override;
    uint32_t getTicks() override;
    void drawPoint(cx_eng::Point2D p, cx_eng::CXColor colour) override;
    void drawVLine(cx_eng::Point2D p, int length, cx_eng::CXColor colour) override;
    void drawDashedVLine(cx_eng::Point2D p, int length, int dash, int phase,
                         cx_eng::CXColor colour) override;
    void drawHLine(cx_eng::Point2D p, int length, cx_eng::CXColor colour) override;
    void drawDashedHLine(cx_eng::Point2D p, int length, int dash, int phase,
                         cx_eng::CXColor colour) override;
    void drawLine(cx_eng::Point2D from, cx_eng::Point2D to, cx_eng::CXColor colour) override;
    void drawRect(cx_eng::Point2D p, int width, int height, cx_eng::CXColor colour) override;
    void drawFillRect(cx_eng::Point2D p, int width, int height, cx_eng::CXColor colour) override;
    int getMousePos(cx_eng::Point2D &pos) override;
    void hideCursor() override;
    void showCursor() override;
    void useMenuCursor() override;
    void usePointerCursor() override;
    void usePointerYellowCursor() override;
    void useTargetCursor() override;
    void useTargetRedCursor() override;
    void usePickupCursor() override;
    int getKeyModState() override;
    bool isKeyModStatePressed(int mask) override;
    bool isKeyPressed(cx_eng::CX_KeyCode key) override;
    void startReceiveText() override;
    void stopReceiveText() override;
    std::unique_ptr<cx_eng::CXTexture> createTexture() override;
    int getLanguageFromSystem() override;
    bool getShowCoordinates() const override { return showCoordinates_; }
    void setShowCoordinates(bool show) override { showCoordinates_ = show; }
    bool getShowAgentPaths() const override { return showAgentPaths_; }
    void setShowAgentPaths(bool show) override { showAgentPaths_ = show; }
    bool getShowStats() const override { return showStats_; }
    void setShowStats(bool show) override { showStats_ = show; }
    bool getAllowPausePanning() const override { return allowPausePanning_; }
    void setAllowPausePanning(bool allow) override;
    bool getInvulnerability() const override { return invulnerability_; }
    void setInvulnerability(bool invulnerable) override { invulnerability_ = invulnerable; }
    void syncAudioMenuState() override { ++syncAudioMenuStateCalls_; }

    // --- Scripted input ---
    void pushEvent(const cx_eng::CX_Event &event) { events_.push_back(event); }
    void pushQuit();
    void pushKey(cx_eng::CX_KeyCode code, int keyMods = 0);
    // A typed character (KEY_UNICODE).
    void pushChar(uint32_t codePoint, int keyMods = 0);
    void pushMouseMotion(int x, int y, int buttonState = 0, int keyMods = 0);
    void pushMouseDown(int x, int y, uint8_t button = cx_eng::kMouseButtonLeft, int keyMods = 0);
    void pushMouseUp(int x, int y, uint8_t button = cx_eng::kMouseButtonLeft, int keyMods = 0);
    void pushMenuCommand(int command);
    size_t pendingEvents() const { return events_.size(); }
    void clearEvents() { events_.clear(); }

    // Live state read by getMousePos, isKeyPressed and the modifier queries.
    void setMousePos(cx_eng::Point2D pos, int buttons = 0) {
        mousePos_ = pos;
        mouseButtons_ = buttons;
    }
    void setKeyPressed(cx_eng::CX_KeyCode key, bool pressed);
    void setKeyModState(int mask) { keyMods_ = mask; }

    // --- Virtual clock ---
    void setTicks(uint32_t ticks) { ticks_ = ticks; }
    void advanceTicks(uint32_t ms) { ticks_ += ms; }
    // Every delay(ms) advances the clock by ms and is recorded here.
    const std::vector<unsigned int> &delays() const { return delays_; }
    // Called at every getTicks, before it answers (for example to advance the
    // clock on each read, or to queue an event at a given time). May be empty.
    void setOnGetTicks(std::function<void(FakeSystem &)> hook) { onGetTicks_ = std::move(hook); }

    // --- Drawing record ---
    const std::vector<DrawCall> &drawCalls() const { return drawCalls_; }
    // Forgets the drawing calls so far, the live textures' own render records
    // too, so a harness that clears every frame runs in constant memory.
    void clearDrawCalls();
    // How many recorded calls the kit holds now: the system's list and every
    // live texture's own one.
    size_t recordedCallsHeld() const;
    int countOf(DrawOp op) const;
    // The recorded calls of one op, in order.
    std::vector<DrawCall> callsOf(DrawOp op) const;
    // Id of the FakeTexture that is the render target, 0 for the window.
    int currentTarget() const { return currentTarget_; }
    // The viewport in force (width 0 when none).
    const DrawCall &viewport() const { return viewport_; }

    // --- Textures ---
    // Live FakeTextures made by createTexture, in creation order.
    const std::vector<FakeTexture *> &textures() const { return textures_; }
    int texturesCreated() const { return texturesCreated_; }

    // --- Other records and scripted answers ---
    bool initialized() const { return initialized_; }
    bool initializedFullscreen() const { return fullscreen_; }
    // initialize() throws InitializationFailedException with this text when set.
    void failInitialize(std::string message) { initializeFailure_ = std::move(message); }
    const std::vector<std::string> &errors() const { return errors_; }
    // The title of each error box, in the same order; empty for the default title.
    const std::vector<std::string> &errorTitles() const { return errorTitles_; }
    // browseFile answers true with this path, or false when none is set.
    void setBrowseResult(std::optional<std::filesystem::path> result) {
        browseResult_ = std::move(result);
    }
    struct BrowseCall {
        std::string title;
        std::string filterName;
        std::string patterns;
    };
    const std::vector<BrowseCall> &browseCalls() const { return browseCalls_; }
    // Installs an audio device (usually a test double) as the platform's device.
    void setAudio(std::unique_ptr<cx_eng::Audio> audio);
    void setMaxScale(int maxScale) { maxScale_ = maxScale; }
    // While set, createRenderTargetTexture of this system's textures fails
    // (returns false), as the SDL texture does when the renderer refuses.
    void failRenderTargets(bool fail) { failRenderTargets_ = fail; }
    bool renderTargetsFail() const { return failRenderTargets_; }
    // Last setWindowScale / setWindowDimensions arguments (0 when never called).
    int windowScale() const { return windowScale_; }
    int windowWidth() const { return windowWidth_; }
    int windowHeight() const { return windowHeight_; }
    FakeCursor cursor() const { return cursor_; }
    bool cursorVisible() const { return cursorVisible_; }
    bool receivingText() const { return receivingText_; }
    void setLanguageFromSystem(int language) { language_ = language; }
    int syncAudioMenuStateCalls() const { return syncAudioMenuStateCalls_; }

    // For FakeTexture.
    void recordDraw(DrawCall call);
    void setCurrentTarget(int textureId) { currentTarget_ = textureId; }
    void textureCreated(FakeTexture *texture);
    void textureDestroyed(FakeTexture *texture);

  private:
    void pushMouseButton(cx_eng::CX_EventType type, int x, int y, uint8_t button, int keyMods);

    double savedMapZoom_;
    std::deque<cx_eng::CX_Event> events_;
    std::vector<DrawCall> drawCalls_;
    DrawCall viewport_;
    int currentTarget_ = 0;
    std::vector<FakeTexture *> textures_;
    int texturesCreated_ = 0;
    uint32_t ticks_ = 0;
    std::vector<unsigned int> delays_;
    std::function<void(FakeSystem &)> onGetTicks_;
    cx_eng::Point2D mousePos_;
    int mouseButtons_ = 0;
    bool keysHeld_[128] = {};
    int keyMods_ = 0;
    bool initialized_ = false;
    bool fullscreen_ = false;
    std::optional<std::string> initializeFailure_;
    std::vector<std::string> errors_;
    std::vector<std::string> errorTitles_;
    std::optional<std::filesystem::path> browseResult_;
    std::vector<BrowseCall> browseCalls_;
    int maxScale_ = 2;
    bool failRenderTargets_ = false;
    int windowScale_ = 0;
    int windowWidth_ = 0;
    int windowHeight_ = 0;
    FakeCursor cursor_ = FakeCursor::None;
    bool cursorVisible_ = true;
    bool receivingText_ = false;
    int language_ = 0;
    bool showCoordinates_ = false;
    bool showAgentPaths_ = false;
    bool showStats_ = false;
    bool allowPausePanning_ = false;
    bool invulnerability_ = false;
    int syncAudioMenuStateCalls_ = 0;
};

} // namespace cx_test
