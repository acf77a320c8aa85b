#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/point2d.h"

namespace cx_eng {

class Menu;
class MenuFont;
class ToggleAction;

// Anything placed on a screen: a rectangle with a visible flag and a
// program-wide id.
class Widget {
  public:
    // The last id given; ids start at 1 and are never reused.
    static int widgetCnt;

    Widget(Menu *menu, int x, int y, int width, int height, bool visible);
    virtual ~Widget() = default;

    virtual void draw() = 0;
    virtual void setLocation(int x, int y);

    void setVisible(bool visible) { visible_ = visible; }
    bool isVisible() const { return visible_; }
    int getId() const { return id_; }
    int getX() const { return x_; }
    int getY() const { return y_; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    Menu *getMenu() const { return menu_; }

  protected:
    Widget(const Widget &) = default;
    Widget &operator=(const Widget &) = default;

    int x_;
    int y_;
    int width_;
    int height_;
    bool visible_;
    int id_;
    Menu *menu_;
};

// One argument of MenuText::setTextFormated, kept with its type so that the
// format of a language text can never be paired with the wrong value.
using FormatArg = std::variant<long long, unsigned long long, double, std::string>;

// printf-style conversions of `format` filled from `args`. Conversions are
// matched with the arguments by position and formatted by the argument's own
// type; "%n" writes nothing, and a conversion without an argument is shown as
// written.
std::string formatPrintfSafely(std::string_view format, const std::vector<FormatArg> &args);

// A static text, translated when it starts with "#".
class MenuText : public Widget {
  public:
    MenuText(Menu *menu, int x, int y, const char *text, MenuFont *font, bool highlighted,
             bool visible);
    MenuText(Menu *menu, int x, int y, int width, const char *text, MenuFont *font,
             bool highlighted, bool visible, bool centred);
    MenuText(const MenuText &) = default;
    MenuText &operator=(const MenuText &) = default;

    void draw() override;
    void setLocation(int x, int y) override;

    void setText(const char *text, bool translate = true) { updateText(text, translate); }
    void updateText(const char *text, bool translate);
    // The format (a language key when it starts with "#") filled with the
    // arguments the way printf would, without ever handing the text to printf.
    template <typename... Args> void setTextFormated(const char *format, const Args &...args) {
        std::vector<FormatArg> list;
        list.reserve(sizeof...(Args));
        (list.push_back(toFormatArg(args)), ...);
        setTextFormatedArgs(format, list);
    }
    void setTextFormatedArgs(const char *format, const std::vector<FormatArg> &args);

    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    bool isHighlighted() const { return highlighted_; }
    const std::string &getText() const { return text_; }
    bool isCentred() const { return centred_; }
    int getTextX() const { return textX_; }
    int getTextY() const { return textY_; }
    MenuFont *getFont() const { return font_; }

  private:
    template <typename T> static FormatArg toFormatArg(const T &value) {
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, char>) {
            return static_cast<long long>(value);
        } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
            return static_cast<long long>(value);
        } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
            return static_cast<unsigned long long>(value);
        } else if constexpr (std::is_floating_point_v<T>) {
            return static_cast<double>(value);
        } else if constexpr (std::is_convertible_v<T, const char *>) {
            const char *text = value;
            return std::string(text != nullptr ? text : "(null)");
        } else {
            return std::string(std::string_view(value));
        }
    }

    std::string text_;
    bool highlighted_;
    bool centred_;
    int textX_;
    int textY_;
    // The width a centred text is centred in, as the widget was built.
    int centringWidth_;
    MenuFont *font_;
};

// A widget that reacts to the mouse.
class ActionWidget : public Widget {
  public:
    ActionWidget(Menu *menu, int x, int y, int width, int height, bool visible);

    virtual void handleMouseMotion(Point2D, unsigned int) {}
    virtual void handleMouseDown(Point2D p, int button) = 0;
    virtual void handleFocusGained() {}
    virtual void handleFocusLost() {}

    // The left column is outside, the top row inside.
    bool isMouseOver(Point2D p) const {
        return x_ < p.x && p.x < x_ + width_ && y_ <= p.y && p.y < y_ + height_;
    }
    void setWidgetEnabled(bool enabled) { enabled_ = enabled; }
    bool isWidgetEnabled() const { return enabled_; }

  protected:
    bool enabled_ = true;
};

// A button: a label with an optional picture, an optional hot key and a
// screen to go to.
class Option : public ActionWidget {
  public:
    Option(Menu *menu, int x, int y, int width, int height, const char *text, MenuFont *font,
           int targetMenu, bool visible, bool centred = true, int darkSprite = 0,
           int lightSprite = 0);

    void draw() override;
    void handleMouseDown(Point2D p, int button) override;
    void handleFocusGained() override;
    void handleFocusLost() override;
    virtual void executeAction();

    MenuText &getLabel() { return label_; }
    const MenuText &getLabel() const { return label_; }
    void setLabelText(const char *text) { label_.setText(text); }
    int getHotKey() const { return hotKey_; }
    int getTargetMenu() const { return targetMenu_; }
    void setTargetMenu(int target) { targetMenu_ = target; }
    int getDarkSprite() const { return darkSprite_; }
    int getLightSprite() const { return lightSprite_; }

  protected:
    MenuText label_;
    int targetMenu_;
    int darkSprite_ = 0;
    int lightSprite_ = 0;
    int hotKey_ = 0;
};

// The toggle buttons of a screen; one of them is selected.
class Group {
  public:
    ~Group() { buttons_.clear(); }
    void addButton(ToggleAction *button) { buttons_.push_back(button); }
    void selectButton(int id);
    const std::vector<ToggleAction *> &buttons() const { return buttons_; }
    void clear() { buttons_.clear(); }

  private:
    std::vector<ToggleAction *> buttons_;
};

class ToggleAction : public Option {
  public:
    ToggleAction(Menu *menu, int x, int y, int width, int height, const char *text, MenuFont *font,
                 bool selected, Group *group);

    void handleFocusLost() override;
    void executeAction() override;

    void setSelected(bool selected) { selected_ = selected; }
    bool isSelected() const { return selected_; }
    void handleSelectionAquire();
    void handleSelectionLost();

  private:
    bool selected_;
    Group *group_;
};

} // namespace cx_eng
