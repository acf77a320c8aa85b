/*
 * Loads a film, hands its bytes to FliDecoder and streams each decoded 8-bit frame, through the
 * current palette, into a streaming texture that renderFrame draws. A film comes either from a
 * file by name (loadFliData) or from bytes already in memory (startFli), and both first discard
 * the previous film. The decoder is opened on a span over the file buffer, so that buffer is kept
 * in file_ while the film plays. After each frame only the lines the decoder marked as changed are
 * uploaded, and the marks are cleared so the next frame reports only its own changes.
 */
#include "engine/fli_player.h"

#include <fmt/format.h>

#include "engine/system.h"
#include "utils/error.h"
#include "utils/file.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

constexpr const char *kFliPlayerClass = "FliPlayer";

// Every load failure is both logged and recorded as the current error, always under the
// loadFliData() label, even when raised from startFli.
void loadError(const std::string &message) {
    Log::error(Log::k_FLG_GFX, kFliPlayerClass, "loadFliData()", message);
    cx_utl::Error::setError(Log::k_FLG_GFX, kFliPlayerClass, "loadFliData()", "{}", message);
}

} // namespace

// Without a System singleton no texture exists; films still decode, but startFli then returns
// false and nothing is drawn.
FliPlayer::FliPlayer() {
    if (System *system = System::singleton()) {
        texture_ = system->createTexture();
    }
}

FliPlayer::~FliPlayer() = default;

void FliPlayer::resetPlayer() {
    decoder_.reset();
    file_.reset();
    fileLength_ = 0;
}

bool FliPlayer::loadFliData(const std::string &name) {
    resetPlayer();
    size_t length = 0;
    // The returned buffer is handed to a unique_ptr in startFli, which takes ownership of it.
    uint8_t *raw = cx_utl::File::loadOriginalFile(name, length);
    if (raw == nullptr) {
        loadError(fmt::format("Unable to load FLI file {}", name));
        return false;
    }
    return startFli(std::unique_ptr<uint8_t[]>(raw), length, name);
}

bool FliPlayer::startFli(std::unique_ptr<uint8_t[]> data, size_t length, const std::string &name) {
    // Reset again because startFli can be called directly, not only through loadFliData.
    resetPlayer();
    std::span<const uint8_t> film;
    // A null buffer leaves the span empty, and that empty span is what the decoder is given.
    if (data != nullptr) {
        film = std::span<const uint8_t>(data.get(), length);
    }
    FliHeader header;
    switch (decoder_.open(film)) {
    case FliDecoder::OpenResult::Ok:
        break;
    case FliDecoder::OpenResult::TooShort:
        loadError(fmt::format("FLI file {} is too short for its header ({} bytes)", name, length));
        return false;
    case FliDecoder::OpenResult::NotFli:
        // The header is read again only to put its magic or size into the message.
        FliDecoder::readHeader(film, header);
        loadError(fmt::format("Attempted to load non-FLI data (type = 0x{:04X})", header.magic));
        return false;
    case FliDecoder::OpenResult::TooLarge:
        FliDecoder::readHeader(film, header);
        loadError(fmt::format("FLI file {} has frames too large ({} x {})", name, header.width,
                              header.height));
        return false;
    }
    // Moving the unique_ptr keeps the buffer at the same address, so the decoder's span stays
    // valid. From here hasData() is true, even if the texture step below fails.
    file_ = std::move(data);
    fileLength_ = length;
    if (texture_ == nullptr) {
        return false;
    }
    return texture_->createStreamingTexture(width(), height());
}

int FliPlayer::decodeFrame(int &paletteChanged) {
    int frame = decoder_.decodeFrame(paletteChanged);
    // A negative value from the decoder is passed on unchanged, with no texture update.
    if (frame < 0) {
        return frame;
    }
    if (texture_ != nullptr && !frameBuffer().empty()) {
        // Only the lines this frame changed need converting to colours.
        const FliDecoder::LineRange lines = decoder_.changedLines();
        texture_->updateStreamingTextureLines(frameBuffer().data(), palette(), lines.first,
                                              lines.end - lines.first);
        // Cleared after the upload so the next frame's range starts empty.
        decoder_.clearChangedLines();
    }
    return frame;
}

void FliPlayer::copyCurrentFrameToScreen() {
    if (texture_ != nullptr && !frameBuffer().empty()) {
        // Uploads the whole buffer, not just the changed lines, then clears the marks so the next
        // decodeFrame uploads only new changes.
        texture_->updateStreamingTexture(frameBuffer().data(), palette());
        decoder_.clearChangedLines();
    }
}

void FliPlayer::renderFrame() {
    if (texture_ != nullptr) {
        texture_->renderStretch(Point2D{0, 0}, Point2D{0, 0}, width(), height(), 2);
    }
}

} // namespace cx_eng
