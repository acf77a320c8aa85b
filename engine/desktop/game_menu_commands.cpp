/*
 * Carries out the game's menu commands and reports the state the menus show. state() gathers
 * window, system and audio settings into a GameMenuState. apply() dispatches a command: it acts on
 * the System and DesktopWindow directly, passes events back through the Deliver callback, or opens
 * a value prompt through the PromptOpener given at construction. The prompts' apply callbacks
 * parse text with readCustomSize or readCustomZoom, whose empty result means accepted and whose
 * non-empty result is the refusal.
 */
#include "engine/desktop/game_menu_commands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "engine/app_context.h"
#include "engine/data_validation.h"
#include "engine/desktop/cx_game_menu_controller.h"
#include "engine/desktop/game_dialogs.h"
#include "engine/music_manager.h"
#include "engine/sound_manager.h"
#include "utils/file.h"

namespace cx_eng {

namespace {

CX_Event eventOfType(CX_EventType type) {
    CX_Event event;
    event.type = type;
    return event;
}

// Each group is matched as the span between its first and last named commands.
bool isMusicCommand(MenuCommand command) {
    return inRange(command, MenuCommand::kMusicIncrease, MenuCommand::kMusicMute) ||
           inRange(command, MenuCommand::kMusic0, MenuCommand::kMusic100);
}

bool isSoundCommand(MenuCommand command) {
    return inRange(command, MenuCommand::kSoundIncrease, MenuCommand::kSoundMute) ||
           inRange(command, MenuCommand::kSound0, MenuCommand::kSound100);
}

// A whole number with blanks around it at `pos`, which moves past them;
// nothing when there are no digits. Saturates far beyond any window size.
std::optional<long long> readWhole(const std::string &text, size_t &pos) {
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    const size_t start = pos;
    long long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Clamping each step to 1'000'000'000 keeps value*10 near 1e10, far inside long long, so
        // any run of digits is read without overflow and still fails the range check.
        value = std::min(value * 10 + (text[pos] - '0'), 1'000'000'000LL);
        ++pos;
    }
    if (pos == start)
        return std::nullopt;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    return value;
}

} // namespace

std::string readCustomSize(const std::string &text, int minWidth, int minHeight, int maxWidth,
                           int maxHeight, int &width, int &height) {
    size_t pos = 0;
    std::optional<long long> w = readWhole(text, pos);
    std::optional<long long> h;
    // Width, then one of 'x', 'X' or '*', then height. For " 800 x 500 " the blanks are skipped on
    // both sides, w=800, h=500, and pos ends at text.size().
    if (w && pos < text.size() && std::string_view("xX*").find(text[pos]) != std::string::npos) {
        ++pos;
        h = readWhole(text, pos);
    }
    // A missing height or leftover text, as in "800" or "800x500px", is refused with the format
    // hint.
    if (!w || !h || pos != text.size())
        return "Type the size as width x height, such as 800x500.";
    // The range is checked on the long long values before narrowing, so a saturated 1'000'000'000
    // is refused rather than cast.
    if (*w < minWidth || *h < minHeight || *w > maxWidth || *h > maxHeight)
        return fmt::format("The size must be from {}x{} to {}x{}.", minWidth, minHeight, maxWidth,
                           maxHeight);
    width = static_cast<int>(*w);
    height = static_cast<int>(*h);
    return "";
}

std::string readCustomZoom(const std::string &text, double &zoom) {
    const size_t first = text.find_first_not_of(' ');
    double value = 0.0;
    bool read = false;
    if (first != std::string::npos) {
        const char *begin = text.data() + first;
        // Blanks are trimmed at both ends; find_last_not_of cannot be npos here because `first`
        // found a non-blank.
        const char *end = text.data() + text.find_last_not_of(' ') + 1;
        // from_chars takes no leading '+', so it is stepped over to accept "+2".
        if (*begin == '+')
            ++begin;
        // Decimal only, and all of it: "0x10" or "1.5x" are no factors.
        auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
        // Values parsed from "inf" or "nan" are refused by the isfinite test.
        read = ec == std::errc() && ptr == end && std::isfinite(value);
    }
    if (!read)
        return "Type a number, such as 1.5.";
    // The bounds are inclusive: exactly kMinMapZoom or kMaxMapZoom is accepted.
    if (value < kMinMapZoom || value > kMaxMapZoom)
        return "The zoom must be from 0.5 to 4.";
    zoom = value;
    return "";
}

GameMenuCommands::GameMenuCommands(System &system, DesktopWindow &window, PromptOpener openPrompt)
    : system_(system), window_(window), openPrompt_(std::move(openPrompt)) {}

GameMenuState GameMenuCommands::state() const {
    GameMenuState state;
    window_.windowSize(state.windowWidth, state.windowHeight);
    state.fullscreen = window_.isFullscreen();
    // Index 0 stays false; entries 1 to 4 hold the scales.
    for (int scale = 1; scale <= 4; ++scale)
        state.scaleAllowed[scale] = system_.isScaleAllowed(scale);
    state.invulnerability = system_.getInvulnerability();
    state.showCoordinates = system_.getShowCoordinates();
    state.showAgentPaths = system_.getShowAgentPaths();
    state.showStats = system_.getShowStats();
    state.allowPausePanning = system_.getAllowPausePanning();
    state.mapZoom = g_mapZoom;
    // Each audio entry keeps its defaults (unavailable, unmuted, 0%) when its manager is missing
    // or disabled.
    if (SoundManager *sound = SoundManager::singletonIfAny();
        sound != nullptr && !sound->isDisabled()) {
        state.sound = {true, sound->isMuted(), sound->getVolumePercent()};
    }
    if (MusicManager *music = MusicManager::singletonIfAny();
        music != nullptr && !music->isDisabled()) {
        state.music = {true, music->isMuted(), music->getVolumePercent()};
    }
    return state;
}

void GameMenuCommands::apply(MenuCommand command, const FrameOverlay::Deliver &deliver) {
    // Looked up once; commands that update the context skip that step when none exists.
    AppContext *context = AppContext::singletonIfAny();
    switch (command) {
    case MenuCommand::kQuit:
        deliver(eventOfType(EVENT_QUIT));
        return;
    case MenuCommand::kSettings:
        chooseDataFolder(deliver);
        return;
    case MenuCommand::kWindowScale1:
    case MenuCommand::kWindowScale2:
    case MenuCommand::kWindowScale3:
    case MenuCommand::kWindowScale4: {
        // The scale is the command's offset from kWindowScale1 plus one: kWindowScale3 gives 3,
        // and the context receives scale times kScreenWidth by scale times kScreenHeight.
        int scale = toInt(command) - toInt(MenuCommand::kWindowScale1) + 1;
        // Checked again here, so a disallowed scale changes nothing whichever way the command
        // arrived.
        if (!system_.isScaleAllowed(scale))
            return;
        system_.setWindowScale(scale);
        if (context != nullptr)
            context->updateWindowSize(scale * kScreenWidth, scale * kScreenHeight);
        return;
    }
    case MenuCommand::kFullScreen:
        window_.toggleFullscreen();
        return;
    case MenuCommand::kCustomSize:
        askCustomSize();
        return;
    case MenuCommand::kInvulnerability:
        // Toggled here, then falls through so the game also receives the command like the other
        // cheats.
        system_.setInvulnerability(!system_.getInvulnerability());
        [[fallthrough]];
    case MenuCommand::kCheatAll:
    case MenuCommand::kCheatAnyMission:
    case MenuCommand::kCheatFunds:
    case MenuCommand::kCheatWeaponsAndMods:
    case MenuCommand::kCheatEquipAllMods:
    case MenuCommand::kCheatEquipFancyWeapons: {
        // These reach the game as an EVENT_MENU_COMMAND carrying the command's number.
        CX_Event event = eventOfType(EVENT_MENU_COMMAND);
        event.command = toInt(command);
        deliver(event);
        return;
    }
    case MenuCommand::kZoom1:
        applyZoom(1.0, deliver);
        return;
    case MenuCommand::kZoom1_5:
        applyZoom(1.5, deliver);
        return;
    case MenuCommand::kZoom2:
        applyZoom(2.0, deliver);
        return;
    case MenuCommand::kZoom0_5:
        applyZoom(0.5, deliver);
        return;
    case MenuCommand::kCustomZoom:
        askCustomZoom();
        return;
    case MenuCommand::kShowCoordinates:
        system_.setShowCoordinates(!system_.getShowCoordinates());
        return;
    case MenuCommand::kShowAgentPaths:
        system_.setShowAgentPaths(!system_.getShowAgentPaths());
        return;
    case MenuCommand::kShowStats:
        system_.setShowStats(!system_.getShowStats());
        return;
    case MenuCommand::kAllowPausePanning:
        system_.setAllowPausePanning(!system_.getAllowPausePanning());
        return;
    case MenuCommand::kAbout:
        showGameAboutDialog();
        return;
    default:
        // Any other command is dropped unless it lies in a sound or music span.
        if (isSoundCommand(command) || isMusicCommand(command))
            applyAudio(command, deliver);
        return;
    }
}

void GameMenuCommands::chooseDataFolder(const FrameOverlay::Deliver &deliver) {
    std::string chosen;
    // Nothing changes when the chooser was cancelled, the same folder was picked or the reload was
    // declined.
    if (!chooseMacDataFolder(cx_utl::File::getOriginalDataFolder(), chosen))
        return;
    // The folder, signature, saved configuration and context are all updated before
    // EVENT_RELOAD_DATA is delivered, so they are in place when that event is handled.
    cx_utl::File::setOriginalDataFolder(chosen);
    std::string signature = cx_utl::File::computeDataSignature(chosen);
    saveOriginalDataDirToCorvexConf(chosen, signature);
    if (AppContext *context = AppContext::singletonIfAny())
        context->setDataSignature(signature);
    deliver(eventOfType(EVENT_RELOAD_DATA));
}

void GameMenuCommands::askCustomSize() {
    // Seeded from the window, so the field opens with the current size, e.g. "1280x800".
    int width = kScreenWidth, height = kScreenHeight;
    window_.windowSize(width, height);
    int maxWidth = kDefaultMaxWidth, maxHeight = kDefaultMaxHeight;
    int boundsWidth = 0, boundsHeight = 0;
    // The display's usable area caps the size when it is known and positive; otherwise the default
    // maxima apply.
    if (window_.usableBounds(boundsWidth, boundsHeight) && boundsWidth > 0 && boundsHeight > 0) {
        maxWidth = boundsWidth;
        maxHeight = boundsHeight;
    }
    ValuePromptRequest request;
    request.title = "Custom Window Size";
    request.message = fmt::format("Width \u00d7 height in pixels ({} \u00d7 {} to {} \u00d7 {}).",
                                  kScreenWidth, kScreenHeight, maxWidth, maxHeight);
    request.text = fmt::format("{}x{}", width, height);
    // The bounds are captured by value and fixed when the prompt opens. `this` is captured too, so
    // this commands object must outlive the prompt.
    request.apply = [this, maxWidth, maxHeight](const std::string &text,
                                                const FrameOverlay::Deliver &) {
        int w = 0, h = 0;
        std::string refusal =
            readCustomSize(text, kScreenWidth, kScreenHeight, maxWidth, maxHeight, w, h);
        if (!refusal.empty())
            return refusal;
        system_.setWindowDimensions(w, h);
        // The window's size is read back after it is set, and that size, not the typed one, goes
        // to the context.
        window_.windowSize(w, h);
        if (AppContext *context = AppContext::singletonIfAny())
            context->updateWindowSize(w, h);
        return std::string();
    };
    openPrompt_(std::move(request));
}

void GameMenuCommands::askCustomZoom() {
    ValuePromptRequest request;
    request.title = "Custom Map Zoom";
    request.message = "Enter a zoom factor from 0.5 to 4.";
    // fmt's default format gives the shortest form of the current zoom, e.g. "1.5" or "2".
    request.text = fmt::format("{}", g_mapZoom);
    request.apply = [this](const std::string &text, const FrameOverlay::Deliver &deliver) {
        double zoom = 1.0;
        std::string refusal = readCustomZoom(text, zoom);
        // A refused text leaves the zoom unchanged and returns the reason.
        if (refusal.empty())
            applyZoom(zoom, deliver);
        return refusal;
    };
    openPrompt_(std::move(request));
}

void GameMenuCommands::applyZoom(double zoom, const FrameOverlay::Deliver &deliver) {
    // The context is given g_mapZoom as setMapZoom left it, while the event carries the requested
    // `zoom`.
    system_.setMapZoom(zoom);
    if (AppContext *context = AppContext::singletonIfAny())
        context->updateMapZoom(g_mapZoom);
    CX_Event event = eventOfType(EVENT_ZOOM_CHANGED);
    event.zoom = zoom;
    deliver(event);
}

void GameMenuCommands::applyAudio(MenuCommand command, const FrameOverlay::Deliver &deliver) {
    // Music and sound take the same four branches: step up or down by 10, toggle mute, or set a
    // preset of 25 per step past the first preset, so the entry two after kMusic0 sets 50.
    bool music = isMusicCommand(command);
    if (music) {
        MusicManager *manager = MusicManager::singletonIfAny();
        // A missing or disabled manager drops the command without any event.
        if (manager == nullptr || manager->isDisabled())
            return;
        if (command == MenuCommand::kMusicIncrease)
            manager->increaseVolume(10);
        else if (command == MenuCommand::kMusicDecrease)
            manager->decreaseVolume(10);
        else if (command == MenuCommand::kMusicMute)
            manager->toggleMusic();
        else
            manager->setVolumePercent(25 * (toInt(command) - toInt(MenuCommand::kMusic0)));
    } else {
        SoundManager *manager = SoundManager::singletonIfAny();
        if (manager == nullptr || manager->isDisabled())
            return;
        if (command == MenuCommand::kSoundIncrease)
            manager->increaseVolume(10);
        else if (command == MenuCommand::kSoundDecrease)
            manager->decreaseVolume(10);
        else if (command == MenuCommand::kSoundMute)
            manager->toggleSound();
        else
            manager->setVolumePercent(25 * (toInt(command) - toInt(MenuCommand::kSound0)));
    }
    // Delivered after any change, with isMusic telling which channel moved.
    CX_Event event = eventOfType(EVENT_VOLUME_CHANGED);
    event.isMusic = music;
    deliver(event);
}

} // namespace cx_eng
