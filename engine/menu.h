/*
 * Declares the screen base class: the manager drives it through keyEvent, the mouse events, render
 * and leave, and subclasses change its behaviour through the virtual hooks. By default these do
 * nothing and report events as unhandled. Widgets are created through the add methods and found
 * again by id.
 */
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>

#include "engine/font_manager.h"
#include "engine/point2d.h"
#include "engine/system.h"
#include "engine/widget.h"

namespace cx_eng {

class ActionWidget;
class GameFont;
class ListBox;
class MenuFont;
class MenuManager;
class Option;
class SpriteManager;
class TeamListBox;
class TextField;

// Base of every screen: owns its widgets, hot keys, keyboard focus and text
// capture, and routes the manager's events, ticks and render calls to them
// and to its own hooks.
class Menu {
  public:
    // Id for no screen, used as a parent id and as an option's default target.
    static constexpr int kMenuIdNoMenu = -1;
    static constexpr int kMenuIdLogout = 6;
    static constexpr int kMenuIdFliTransition = 99;
    // Button numbers compared with the button argument of the mouse hooks.
    static constexpr int kMouseLeftButton = 1;
    static constexpr int kMouseRightButton = 3;

    // What an activated widget hands to handleAction.
    struct ActionDesc {
        // Id of the widget that acted.
        int id = 0;
        // Widget-specific data; a ListBox passes its Selection.
        void *ctx = nullptr;
    };

    Menu(MenuManager *manager, int id, int parentId, bool drawBackground);
    virtual ~Menu();
    Menu(const Menu &) = delete;
    Menu &operator=(const Menu &) = delete;

    virtual bool handleBeforeShow() { return true; }
    virtual void handleLeave() {}
    virtual bool handleTick(unsigned int) { return true; }
    virtual void handleAction(const ActionDesc &) {}
    // render calls this before drawing the texts and widgets, and handleRender after them.
    virtual void handleBeforeRender() {}
    virtual void handleRender() {}
    // Returning true stops the press from reaching the widgets.
    virtual bool handleMouseDown(Point2D, int) { return false; }
    virtual void handleMouseUp(Point2D, int) {}
    virtual void handleMouseMotion(Point2D, unsigned int) {}
    // Returning false lets Escape lead to the parent screen.
    virtual bool handleUnMappedKey(CX_Key) { return false; }

    ActionWidget *getActionWidget(int id);
    Option *getOption(int id);
    MenuText *getStatic(int id);

    MenuFont *getMenuFont(FontManager::EFontSize size);
    GameFont *gameFont();
    SpriteManager *menuSprites();
    std::string getMessage(const std::string &key);
    void getMessage(const std::string &key, std::string &out);

    int addStatic(int x, int y, const char *text, FontManager::EFontSize size, bool highlighted);
    int addStatic(int x, int y, int width, const char *text, FontManager::EFontSize size,
                  bool highlighted);
    int addOption(int x, int y, int width, int height, const char *text,
                  FontManager::EFontSize size, int targetMenu = kMenuIdNoMenu, bool visible = true,
                  bool centred = true, int darkSprite = 0, int lightSprite = 0);
    int addImageOption(int x, int y, int darkSprite, int lightSprite, bool visible = true);
    int addToggleAction(int x, int y, int width, int height, const char *text,
                        FontManager::EFontSize size, bool selected);
    ListBox *addListBox(int x, int y, int width, int height, bool visible = true);
    TeamListBox *addTeamListBox(int x, int y, int width, int height, bool visible = true);
    TextField *addTextField(int x, int y, int width, int height, FontManager::EFontSize size,
                            unsigned long maxLength, bool showEmptyLabel = true,
                            bool visible = true);

    // A later widget registered for the same key replaces the earlier one.
    void registerHotKey(CX_KeyCode code, int id);

    void keyEvent(CX_Key key);
    void mouseMotionEvent(Point2D p, unsigned int buttons);
    void mouseDownEvent(Point2D p, int button);
    void mouseUpEvent(Point2D p, int button);
    void render();
    void leave();
    void captureInputBy(TextField *field);

    MenuManager *getManager() const { return manager_; }
    int getId() const { return id_; }
    int getParentId() const { return parentId_; }
    bool isCachable() const { return cacheable_; }
    void setCachable(bool cacheable) { cacheable_ = cacheable; }
    bool isPaused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }
    int getCursorKind() const { return cursorKind_; }
    bool isDrawBackground() const { return drawBackground_; }
    int getFocusedWidgetId() const { return focusedWidgetId_; }
    TextField *getCapturingField() const { return capturingField_; }
    Group &getGroup() { return group_; }
    int getHotKey(int code) const;

  protected:
    // Appends an action widget the screen then owns.
    template <typename W> W *addActionWidget(std::unique_ptr<W> widget) {
        // The list's order decides which widget under the pointer gets mouse events: the one added
        // first wins.
        W *raw = widget.get();
        actionWidgets_.push_back(std::move(widget));
        return raw;
    }
    bool handleAudioKey(const CX_Key &key);

    MenuManager *manager_;
    int id_;
    int parentId_;
    // A std::list keeps pointers returned by getStatic valid as more texts are added.
    std::list<MenuText> statics_;
    std::list<std::unique_ptr<ActionWidget>> actionWidgets_;
    // Key code to widget id.
    std::map<int, int> hotKeys_;
    Group group_;
    // -1 when no widget has the mouse focus.
    int focusedWidgetId_ = -1;
    // While set, keys go to this field first; leave() releases it.
    TextField *capturingField_ = nullptr;
    bool cacheable_ = true;
    // Blocks hot keys only; the rest of the key and mouse handling goes on.
    bool paused_ = false;
    // 0 none, 1 menu cursor, 2 pointer cursor.
    int cursorKind_ = 0;
    bool drawBackground_;
};

} // namespace cx_eng
