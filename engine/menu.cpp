/*
 * Implements the screen base: the add methods create widgets into the screen's lists and return
 * their ids or pointers, and the event methods route input through them. A key goes to a capturing
 * text field first, otherwise to the audio keys, then to a hot key's option, then to the screen's
 * handleUnMappedKey, and an unhandled Escape goes to the parent screen. Mouse events reach the
 * screen's hook first, then the first visible, enabled widget under the pointer, which also takes
 * the focus. render draws texts and then widgets between the two render hooks.
 */
#include "engine/menu.h"

#include "engine/app_context.h"
#include "engine/list_box.h"
#include "engine/menu_manager.h"
#include "engine/music_manager.h"
#include "engine/sound_manager.h"
#include "engine/sprite.h"
#include "engine/sprite_manager.h"
#include "engine/text_field.h"

namespace cx_eng {

namespace {

// Percent added or removed per plus or minus press.
constexpr int kVolumeStepPercent = 10;

} // namespace

Menu::Menu(MenuManager *manager, int id, int parentId, bool drawBackground)
    : manager_(manager), id_(id), parentId_(parentId), drawBackground_(drawBackground) {}

Menu::~Menu() {
    // Group, hot keys and capture pointer refer to widgets, so they are dropped before the widgets
    // are destroyed.
    group_.clear();
    hotKeys_.clear();
    capturingField_ = nullptr;
    actionWidgets_.clear();
    statics_.clear();
}

ActionWidget *Menu::getActionWidget(int id) {
    // Linear search; the first widget with the id wins, nullptr when none has it.
    for (auto &widget : actionWidgets_) {
        if (widget->getId() == id) {
            return widget.get();
        }
    }
    return nullptr;
}

Option *Menu::getOption(int id) {
    // Also nullptr when the widget with this id is not an Option.
    return dynamic_cast<Option *>(getActionWidget(id));
}

MenuText *Menu::getStatic(int id) {
    for (auto &text : statics_) {
        if (text.getId() == id) {
            return &text;
        }
    }
    return nullptr;
}

MenuFont *Menu::getMenuFont(FontManager::EFontSize size) {
    // nullptr when the screen has no manager; the font, sprite and message getters all fall back
    // this way.
    return manager_ != nullptr ? manager_->fonts().getMenuFont(size) : nullptr;
}

GameFont *Menu::gameFont() {
    return manager_ != nullptr ? manager_->fonts().gameFont() : nullptr;
}

SpriteManager *Menu::menuSprites() {
    return manager_ != nullptr ? &manager_->menuSprites() : nullptr;
}

std::string Menu::getMessage(const std::string &key) {
    AppContext *context = AppContext::singleton();
    // Screens without an application context show "?" for every message.
    return context != nullptr ? context->getMessage(key) : std::string("?");
}

void Menu::getMessage(const std::string &key, std::string &out) {
    out = getMessage(key);
}

int Menu::addStatic(int x, int y, const char *text, FontManager::EFontSize size, bool highlighted) {
    statics_.emplace_back(this, x, y, text, getMenuFont(size), highlighted, true);
    return statics_.back().getId();
}

int Menu::addStatic(int x, int y, int width, const char *text, FontManager::EFontSize size,
                    bool highlighted) {
    statics_.emplace_back(this, x, y, width, text, getMenuFont(size), highlighted, true, true);
    return statics_.back().getId();
}

int Menu::addOption(int x, int y, int width, int height, const char *text,
                    FontManager::EFontSize size, int targetMenu, bool visible, bool centred,
                    int darkSprite, int lightSprite) {
    Option *option = addActionWidget(
        std::make_unique<Option>(this, x, y, width, height, text, getMenuFont(size), targetMenu,
                                 visible, centred, darkSprite, lightSprite));
    // Options become reachable through their hot key; registerHotKey skips codes that bind
    // nothing.
    registerHotKey(static_cast<CX_KeyCode>(option->getHotKey()), option->getId());
    return option->getId();
}

int Menu::addImageOption(int x, int y, int darkSprite, int lightSprite, bool visible) {
    // The clickable area is the dark sprite at double size, e.g. a 20 x 10 sprite gives 40 x 20,
    // or 0 x 0 when the sprite is missing. Image options get no hot key and no target screen.
    int width = 0;
    int height = 0;
    if (SpriteManager *bank = menuSprites()) {
        if (Sprite *dark = bank->sprite(darkSprite)) {
            width = dark->width() * 2;
            height = dark->height() * 2;
        }
    }
    Option *option = addActionWidget(
        std::make_unique<Option>(this, x, y, width, height, "", getMenuFont(FontManager::SIZE_1),
                                 kMenuIdNoMenu, visible, true, darkSprite, lightSprite));
    return option->getId();
}

int Menu::addToggleAction(int x, int y, int width, int height, const char *text,
                          FontManager::EFontSize size, bool selected) {
    ToggleAction *toggle = addActionWidget(std::make_unique<ToggleAction>(
        this, x, y, width, height, text, getMenuFont(size), selected, &group_));
    // Every toggle of the screen joins the one group_.
    group_.addButton(toggle);
    return toggle->getId();
}

ListBox *Menu::addListBox(int x, int y, int width, int height, bool visible) {
    return addActionWidget(std::make_unique<ListBox>(this, x, y, width, height,
                                                     getMenuFont(FontManager::SIZE_1), visible));
}

TeamListBox *Menu::addTeamListBox(int x, int y, int width, int height, bool visible) {
    return addActionWidget(std::make_unique<TeamListBox>(
        this, x, y, width, height, getMenuFont(FontManager::SIZE_1), visible));
}

TextField *Menu::addTextField(int x, int y, int width, int height, FontManager::EFontSize size,
                              unsigned long maxLength, bool showEmptyLabel, bool visible) {
    return addActionWidget(std::make_unique<TextField>(this, x, y, width, height, getMenuFont(size),
                                                       maxLength, showEmptyLabel, visible));
}

void Menu::registerHotKey(CX_KeyCode code, int id) {
    // These two codes never get a binding, so keys carrying them fall through to the later key
    // handling.
    if (code == KEY_UNKNOWN || code == KEY_UNICODE) {
        return;
    }
    hotKeys_[code] = id;
}

int Menu::getHotKey(int code) const {
    auto it = hotKeys_.find(code);
    // -1 when no widget is bound to the code.
    return it != hotKeys_.end() ? it->second : -1;
}

bool Menu::handleAudioKey(const CX_Key &key) {
    MusicManager *music = nullptr;
    SoundManager *sound = nullptr;
    // F9 and F10 switch music or sound; plus and minus change a volume by 10 percent, the music's
    // when Shift is held and the sounds' otherwise. Each shows the audio overlay for that kind and
    // counts as handled even when its manager is absent. manager_ must be set.
    switch (key.keyCode) {
    case KEY_F9:
        if ((music = MusicManager::singleton()) != nullptr) {
            music->toggleMusic();
        }
        manager_->showAudioOverlay(true);
        return true;
    case KEY_F10:
        if ((sound = SoundManager::singleton()) != nullptr) {
            sound->toggleSound();
        }
        manager_->showAudioOverlay(false);
        return true;
    case KEY_PLUS:
    case KEY_MINUS: {
        bool up = key.keyCode == KEY_PLUS;
        System *system = System::singleton();
        bool forMusic = system != nullptr && system->isKeyModStatePressed(KMD_SHIFT);
        if (forMusic) {
            if ((music = MusicManager::singleton()) != nullptr) {
                up ? music->increaseVolume(kVolumeStepPercent)
                   : music->decreaseVolume(kVolumeStepPercent);
            }
        } else if ((sound = SoundManager::singleton()) != nullptr) {
            up ? sound->increaseVolume(kVolumeStepPercent)
               : sound->decreaseVolume(kVolumeStepPercent);
        }
        manager_->showAudioOverlay(forMusic);
        return true;
    }
    default:
        return false;
    }
}

void Menu::keyEvent(CX_Key key) {
    // While a field captures input, audio keys are skipped; a key the field declines still goes on
    // to the hot keys and handleUnMappedKey.
    if (capturingField_ != nullptr) {
        if (capturingField_->handleKey(key)) {
            return;
        }
    } else if (manager_ != nullptr && handleAudioKey(key)) {
        return;
    }
    // A paused screen ignores hot keys, but handleUnMappedKey and Escape still run.
    if (!paused_) {
        auto it = hotKeys_.find(key.keyCode);
        if (it != hotKeys_.end()) {
            Option *option = getOption(it->second);
            // A hidden or disabled option's key falls through as if it were unbound.
            if (option != nullptr && option->isVisible() && option->isWidgetEnabled()) {
                option->executeAction();
                return;
            }
        }
    }
    // Escape leads to the parent only when the screen's own handler declines it.
    if (!handleUnMappedKey(key) && key.keyCode == KEY_ESCAPE && manager_ != nullptr) {
        manager_->gotoMenu(parentId_);
    }
}

void Menu::mouseMotionEvent(Point2D p, unsigned int buttons) {
    // The screen's hook sees every motion before any widget.
    handleMouseMotion(p, buttons);
    if (focusedWidgetId_ != -1) {
        ActionWidget *focused = getActionWidget(focusedWidgetId_);
        if (focused == nullptr) {
            focusedWidgetId_ = -1;
        } else if (!focused->isMouseOver(p) || !focused->isVisible()) {
            focused->handleFocusLost();
            focusedWidgetId_ = -1;
        }
    }
    for (auto &widget : actionWidgets_) {
        if (widget->isVisible() && widget->isWidgetEnabled() && widget->isMouseOver(p)) {
            // Focus-gained fires only when the widget changes, while motion goes to the widget on
            // every move; the loop stops at the first match, so overlapping widgets never both
            // react.
            if (widget->getId() != focusedWidgetId_) {
                widget->handleFocusGained();
                focusedWidgetId_ = widget->getId();
            }
            widget->handleMouseMotion(p, buttons);
            return;
        }
    }
}

void Menu::mouseDownEvent(Point2D p, int button) {
    // A true result consumes the press.
    if (handleMouseDown(p, button)) {
        return;
    }
    for (auto &widget : actionWidgets_) {
        if (widget->isVisible() && widget->isWidgetEnabled() && widget->isMouseOver(p)) {
            widget->handleMouseDown(p, button);
            return;
        }
    }
}

void Menu::mouseUpEvent(Point2D p, int button) {
    handleMouseUp(p, button);
}

void Menu::render() {
    handleBeforeRender();
    // Texts are drawn before widgets, so widgets appear on top of them.
    for (auto &text : statics_) {
        if (text.isVisible()) {
            text.draw();
        }
    }
    for (auto &widget : actionWidgets_) {
        if (widget->isVisible()) {
            widget->draw();
        }
    }
    handleRender();
}

void Menu::leave() {
    // The focused widget is told it lost the focus so it drops its hover state, e.g. a ListBox's
    // hovered line.
    if (focusedWidgetId_ != -1) {
        if (ActionWidget *focused = getActionWidget(focusedWidgetId_)) {
            focused->handleFocusLost();
        }
        focusedWidgetId_ = -1;
    }
    if (capturingField_ != nullptr) {
        capturingField_->handleCaptureLost();
        capturingField_ = nullptr;
    }
    handleLeave();
}

void Menu::captureInputBy(TextField *field) {
    // Setting the same field again skips the loss notice but repeats the gained notice; nullptr
    // ends the capture.
    if (capturingField_ != nullptr && capturingField_ != field) {
        capturingField_->handleCaptureLost();
    }
    capturingField_ = field;
    if (field != nullptr) {
        field->handleCaptureGained();
    }
}

} // namespace cx_eng
