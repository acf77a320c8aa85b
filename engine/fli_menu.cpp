/*
 * Plays a queue of films as a menu. Films are queued with addFliDesc() and handleBeforeShow()
 * loads the first. Each handleTick() decodes a frame once the film's scaled delay has passed, then
 * plays that frame's sounds and sets its subtitle. When a film runs out of frames, the next one is
 * loaded either at once or, for a film that waits at its end, after a click or key. When no film
 * is left, the manager moves to nextMenuId_, and leaving resets the player and empties the queue.
 */
#include "engine/fli_menu.h"

#include <cmath>
#include <limits>

#include "engine/app_context.h"
#include "engine/font.h"
#include "engine/menu_manager.h"
#include "engine/music_manager.h"
#include "engine/sound_manager.h"

namespace cx_eng {

namespace {

// frameDelay / speed, kept within the 32-bit delay: a tiny speed would
// otherwise give a value no unsigned integer holds.
uint32_t scaledFrameDelay(unsigned int frameDelay, double speed) {
    // The negated test also catches NaN, which leaves the delay unscaled.
    if (!(speed > 0.0)) {
        return frameDelay;
    }
    // The quotient is truncated: 100 at speed 3 gives 33. At a speed of 1e-9 it exceeds the 32-bit
    // range and is clamped below.
    double scaled = std::trunc(double(frameDelay) / speed);
    if (!(scaled < double(std::numeric_limits<uint32_t>::max()))) {
        return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(scaled);
}

} // namespace

FliMenu::FliMenu(MenuManager *manager, int id, int parentId) : Menu(manager, id, parentId, false) {
    cacheable_ = id == kMenuIdFliTransition;
}

void FliMenu::addFliDesc(const char *name, unsigned int frameDelay, bool waitAtEnd, bool skippable,
                         bool copyPalette, const FrameEvent *events, SampleType sampleType,
                         int song) {
    FliDesc desc;
    desc.sampleType = sampleType;
    // The events pointer is stored as given, so its array must outlive the queue and end with an
    // entry whose frame is -1.
    desc.name = name != nullptr ? name : "";
    desc.frameDelay = frameDelay;
    desc.waitAtEnd = waitAtEnd;
    desc.skippable = skippable;
    desc.copyPalette = copyPalette;
    desc.events = events;
    desc.song = song;
    fliList_.push_back(std::move(desc));
}

bool FliMenu::loadNextFli() {
    if (MusicManager *music = MusicManager::singleton()) {
        music->stopCurrentSong();
    }
    playing_ = false;
    frameShown_ = false;
    // A film that fails to load or has no frames ends the queue for the caller, and nextFli_ does
    // not pass it.
    if (nextFli_ >= fliList_.size()) {
        return false;
    }
    const FliDesc &desc = fliList_[nextFli_];
    if (!player_.loadFliData(desc.name) || !player_.hasData() || player_.framesLeft() <= 0) {
        return false;
    }
    AppContext *context = AppContext::singleton();
    double speed =
        context != nullptr ? context->menuAnimationSpeed() : AppContext::kDefaultMenuAnimationSpeed;
    frameDelay_ = scaledFrameDelay(desc.frameDelay, speed);
    // Starting at the full delay lets the first tick with any elapsed time decode frame 0 at once.
    elapsed_ = frameDelay_;
    subtitle_.clear();
    ++nextFli_;
    return true;
}

bool FliMenu::handleBeforeShow() {
    return fliList_.empty() ? true : loadNextFli();
}

void FliMenu::nextFliOrLeave() {
    if (!loadNextFli() && manager_ != nullptr) {
        manager_->gotoMenu(nextMenuId_);
    }
}

void FliMenu::runFrameEvents(const FliDesc &desc, int frame) {
    if (desc.events == nullptr) {
        return;
    }
    SoundManager *sound = SoundManager::singleton();
    for (const FrameEvent *event = desc.events; event->frame != -1; ++event) {
        // Events must be sorted by frame, because earlier entries are skipped and the first later
        // entry ends the scan.
        if (event->frame < frame) {
            continue;
        }
        if (event->frame > frame) {
            break;
        }
        if (event->sound != FrameEvent::kNoSound && sound != nullptr) {
            if (desc.sampleType == kSampleTypeGame) {
                sound->play(event->sound, event->channel, 0);
            } else {
                sound->playIntro(event->sound, event->channel, 0);
            }
        }
        if (event->message != nullptr) {
            // An empty message clears the subtitle.
            subtitle_ = event->message[0] == '\0' ? std::string() : getMessage(event->message);
        }
    }
}

bool FliMenu::handleTick(unsigned int elapsedMs) {
    if (player_.hasData() && player_.framesLeft() > 0 && nextFli_ > 0) {
        const FliDesc &desc = currentFli();
        // Summed in 64 bits: a delay near the 32-bit limit must not wrap.
        uint64_t sum = uint64_t(elapsed_) + elapsedMs;
        // Example with a 50 ms delay and 20 ms ticks: the sums 20 and 40 wait, and 60 decodes a
        // frame and restarts at 0, dropping the extra 10 ms.
        if (sum <= frameDelay_) {
            elapsed_ = static_cast<uint32_t>(sum);
            playing_ = true;
            return true;
        }
        elapsed_ = 0;
        int changed = 0;
        int frame = player_.decodeFrame(changed);
        // A failed decode leaves the menu instead of trying the next film.
        if (frame == -1) {
            if (manager_ != nullptr) {
                manager_->gotoMenu(nextMenuId_);
            }
            return true;
        }
        frameShown_ = true;
        if (changed == 256 && desc.copyPalette && manager_ != nullptr) {
            if (Font *intro = manager_->fonts().introFont()) {
                intro->setPalette(player_.palette());
            }
        }
        // The song starts with the second decoded frame, index 1.
        if (frame == 1 && desc.song != -1) {
            if (MusicManager *music = MusicManager::singleton()) {
                music->playSong(static_cast<MusicManager::MusicSong>(desc.song), false);
            }
        }
        runFrameEvents(desc, frame);
        playing_ = true;
        return true;
    }
    // Reached once no frames are left: the first such tick ends playing, and later ticks do
    // nothing.
    if (!playing_) {
        return true;
    }
    playing_ = false;
    // A film that waits at its end stays on its last frame until handleMouseDown() moves on.
    if (nextFli_ > 0 && !currentFli().waitAtEnd) {
        nextFliOrLeave();
    }
    return true;
}

void FliMenu::handleRender() {
    if (frameShown_) {
        player_.renderFrame();
    }
    if (!subtitle_.empty() && manager_ != nullptr) {
        if (Font *intro = manager_->fonts().introFont()) {
            intro->drawText(kSubtitleX, kSubtitleY, subtitle_, true);
        }
    }
}

bool FliMenu::handleMouseDown(Point2D, int) {
    if (nextFli_ > 0 && nextFli_ <= fliList_.size()) {
        const FliDesc &desc = currentFli();
        // The click skips a film while it plays only if the film is skippable, and after its end
        // only if the film waits there.
        if ((playing_ && desc.skippable) || (!playing_ && desc.waitAtEnd)) {
            if (SoundManager *sound = SoundManager::singleton()) {
                sound->stop(-1);
            }
            nextFliOrLeave();
        }
    }
    return true;
}

bool FliMenu::handleUnMappedKey(CX_Key key) {
    // Any unmapped key acts as a click.
    return handleMouseDown(Point2D{}, key.keyCode);
}

void FliMenu::handleLeave() {
    // For the transition menu, the last shown frame is drawn between preSaveBackground() and
    // postSaveBackground().
    if (id_ == kMenuIdFliTransition && manager_ != nullptr) {
        manager_->preSaveBackground();
        if (frameShown_) {
            player_.renderFrame();
        }
        manager_->postSaveBackground();
    }
    player_.resetPlayer();
    // With the queue emptied, films must be added again before the menu is shown next.
    fliList_.clear();
    nextFli_ = 0;
}

} // namespace cx_eng
