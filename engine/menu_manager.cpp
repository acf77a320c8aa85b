#include "engine/menu_manager.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/app_context.h"
#include "engine/fli_menu.h"
#include "engine/initialization_failed_exception.h"
#include "engine/logout_menu.h"
#include "engine/menu.h"
#include "engine/menu_transitions.h"
#include "engine/music_manager.h"
#include "engine/sound_manager.h"
#include "utils/error.h"
#include "utils/file.h"

namespace cx_eng {

namespace {

// Palette entries of the seven menu colours.
constexpr std::array<int, MenuManager::kNumMenuColours> kMenuColourEntries = {16, 252, 204, 10,
                                                                              12, 0,   11};

constexpr int kOverlayX = 400;
constexpr int kOverlayY = 12;
constexpr int kOverlayWidth = 228;
constexpr int kOverlayHeight = 52;
constexpr int kOverlaySoundRowY = 21;
constexpr int kOverlayMusicRowY = 42;
constexpr int kOverlayLabelX = 410;
constexpr int kOverlayBarX = 472;
constexpr int kOverlayBarWidth = 84;
constexpr int kOverlayBarHeight = 9;
constexpr int kOverlayLevelMaxWidth = 82;
constexpr int kOverlayTextX = 564;

CXColor withAlpha(CXColor colour, int alpha) {
    colour.a = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
    return colour;
}

void showLastError() {
    if (System *system = System::singleton()) {
        system->showError(cx_utl::Error::errorMsg_.c_str());
    }
}

} // namespace

Menu *MenuFactory::createMenu(int id) {
    switch (id) {
    case Menu::kMenuIdLogout:
        return new LogoutMenu(manager_);
    case Menu::kMenuIdFliTransition:
        return new FliMenu(manager_, Menu::kMenuIdFliTransition, 0);
    default:
        return createCustomMenu(id);
    }
}

MenuManager::MenuManager(MenuFactory *factory)
    : factory_(factory), nextMenuId_(Menu::kMenuIdNoMenu) {
    if (factory_ != nullptr) {
        factory_->setMenuManager(this);
    }
}

MenuManager::~MenuManager() {
    // Screens point at the fonts and sprites: they go first.
    ownedCurrent_.reset();
    current_ = nullptr;
    cache_.clear();
    background_.reset();
}

void MenuManager::initialize(bool loadIntroResources) {
    loadMenuPalette();
    menuSprites_.loadSprites("mspr-0.tab", "mspr-0.dat", menuPalette_);
    logos_.loadLogos(menuPalette_);
    fonts_.loadFonts(&menuSprites_, menuPalette_, loadIntroResources);
    background_.reset();
    if (System *system = System::singleton()) {
        background_ = system->createTexture();
        // Without the saved background no screen can be drawn: that stops start-up.
        if (background_ == nullptr ||
            !background_->createRenderTargetTexture(kScreenWidth, kScreenHeight)) {
            throw InitializationFailedException(cx_utl::Error::getError());
        }
    }
}

void MenuManager::loadMenuPalette() {
    size_t length = 0;
    std::unique_ptr<uint8_t[]> data(cx_utl::File::loadOriginalFile("mselect.pal", length));
    if (data == nullptr) {
        throw InitializationFailedException("Could not read mselect.pal");
    }
    if (length < kMenuPaletteSize) {
        throw InitializationFailedException(fmt::format(
            "Could not read mselect.pal: {} bytes instead of {}", length, kMenuPaletteSize));
    }
    for (size_t i = 0; i < menuPalette_.size(); ++i) {
        auto component = [&](size_t k) {
            uint8_t c = data[i * 3 + k];
            return static_cast<uint8_t>((c << 2) | (c >> 4));
        };
        menuPalette_[i] = CXColor{component(0), component(1), component(2), 255};
    }
    for (size_t n = 0; n < menuColours_.size(); ++n) {
        menuColours_[n] = menuPalette_[size_t(kMenuColourEntries[n])];
    }
}

void MenuManager::getColorFromMenuPalette(int index, CXColor &out) const {
    if (index >= 0 && index < int(menuPalette_.size())) {
        out = menuPalette_[size_t(index)];
    }
}

Menu *MenuManager::getMenu(int id) {
    auto it = cache_.find(id);
    if (it != cache_.end()) {
        return it->second.get();
    }
    Menu *menu = factory_ != nullptr ? factory_->createMenu(id) : nullptr;
    if (menu != nullptr && menu->isCachable()) {
        cache_[id].reset(menu);
    }
    // A screen that is not cacheable belongs to the caller.
    return menu;
}

void MenuManager::gotoMenu(int id) {
    if (logoutRequested_) {
        // Once the program is ending, no screen may take the logout's place;
        // the logout screen itself is not started again.
        if (current_ != nullptr && current_->getId() == Menu::kMenuIdLogout) {
            return;
        }
        id = Menu::kMenuIdLogout;
    }
    nextMenuId_ = id;
    switching_ = true;
}

void MenuManager::requestLogout() {
    gotoMenu(Menu::kMenuIdLogout);
    logoutRequested_ = true;
}

void MenuManager::handleTick(unsigned int elapsedMs) {
    overlayTimeLeft_ = elapsedMs >= overlayTimeLeft_ ? 0 : overlayTimeLeft_ - elapsedMs;
    if (current_ != nullptr && !current_->handleTick(elapsedMs)) {
        showLastError();
        requestLogout();
    }
    if (nextMenuId_ != Menu::kMenuIdNoMenu) {
        leaveCurrentMenu();
        showNextMenu();
    }
}

void MenuManager::setUpTransition(const char *leaveFilm, const char *showFilm) {
    FliMenu *transition = dynamic_cast<FliMenu *>(getMenu(Menu::kMenuIdFliTransition));
    if (transition == nullptr) {
        return;
    }
    transition->setNextMenuId(nextMenuId_);
    transition->clearFliDescList();
    if (leaveFilm != nullptr) {
        transition->addFliDesc(leaveFilm, kTransitionFrameDelay, false, false, false,
                               transition_leave_event, kSampleTypeGame, -1);
    }
    if (showFilm != nullptr) {
        transition->addFliDesc(showFilm, kTransitionFrameDelay, false, false, false,
                               transition_show_event, kSampleTypeGame, -1);
    }
    nextMenuId_ = Menu::kMenuIdFliTransition;
}

void MenuManager::dropCurrentMenu() {
    if (current_ != nullptr && !current_->isCachable()) {
        ownedCurrent_.reset();
    }
    current_ = nullptr;
}

void MenuManager::leaveCurrentMenu() {
    if (current_ != nullptr) {
        int leaving = current_->getId();
        if (System *system = System::singleton()) {
            system->hideCursor();
        }
        current_->leave();
        if (leaving != Menu::kMenuIdFliTransition && factory_ != nullptr) {
            bool leaveFilm = factory_->hasLeaveAnimation(leaving);
            bool showFilm = factory_->hasShowAnimation(nextMenuId_);
            if (leaveFilm || showFilm) {
                setUpTransition(leaveFilm ? factory_->getLeaveAnimation(leaving) : nullptr,
                                showFilm ? factory_->getShowAnimation(nextMenuId_) : nullptr);
            }
        }
        if (!current_->isCachable()) {
            dropCurrentMenu();
        }
        return;
    }
    if (nextMenuId_ != Menu::kMenuIdNoMenu && nextMenuId_ != Menu::kMenuIdFliTransition &&
        factory_ != nullptr && factory_->hasShowAnimation(nextMenuId_)) {
        setUpTransition(nullptr, factory_->getShowAnimation(nextMenuId_));
    }
}

void MenuManager::showNextMenu() {
    Menu *next = getMenu(nextMenuId_);
    if (next == nullptr) {
        // Tried again at the next tick; input stays blocked meanwhile.
        dropCurrentMenu();
        return;
    }
    if (current_ != nullptr && current_ != next) {
        dropCurrentMenu();
    }
    current_ = next;
    if (!next->isCachable()) {
        ownedCurrent_.reset(next);
    }
    nextMenuId_ = Menu::kMenuIdNoMenu;
    System *system = System::singleton();
    if (next->handleBeforeShow()) {
        if (system != nullptr) {
            if (next->getCursorKind() == 0) {
                system->hideCursor();
            } else {
                if (next->getCursorKind() == 2) {
                    system->usePointerCursor();
                } else {
                    system->useMenuCursor();
                }
                system->showCursor();
                Point2D pos;
                int buttons = system->getMousePos(pos);
                next->mouseMotionEvent(pos, static_cast<unsigned int>(buttons));
            }
        }
        switching_ = false;
        return;
    }
    showLastError();
    if (next->isCachable()) {
        cache_.erase(next->getId());
    } else {
        ownedCurrent_.reset();
    }
    current_ = nullptr;
    requestLogout();
}

void MenuManager::changeCurrentMenu() {
    leaveCurrentMenu();
    showNextMenu();
}

FliMenu *MenuManager::getFliTransitionMenu() {
    return dynamic_cast<FliMenu *>(getMenu(Menu::kMenuIdFliTransition));
}

void MenuManager::handleEvent(const CX_Event &event) {
    bool toScreen = current_ != nullptr && !switching_;
    Point2D p{event.x, event.y};
    switch (event.type) {
    case EVENT_QUIT:
        requestLogout();
        break;
    case EVENT_MOUSE_MOTION:
        if (toScreen) {
            current_->mouseMotionEvent(p, static_cast<unsigned int>(event.state));
        }
        break;
    case EVENT_MOUSE_UP:
        buttonReleased_ = true;
        if (toScreen) {
            current_->mouseUpEvent(p, event.button);
        }
        break;
    case EVENT_MOUSE_DOWN:
        pressTime_ = 0;
        buttonReleased_ = false;
        if (toScreen) {
            current_->mouseDownEvent(p, event.button);
        }
        break;
    case EVENT_KEY:
        if (toScreen) {
            current_->keyEvent(event.key);
        }
        break;
    case EVENT_MENU_COMMAND:
        if (commandHandler_) {
            commandHandler_(event.command);
        }
        break;
    case EVENT_ZOOM_CHANGED:
        if (zoomHandler_) {
            zoomHandler_(event.zoom);
        }
        break;
    case EVENT_RELOAD_DATA:
        if (reloadHandler_) {
            reloadHandler_();
        }
        break;
    case EVENT_VOLUME_CHANGED:
        showAudioOverlay(event.isMusic);
        break;
    default:
        break;
    }
}

void MenuManager::renderMenu() {
    if (current_ != nullptr) {
        if (current_->isDrawBackground() && background_ != nullptr) {
            background_->renderFullTextureStrech(kScreenWidth, kScreenHeight);
        }
        current_->render();
    }
    renderAudioOverlay();
}

void MenuManager::destroy() {
    if (current_ != nullptr) {
        current_->leave();
        // A current screen that is not in the cache is owned here.
        ownedCurrent_.reset();
        current_ = nullptr;
    }
    cache_.clear();
    nextMenuId_ = Menu::kMenuIdNoMenu;
}

void MenuManager::showAudioOverlay(bool music) {
    overlayTimeLeft_ = kAudioOverlayDuration;
    overlayForMusic_ = music;
}

int MenuManager::computeAudioOverlayAlpha(unsigned int msLeft) {
    if (msLeft == 0) {
        return 0;
    }
    if (msLeft >= kAudioOverlayFade) {
        return 255;
    }
    return static_cast<int>(msLeft * 255 / kAudioOverlayFade);
}

void MenuManager::renderOverlayRow(const char *label, int y, int volume, int maxVolume, bool muted,
                                   bool disabled, bool highlighted, int alpha) {
    System *system = System::singleton();
    GameFont *font = fonts_.gameFont();
    CXColor rowColour = withAlpha(highlighted ? menuColour(7) : menuColour(3), alpha);
    font->drawText(kOverlayLabelX, y, label, rowColour);

    Point2D bar{kOverlayBarX, y + 3};
    int frameAlpha = alpha * 220 / 255;
    system->drawFillRect(bar, kOverlayBarWidth, kOverlayBarHeight,
                         withAlpha(CXColor{28, 36, 32, 255}, frameAlpha));
    system->drawRect(bar, kOverlayBarWidth, kOverlayBarHeight,
                     withAlpha(CXColor{80, 110, 90, 255}, frameAlpha));

    int m = std::max(maxVolume, 1);
    int v = std::clamp(volume, 0, m);
    if (!muted && !disabled) {
        int width = std::min((v * kOverlayLevelMaxWidth + m / 2) / m, kOverlayLevelMaxWidth);
        if (width >= 1) {
            CXColor level = highlighted ? menuColour(2) : CXColor{48, 150, 92, 255};
            system->drawFillRect(Point2D{kOverlayBarX + 1, y + 4}, width, 7,
                                 withAlpha(level, alpha));
        }
    }
    if (disabled || muted) {
        font->drawText(kOverlayTextX, y, disabled ? "OFF" : "MUTED",
                       withAlpha(CXColor{220, 90, 90, 255}, alpha));
    } else {
        int percent = std::min((v * 100 + m / 2) / m, 100);
        font->drawText(kOverlayTextX, y, fmt::format("{}%", percent), rowColour);
    }
}

void MenuManager::renderAudioOverlay() {
    if (overlayTimeLeft_ == 0) {
        return;
    }
    int alpha = computeAudioOverlayAlpha(overlayTimeLeft_);
    System *system = System::singleton();
    if (alpha == 0 || fonts_.gameFont() == nullptr || system == nullptr) {
        return;
    }
    Point2D panel{kOverlayX, kOverlayY};
    system->drawFillRect(panel, kOverlayWidth, kOverlayHeight,
                         withAlpha(CXColor{10, 20, 14, 255}, alpha * 210 / 255));
    system->drawRect(panel, kOverlayWidth, kOverlayHeight,
                     withAlpha(menuColour(2), alpha * 235 / 255));

    SoundManager *sound = SoundManager::singleton();
    MusicManager *music = MusicManager::singleton();
    if (sound != nullptr) {
        renderOverlayRow("SOUND", kOverlaySoundRowY, sound->volume(), sound->getMaxVolume(),
                         sound->isMuted(), sound->isDisabled(), !overlayForMusic_, alpha);
    }
    if (music != nullptr) {
        renderOverlayRow("MUSIC", kOverlayMusicRowY, music->volume(), music->getMaxVolume(),
                         music->isMuted(), music->isDisabled(), overlayForMusic_, alpha);
    }
}

void MenuManager::preSaveBackground() {
    if (background_ != nullptr) {
        background_->setAsRenderTarget();
    }
}

void MenuManager::postSaveBackground() {
    if (System *system = System::singleton()) {
        system->resetRenderTarget();
    }
}

void MenuManager::copyFromBackground(Point2D p, int width, int height) {
    if (background_ != nullptr) {
        background_->render(p, p, width, height);
    }
}

bool MenuManager::simpleMouseDown() const {
    AppContext *context = AppContext::singleton();
    uint32_t clickTime = context != nullptr ? context->timeForClick() : 80;
    return pressTime_ > clickTime;
}

} // namespace cx_eng
