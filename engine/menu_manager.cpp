/*
 * Builds screens on demand through a factory, keeps the cacheable ones, and switches between them
 * one tick after a change is asked for. gotoMenu only records the wanted id. handleTick then calls
 * leaveCurrentMenu, which may send the change through the film transition screen, and
 * showNextMenu, which makes the wanted screen current and sets the cursor for it. Mouse and key
 * events reach the current screen only while no switch is pending; menu commands, zoom and reload
 * events go to installed handlers, and volume events go to the overlay. A quit, a failing tick or
 * a screen that fails to show reports the last error and forces the logout screen.
 */
#include "engine/menu_manager.h"

#include "engine/app_context.h"
#include "engine/fli_menu.h"
#include "engine/logout_menu.h"
#include "engine/menu.h"
#include "engine/menu_transitions.h"
#include "utils/error.h"

namespace cx_eng {

namespace {

// Shows the message last recorded by cx_utl::Error, and only when a platform object exists.
void showLastError() {
    if (System *system = System::singleton()) {
        system->showError(cx_utl::Error::errorMsg_.c_str());
    }
}

} // namespace

// The logout and film-transition screens are made here; every other id goes to the game's
// createCustomMenu, which may return null.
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

// nextMenuId_ starts at no-menu, so nothing is switched until gotoMenu is called. The factory is
// told its manager before any screen is built, so the screens it builds can be handed the manager.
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
    // Cached screens are deleted in the body, before any member is destroyed, so none of them
    // outlives assets_.
    cache_.clear();
}

// A cached screen is returned as it is and the factory is not asked again. Otherwise the factory
// builds a new one, so a non-cacheable id asked for twice gives two separate objects.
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

// The switch itself happens in handleTick. switching_ stays true until a screen is shown, and
// while it is true no mouse or key event reaches the old screen.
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

// gotoMenu runs before the flag is set, so the first request queues the logout screen even when it
// is already current; later requests while it is current change nothing.
void MenuManager::requestLogout() {
    gotoMenu(Menu::kMenuIdLogout);
    logoutRequested_ = true;
}

void MenuManager::handleTick(unsigned int elapsedMs) {
    overlay_.advance(elapsedMs);
    // A failing tick becomes a logout request, and that request is carried out in this same call
    // because nextMenuId_ is now set.
    if (current_ != nullptr && !current_->handleTick(elapsedMs)) {
        showLastError();
        requestLogout();
    }
    if (nextMenuId_ != Menu::kMenuIdNoMenu) {
        leaveCurrentMenu();
        showNextMenu();
    }
}

// The film screen is handed the pending id before nextMenuId_ is replaced by the transition's own
// id.
void MenuManager::setUpTransition(const char *leaveFilm, const char *showFilm) {
    FliMenu *transition = dynamic_cast<FliMenu *>(getMenu(Menu::kMenuIdFliTransition));
    // When the factory gives no film screen, or one that is not a FliMenu, the change goes
    // straight to the wanted screen.
    if (transition == nullptr) {
        return;
    }
    transition->setNextMenuId(nextMenuId_);
    transition->clearFliDescList();
    if (leaveFilm != nullptr) {
        // The leave film is added before the show film.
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
    // Only a non-cacheable screen is deleted; a cached one stays in cache_ and can be shown again.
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
        // No films are set up when the film screen itself is left, so the end of a transition does
        // not start another one. Example: leaving screen 5 for screen 7, where only 7 has a show
        // film, calls setUpTransition(nullptr, film of 7), and the transition screen is shown
        // next.
        if (leaving != Menu::kMenuIdFliTransition && factory_ != nullptr) {
            bool leaveFilm = factory_->hasLeaveAnimation(leaving);
            // The show film is looked up for nextMenuId_ before setUpTransition replaces that id.
            bool showFilm = factory_->hasShowAnimation(nextMenuId_);
            if (leaveFilm || showFilm) {
                setUpTransition(leaveFilm ? factory_->getLeaveAnimation(leaving) : nullptr,
                                showFilm ? factory_->getShowAnimation(nextMenuId_) : nullptr);
            }
        }
        // A non-cacheable screen is deleted here, so current_ is null by the time showNextMenu
        // runs.
        if (!current_->isCachable()) {
            dropCurrentMenu();
        }
        return;
    }
    // With no current screen (the first screen, or after a failure) only a show film can play.
    if (nextMenuId_ != Menu::kMenuIdNoMenu && nextMenuId_ != Menu::kMenuIdFliTransition &&
        factory_ != nullptr && factory_->hasShowAnimation(nextMenuId_)) {
        setUpTransition(nullptr, factory_->getShowAnimation(nextMenuId_));
    }
}

// On success the cursor follows getCursorKind: 0 hides it, 2 selects the pointer cursor, and any
// other value selects the menu cursor. A mouse motion at the present pointer position is then
// sent, so the new screen learns where the pointer is.
void MenuManager::showNextMenu() {
    Menu *next = getMenu(nextMenuId_);
    if (next == nullptr) {
        // Tried again at the next tick; input stays blocked meanwhile.
        dropCurrentMenu();
        return;
    }
    // A different screen replaces the current one; when the same cached screen is shown again, it
    // is not dropped.
    if (current_ != nullptr && current_ != next) {
        dropCurrentMenu();
    }
    current_ = next;
    if (!next->isCachable()) {
        ownedCurrent_.reset(next);
    }
    // Cleared before handleBeforeShow, so a gotoMenu made from inside handleBeforeShow is kept for
    // the next tick.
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
        // switching_ is cleared only on this path, after which events reach the screen again.
        switching_ = false;
        return;
    }
    // A screen that failed to show is taken out of the cache or deleted, so a later request builds
    // it afresh.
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
    // A quit is turned into a logout request even while a switch is pending.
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
        // A press starts the held-time count again; the main loop adds to it through addPressTime.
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
        // Commands, zoom and reload events go to their handlers even during a switch; with no
        // handler installed, they are dropped.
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
        overlay_.show(event.isMusic);
        break;
    default:
        break;
    }
}

void MenuManager::renderMenu() {
    if (current_ != nullptr) {
        // The saved background is stretched over the whole screen before the screen draws itself.
        // The audio overlay is drawn last, on top, even when there is no current screen.
        if (current_->isDrawBackground() && assets_.background() != nullptr) {
            assets_.background()->renderFullTextureStrech(kScreenWidth, kScreenHeight);
        }
        current_->render();
    }
    renderAudioOverlay();
}

void MenuManager::destroy() {
    if (current_ != nullptr) {
        // Unlike the destructor, this calls leave on the current screen before deleting it. Any
        // pending switch is cancelled.
        current_->leave();
        // A current screen that is not in the cache is owned here.
        ownedCurrent_.reset();
        current_ = nullptr;
    }
    cache_.clear();
    nextMenuId_ = Menu::kMenuIdNoMenu;
}

bool MenuManager::simpleMouseDown() const {
    AppContext *context = AppContext::singleton();
    // The test is strictly greater than. Example: with a limit of 80, a press time of 80 gives
    // false and 81 gives true.
    uint32_t clickTime = context != nullptr ? context->timeForClick() : 80;
    return pressTime_ > clickTime;
}

} // namespace cx_eng
