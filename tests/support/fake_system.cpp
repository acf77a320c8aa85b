/*
 * Implements the recording platform double and its in-memory texture. Each FakeTexture made with
 * an owner registers itself with that FakeSystem when built and unregisters when destroyed, so the
 * system's live list and current render target stay accurate. Render calls go into the texture's
 * own list and, through recordDraw, into the system's list, stamped with the render target in
 * force at that moment. The system serves queued events, a virtual clock and scripted answers, and
 * stores each platform request so a test can inspect it afterwards. Either object may be destroyed
 * first: the system detaches the textures it still lists, so their destructors stop calling back.
 */
#include "support/fake_system.h"

#include <algorithm>

#include "engine/app_context.h"
#include "engine/audio.h"
#include "engine/initialization_failed_exception.h"

namespace cx_test {

using cx_eng::CX_Event;
using cx_eng::CXColor;
using cx_eng::CXPalette;
using cx_eng::Point2D;

namespace {
// Process-wide counter that is never reset, so texture ids are unique across systems and start at
// 1, which leaves 0 free to mean "the window" in DrawCall::target and currentTarget.
int g_nextTextureId = 1;
} // namespace

// ---------------------------------------------------------------- FakeTexture

FakeTexture::FakeTexture(FakeSystem *owner) : owner_(owner), id_(g_nextTextureId++) {
    // A texture built directly by a test has no owner and is never listed in any system's
    // textures().
    if (owner_ != nullptr) {
        owner_->textureCreated(this);
    }
}

FakeTexture::~FakeTexture() {
    if (owner_ != nullptr) {
        owner_->textureDestroyed(this);
    }
}

bool FakeTexture::createStreamingTexture(int width, int height) {
    width_ = width;
    height_ = height;
    // All picture state is discarded before the checks, so a failed create leaves a texture that
    // is neither streaming nor loaded.
    textureLoaded_ = false;
    gpu_.clear();
    loaded_.reset();
    // The injected failure is one-shot: the flag is cleared here, so only the next create fails.
    if (failStreamingCreate_ || width <= 0 || height <= 0) {
        failStreamingCreate_ = false;
        kind_ = Kind::None;
        return false;
    }
    kind_ = Kind::Streaming;
    gpu_.assign(size_t(width) * size_t(height), CXColor{0, 0, 0, 0});
    return true;
}

bool FakeTexture::updateStreamingTexture(const unsigned char *pixels, const CXPalette &palette) {
    // The frame size comes from createStreamingTexture: gpu_.size() pixels are read, e.g. 320 for
    // a 16 x 20 texture.
    if (kind_ != Kind::Streaming || pixels == nullptr) {
        return false;
    }
    // No colour key here: only the palette's alpha makes texels transparent.
    for (size_t i = 0; i < gpu_.size(); ++i) {
        gpu_[i] = palette[pixels[i]];
    }
    textureLoaded_ = true;
    ++streamingUpdates_;
    lastStreamedLines_ = {0, height_};
    return true;
}

bool FakeTexture::updateStreamingTextureLines(const unsigned char *pixels, const CXPalette &palette,
                                              int firstLine, int lines) {
    if (kind_ != Kind::Streaming || pixels == nullptr) {
        return false;
    }
    firstLine = std::clamp(firstLine, 0, height_);
    lines = std::clamp(lines, 0, height_ - firstLine);
    // Rows are contiguous, so the line range maps to one index span of whole rows in both pixels
    // and gpu_.
    const size_t begin = size_t(firstLine) * size_t(width_);
    const size_t end = begin + size_t(lines) * size_t(width_);
    for (size_t i = begin; i < end; ++i) {
        gpu_[i] = palette[pixels[i]];
    }
    textureLoaded_ = true;
    ++streamingUpdates_;
    lastStreamedLines_ = {firstLine, lines};
    return true;
}

bool FakeTexture::createRenderTargetTexture(int width, int height) {
    width_ = width;
    height_ = height;
    // An invalid size throws before the owner's failure switch is consulted, and width_/height_
    // already hold the requested values whichever way the call ends.
    if (width <= 0 || height <= 0) {
        throw cx_eng::InitializationFailedException(
            "Critical error, Could not create texture! SDL Error : invalid size");
    }
    // The system-wide failRenderTargets switch fails the call without changing kind_, so
    // setAsRenderTarget refuses this texture afterwards.
    if (owner_ != nullptr && owner_->renderTargetsFail()) {
        return false;
    }
    kind_ = Kind::RenderTarget;
    textureLoaded_ = true;
    loaded_.reset();
    gpu_.assign(size_t(width) * size_t(height), CXColor{0, 0, 0, 0});
    return true;
}

bool FakeTexture::setAsRenderTarget() {
    // A pending injected failure is consumed even when the texture is not a render target, so it
    // affects only one call.
    if (failSetTarget_ || kind_ != Kind::RenderTarget) {
        failSetTarget_ = false;
        return false;
    }
    if (owner_ != nullptr) {
        // The target is switched before the SetRenderTarget call is recorded, so that call's own
        // target field is this texture's id.
        owner_->setCurrentTarget(id_);
        owner_->recordDraw({.op = DrawOp::SetRenderTarget, .texture = this, .textureId = id_});
    }
    return true;
}

bool FakeTexture::create8bitsSurfaceFromData(const unsigned char *pixels, int width, int height,
                                             unsigned char colourKey) {
    // While a loaded snapshot still shares the surface's pixels, they move into the snapshot
    // first, so gpuColourAt keeps showing the old picture after the surface is replaced.
    if (loaded_ && !loaded_->ownPixels) {
        loaded_->pixels = std::move(pixels_);
        loaded_->ownPixels = true;
    }
    hasSurface_ = false;
    hasPalette_ = false;
    pixels_.clear();
    // An invalid call still drops the previous surface and palette flag, leaving no surface at
    // all.
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    width_ = width;
    height_ = height;
    colourKey_ = colourKey;
    colourKeySet_ = true;
    pixels_.assign(pixels, pixels + size_t(width) * size_t(height));
    hasSurface_ = true;
    // Only a texture with no kind yet becomes a surface, so a streaming or render-target texture
    // keeps its kind.
    if (kind_ == Kind::None) {
        kind_ = Kind::Surface;
    }
    return true;
}

bool FakeTexture::loadTextureFromSurface() {
    textureLoaded_ = false;
    gpu_.clear();
    loaded_.reset();
    if (!hasSurface_) {
        return false;
    }
    kind_ = Kind::Surface;
    // The snapshot copies the palette and key as they are now but shares pixels_ (ownPixels
    // false), which avoids copying large atlases on each reload.
    loaded_ = LoadedSurface{false, {}, palette_, hasPalette_, colourKeySet_, colourKey_};
    textureLoaded_ = true;
    ++loadCount_;
    return true;
}

void FakeTexture::recordRender(const RenderCall &call) {
    renderCalls_.push_back(call);
    if (owner_ != nullptr) {
        owner_->recordDraw({.op = call.op,
                            .p = call.source,
                            .p2 = call.destination,
                            .width = call.width,
                            .height = call.height,
                            .scale = call.scale,
                            .flip = call.flip,
                            .texture = this,
                            .textureId = id_});
    }
}

void FakeTexture::render(Point2D source, Point2D destination, int width, int height) {
    // The plain forms record scale 1 and no flip; the full-texture forms record a zero source and,
    // where none is given, a zero destination.
    recordRender({DrawOp::TextureRender, source, destination, width, height, 1, false});
}

void FakeTexture::renderStretch(Point2D source, Point2D destination, int width, int height,
                                int scale) {
    recordRender({DrawOp::TextureStretch, source, destination, width, height, scale, false});
}

void FakeTexture::renderExtended(Point2D source, Point2D destination, int width, int height,
                                 int scale, bool flip) {
    recordRender({DrawOp::TextureExtended, source, destination, width, height, scale, flip});
}

void FakeTexture::renderFullTextureStrech(int width, int height) {
    recordRender({DrawOp::TextureFullStretch, {0, 0}, {0, 0}, width, height, 1, false});
}

void FakeTexture::renderStretchedDest(Point2D destination, int width, int height) {
    recordRender({DrawOp::TextureStretchedDest, {0, 0}, destination, width, height, 1, false});
}

bool FakeTexture::getColorFromPalette(int index, CXColor &colour) {
    // The bound check uses the palette's size, so with a 256-entry palette index 256 fails and 255
    // succeeds.
    if (index < 0 || !hasPalette_ || index >= int(palette_.size())) {
        return false;
    }
    colour = palette_[size_t(index)];
    return true;
}

bool FakeTexture::setPalette(const CXPalette &palette) {
    palette_ = palette;
    // The key index is blanked in the stored palette itself, so getColorFromPalette also reports
    // it as transparent.
    if (colourKeySet_) {
        palette_[colourKey_] = CXColor{0, 0, 0, 0};
    }
    hasPalette_ = true;
    return true;
}

void FakeTexture::setColorInPalette(int index, CXColor colour) {
    // An out-of-range index is ignored without marking a palette present; a valid one counts as a
    // palette even if setPalette was never called.
    if (index < 0 || index >= int(palette_.size())) {
        return;
    }
    hasPalette_ = true;
    palette_[size_t(index)] = colour;
}

void FakeTexture::setColorModulation(CXColor colour) {
    modulation_ = colour;
}

uint8_t FakeTexture::pixelAt(int x, int y) const {
    if (!hasSurface_ || x < 0 || y < 0 || x >= width_ || y >= height_) {
        return 0;
    }
    return pixels_[size_t(y) * size_t(width_) + size_t(x)];
}

CXColor FakeTexture::colourAt(int x, int y) const {
    if (!hasSurface_ || x < 0 || y < 0 || x >= width_ || y >= height_) {
        return CXColor{0, 0, 0, 0};
    }
    // The bounds are already checked above, so pixelAt returns the real index here rather than its
    // outside value 0.
    uint8_t index = pixelAt(x, y);
    // The key is applied at read time too, covering palettes set before the key or colours written
    // later through setColorInPalette.
    if (colourKeySet_ && index == colourKey_) {
        return CXColor{0, 0, 0, 0};
    }
    if (!hasPalette_) {
        return CXColor{0, 0, 0, 0};
    }
    return palette_[index];
}

CXColor FakeTexture::gpuColourAt(int x, int y) const {
    if (!textureLoaded_ || x < 0 || y < 0 || x >= width_ || y >= height_) {
        return CXColor{0, 0, 0, 0};
    }
    const size_t area = size_t(width_) * size_t(height_);
    const size_t at = size_t(y) * size_t(width_) + size_t(x);
    // A loaded surface is coloured on demand from the snapshot's palette and key; a streaming or
    // render-target texture reads the converted gpu_ buffer instead.
    if (loaded_) {
        const std::vector<uint8_t> &pixels = loaded_->ownPixels ? loaded_->pixels : pixels_;
        // A size mismatch with the current width and height reads as transparent rather than
        // indexing past the buffer.
        if (pixels.size() != area) {
            return CXColor{0, 0, 0, 0};
        }
        const uint8_t index = pixels[at];
        if ((loaded_->colourKeySet && index == loaded_->colourKey) || !loaded_->hasPalette) {
            return CXColor{0, 0, 0, 0};
        }
        return loaded_->palette[index];
    }
    if (gpu_.size() != area) {
        return CXColor{0, 0, 0, 0};
    }
    return gpu_[at];
}

// ----------------------------------------------------------------- FakeSystem

FakeSystem::FakeSystem() : savedMapZoom_(cx_eng::g_mapZoom) {}

FakeSystem::~FakeSystem() {
    for (FakeTexture *texture : textures_) {
        // Textures that outlive the system must not call back into it from their destructors.
        texture->detach();
    }
    // g_mapZoom is a global that setMapZoom changes; it is restored so one test's zoom does not
    // leak into the next.
    cx_eng::g_mapZoom = savedMapZoom_;
}

void FakeSystem::initialize(bool fullscreen) {
    if (initializeFailure_) {
        throw cx_eng::InitializationFailedException(*initializeFailure_);
    }
    initialized_ = true;
    fullscreen_ = fullscreen;
}

void FakeSystem::showError(const char *message) {
    errors_.emplace_back(message ? message : "");
    // A blank title is pushed so errors() and errorTitles() stay index-aligned.
    errorTitles_.emplace_back();
}

void FakeSystem::showError(const char *title, const char *message) {
    errors_.emplace_back(message ? message : "");
    errorTitles_.emplace_back(title ? title : "");
}

bool FakeSystem::browseFile(const char *title, const char *filterName, const char *patterns,
                            std::filesystem::path &result) {
    // Null arguments are stored as empty strings, and the call is recorded whether or not a result
    // is scripted.
    browseCalls_.push_back(
        {title ? title : "", filterName ? filterName : "", patterns ? patterns : ""});
    if (!browseResult_) {
        return false;
    }
    result = *browseResult_;
    return true;
}

void FakeSystem::recordDraw(DrawCall call) {
    // Every recorded call carries the render target in force, overriding anything the caller
    // filled in.
    call.target = currentTarget_;
    drawCalls_.push_back(call);
}

void FakeSystem::clearScreen() {
    recordDraw({.op = DrawOp::ClearScreen, .colour = CXColor{0, 0, 0, 255}});
}

void FakeSystem::updateScreen() {
    recordDraw({.op = DrawOp::UpdateScreen});
}

void FakeSystem::resetRenderTarget() {
    currentTarget_ = 0;
    recordDraw({.op = DrawOp::ResetRenderTarget});
}

void FakeSystem::setViewport(int x, int y, int width, int height) {
    viewport_ = {.op = DrawOp::SetViewport, .p = {x, y}, .width = width, .height = height};
    recordDraw(viewport_);
}

void FakeSystem::resetViewport() {
    // A default DrawCall has width 0, which viewport() uses to mean no viewport.
    viewport_ = DrawCall{};
    recordDraw({.op = DrawOp::ResetViewport});
}

void FakeSystem::setWindowScale(int scale) {
    windowScale_ = scale;
}

bool FakeSystem::isScaleAllowed(int scale) const {
    // Both limits apply: with the default maxScale of 2, scale 3 is refused although it is within
    // 1..4.
    return scale >= 1 && scale <= 4 && scale <= maxScale_;
}

void FakeSystem::setWindowDimensions(int width, int height) {
    windowWidth_ = width;
    windowHeight_ = height;
}

void FakeSystem::setMapZoom(double zoom) {
    // The stored value is whatever limitMapZoom returns, not the raw argument.
    cx_eng::g_mapZoom = limitMapZoom(zoom);
}

bool FakeSystem::pumpEvents(CX_Event &event) {
    if (events_.empty()) {
        // The event type is set even on failure, so a caller reading it sees EVENT_NONE rather
        // than stale data.
        event.type = cx_eng::EVENT_NONE;
        return false;
    }
    event = events_.front();
    events_.pop_front();
    return true;
}

void FakeSystem::delay(unsigned int ms) {
    delays_.push_back(ms);
    // delay never sleeps: it only moves the virtual clock, so timed loops finish instantly.
    ticks_ += ms;
}

uint32_t FakeSystem::getTicks() {
    // The hook runs before ticks_ is read, so a clock advance it makes is seen by this same call.
    if (onGetTicks_) {
        onGetTicks_(*this);
    }
    return ticks_;
}

void FakeSystem::drawPoint(Point2D p, CXColor colour) {
    recordDraw({.op = DrawOp::Point, .p = p, .colour = colour});
}

void FakeSystem::drawVLine(Point2D p, int length, CXColor colour) {
    recordDraw({.op = DrawOp::VLine, .p = p, .length = length, .colour = colour});
}

void FakeSystem::drawDashedVLine(Point2D p, int length, int dash, int phase, CXColor colour) {
    recordDraw({.op = DrawOp::DashedVLine,
                .p = p,
                .length = length,
                .dash = dash,
                .phase = phase,
                .colour = colour});
}

void FakeSystem::drawHLine(Point2D p, int length, CXColor colour) {
    recordDraw({.op = DrawOp::HLine, .p = p, .length = length, .colour = colour});
}

void FakeSystem::drawDashedHLine(Point2D p, int length, int dash, int phase, CXColor colour) {
    recordDraw({.op = DrawOp::DashedHLine,
                .p = p,
                .length = length,
                .dash = dash,
                .phase = phase,
                .colour = colour});
}

void FakeSystem::drawLine(Point2D from, Point2D to, CXColor colour) {
    recordDraw({.op = DrawOp::Line, .p = from, .p2 = to, .colour = colour});
}

void FakeSystem::drawRect(Point2D p, int width, int height, CXColor colour) {
    recordDraw({.op = DrawOp::Rect, .p = p, .width = width, .height = height, .colour = colour});
}

void FakeSystem::drawFillRect(Point2D p, int width, int height, CXColor colour) {
    recordDraw(
        {.op = DrawOp::FillRect, .p = p, .width = width, .height = height, .colour = colour});
}

int FakeSystem::getMousePos(Point2D &pos) {
    pos = mousePos_;
    return mouseButtons_;
}

void FakeSystem::hideCursor() {
    cursorVisible_ = false;
}
void FakeSystem::showCursor() {
    cursorVisible_ = true;
}
void FakeSystem::useMenuCursor() {
    cursor_ = FakeCursor::Menu;
}
void FakeSystem::usePointerCursor() {
    cursor_ = FakeCursor::Pointer;
}
void FakeSystem::usePointerYellowCursor() {
    cursor_ = FakeCursor::PointerYellow;
}
void FakeSystem::useTargetCursor() {
    cursor_ = FakeCursor::Target;
}
void FakeSystem::useTargetRedCursor() {
    cursor_ = FakeCursor::TargetRed;
}
void FakeSystem::usePickupCursor() {
    cursor_ = FakeCursor::Pickup;
}

int FakeSystem::getKeyModState() {
    return keyMods_;
}

bool FakeSystem::isKeyModStatePressed(int mask) {
    return (keyMods_ & mask) != 0;
}

bool FakeSystem::isKeyPressed(cx_eng::CX_KeyCode key) {
    int code = int(key);
    // Only codes 0..127 are tracked; any other key reads as released, and setKeyPressed ignores
    // it.
    if (code < 0 || code > 127) {
        return false;
    }
    return keysHeld_[code];
}

void FakeSystem::setKeyPressed(cx_eng::CX_KeyCode key, bool pressed) {
    int code = int(key);
    if (code >= 0 && code <= 127) {
        keysHeld_[code] = pressed;
    }
}

void FakeSystem::startReceiveText() {
    receivingText_ = true;
}
void FakeSystem::stopReceiveText() {
    receivingText_ = false;
}

std::unique_ptr<cx_eng::CXTexture> FakeSystem::createTexture() {
    return std::make_unique<FakeTexture>(this);
}

void FakeSystem::textureCreated(FakeTexture *texture) {
    textures_.push_back(texture);
    ++texturesCreated_;
}

void FakeSystem::textureDestroyed(FakeTexture *texture) {
    std::erase(textures_, texture);
    // Without this reset, later draws would be stamped with the id of a texture that no longer
    // exists.
    if (currentTarget_ == texture->id()) {
        currentTarget_ = 0;
    }
}

void FakeSystem::setAudio(std::unique_ptr<cx_eng::Audio> audio) {
    audio_ = std::move(audio);
}

int FakeSystem::getLanguageFromSystem() {
    return language_;
}

void FakeSystem::setAllowPausePanning(bool allow) {
    allowPausePanning_ = allow;
    // The flag is mirrored into the application context only when one exists, so tests without one
    // still work.
    if (cx_eng::AppContext::exists()) {
        cx_eng::AppContext::singleton()->setAllowPausePanning(allow);
    }
}

void FakeSystem::pushQuit() {
    CX_Event event;
    event.type = cx_eng::EVENT_QUIT;
    pushEvent(event);
}

void FakeSystem::pushKey(cx_eng::CX_KeyCode code, int keyMods) {
    CX_Event event;
    event.type = cx_eng::EVENT_KEY;
    event.key.keyCode = code;
    event.keyMods = keyMods;
    pushEvent(event);
}

void FakeSystem::pushChar(uint32_t codePoint, int keyMods) {
    CX_Event event;
    event.type = cx_eng::EVENT_KEY;
    // Typed characters share the key event type and are marked by KEY_UNICODE, with the code point
    // in unicode.
    event.key.keyCode = cx_eng::KEY_UNICODE;
    event.key.unicode = codePoint;
    event.keyMods = keyMods;
    pushEvent(event);
}

void FakeSystem::pushMouseMotion(int x, int y, int buttonState, int keyMods) {
    CX_Event event;
    event.type = cx_eng::EVENT_MOUSE_MOTION;
    event.x = x;
    event.y = y;
    event.state = buttonState;
    event.keyMods = keyMods;
    pushEvent(event);
}

void FakeSystem::pushMouseButton(cx_eng::CX_EventType type, int x, int y, uint8_t button,
                                 int keyMods) {
    CX_Event event;
    event.type = type;
    event.x = x;
    event.y = y;
    event.button = button;
    event.keyMods = keyMods;
    pushEvent(event);
}

void FakeSystem::pushMouseDown(int x, int y, uint8_t button, int keyMods) {
    pushMouseButton(cx_eng::EVENT_MOUSE_DOWN, x, y, button, keyMods);
}

void FakeSystem::pushMouseUp(int x, int y, uint8_t button, int keyMods) {
    pushMouseButton(cx_eng::EVENT_MOUSE_UP, x, y, button, keyMods);
}

void FakeSystem::pushMenuCommand(int command) {
    CX_Event event;
    event.type = cx_eng::EVENT_MENU_COMMAND;
    event.command = command;
    pushEvent(event);
}

void FakeSystem::clearDrawCalls() {
    drawCalls_.clear();
    // Only textures still listed are cleared; ownerless textures keep their own render records.
    for (FakeTexture *texture : textures_) {
        texture->clearRenderCalls();
    }
}

size_t FakeSystem::recordedCallsHeld() const {
    size_t held = drawCalls_.size();
    for (const FakeTexture *texture : textures_) {
        // Summing both lists lets a test check that clearDrawCalls keeps memory bounded across
        // frames.
        held += texture->renderCalls().size();
    }
    return held;
}

int FakeSystem::countOf(DrawOp op) const {
    return int(std::count_if(drawCalls_.begin(), drawCalls_.end(),
                             [op](const DrawCall &c) { return c.op == op; }));
}

std::vector<DrawCall> FakeSystem::callsOf(DrawOp op) const {
    std::vector<DrawCall> out;
    std::copy_if(drawCalls_.begin(), drawCalls_.end(), std::back_inserter(out),
                 [op](const DrawCall &c) { return c.op == op; });
    return out;
}

} // namespace cx_test
