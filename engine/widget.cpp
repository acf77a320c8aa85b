/*
 * Implements the menu widgets: text labels, plain or centred, clickable options with hot keys and
 * optional sprites, and toggle buttons kept in groups. It also provides a printf-style formatter
 * that takes its values from a vector of variants. A text that starts with '#' is replaced by a
 * message looked up through the app context. An option draws through its MenuText label, reports
 * clicks to its menu through handleAction and may then switch menus through the manager. A toggle
 * first asks its group to select it and clear the others.
 */
#include "engine/widget.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <utf8.h>

#include "engine/app_context.h"
#include "engine/font.h"
#include "engine/menu.h"
#include "engine/menu_manager.h"
#include "engine/sprite.h"
#include "engine/sprite_manager.h"

namespace cx_eng {

// Starts at 0 and is incremented by each constructed widget, so the first widget gets id 1.
int Widget::widgetCnt = 0;

namespace {

// The language text of "#KEY" texts; other texts as they are.
std::string translated(const char *text, bool translate) {
    // A null text is treated as empty.
    std::string value = text != nullptr ? text : "";
    if (translate && !value.empty() && value[0] == '#') {
        AppContext *context = AppContext::singleton();
        // Without an app context the text becomes "?"; the key passed on omits the leading '#'.
        return context != nullptr ? context->getMessage(value.substr(1)) : std::string("?");
    }
    return value;
}

// The code points of a UTF-8 text; malformed sequences are dropped.
std::vector<char32_t> codePoints(const std::string &text) {
    std::vector<char32_t> points;
    auto it = text.begin();
    while (it != text.end()) {
        auto before = it;
        // utf8::next advances past one code point or throws on a malformed sequence. The loop then
        // resumes one byte after where that sequence began, so each bad byte is dropped and the
        // loop always moves forward.
        try {
            points.push_back(utf8::next(it, text.end()));
        } catch (const utf8::exception &) {
            it = before + 1;
        }
    }
    return points;
}

void appendCodePoint(std::string &out, char32_t cp) {
    utf8::append(cp, std::back_inserter(out));
}

// One conversion of a printf format, as parsed.
struct Conversion {
    std::string flags;
    // Width and precision stay -1 when the format gives none.
    int width = -1;
    int precision = -1;
    std::string length;
    char type = 0;
};

// Any numeric variant is converted; a double is truncated toward zero and a string gives 0.
long long asSigned(const FormatArg &arg) {
    if (auto v = std::get_if<long long>(&arg)) {
        return *v;
    }
    if (auto v = std::get_if<unsigned long long>(&arg)) {
        return static_cast<long long>(*v);
    }
    if (auto v = std::get_if<double>(&arg)) {
        return static_cast<long long>(*v);
    }
    return 0;
}

// Strings pass through unchanged; integers are written in decimal and doubles with %g.
std::string asText(const FormatArg &arg) {
    if (auto v = std::get_if<std::string>(&arg)) {
        return *v;
    }
    if (auto v = std::get_if<long long>(&arg)) {
        return std::to_string(*v);
    }
    if (auto v = std::get_if<unsigned long long>(&arg)) {
        return std::to_string(*v);
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", std::get<double>(arg));
    return buffer;
}

// printf of one value with a format this function builds itself from checked
// parts, so the format and the value's type always agree.
template <typename T>
std::string printOne(const Conversion &c, const char *lengthAndType, T value) {
    // For example, flags "-", width 5 and lengthAndType "d" build "%-5d".
    std::string format = "%";
    format += c.flags;
    if (c.width >= 0) {
        format += std::to_string(c.width);
    }
    if (c.precision >= 0) {
        format += '.';
        format += std::to_string(c.precision);
    }
    format += lengthAndType;
    // The first call only measures the output. The second writes into a buffer one byte longer for
    // the terminator, which resize then drops. A failed or empty result gives an empty string.
    int size = std::snprintf(nullptr, 0, format.c_str(), value);
    if (size <= 0) {
        return {};
    }
    std::string out(size_t(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), value);
    out.resize(size_t(size));
    return out;
}

std::string formatOne(const Conversion &c, const FormatArg &arg) {
    // These modifiers select the long long forms. h, hh and L are parsed but never passed on, so
    // they print as plain int, unsigned int or double.
    bool wide = c.length == "l" || c.length == "ll" || c.length == "j" || c.length == "z" ||
                c.length == "t" || c.length == "q";
    switch (c.type) {
    case 'd':
    case 'i':
        // A string given for a numeric conversion is printed as text, with the same flags and
        // width.
        if (std::holds_alternative<std::string>(arg)) {
            return printOne(c, "s", asText(arg).c_str());
        }
        return wide ? printOne(c, "lld", asSigned(arg))
                    : printOne(c, "d", static_cast<int>(asSigned(arg)));
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        if (std::holds_alternative<std::string>(arg)) {
            return printOne(c, "s", asText(arg).c_str());
        }
        const char type[2] = {c.type, 0};
        // A signed value keeps its bits as unsigned, and an unsigned variant is taken directly.
        // Without a wide modifier the value is then cut to unsigned int.
        auto value = static_cast<unsigned long long>(asSigned(arg));
        if (auto v = std::get_if<unsigned long long>(&arg)) {
            value = *v;
        }
        return wide ? printOne(c, (std::string("ll") + type).c_str(), value)
                    : printOne(c, type, static_cast<unsigned int>(value));
    }
    case 'c':
        if (auto v = std::get_if<std::string>(&arg)) {
            // A string prints its first byte, and an empty string prints a zero character.
            return printOne(c, "c", v->empty() ? 0 : int(static_cast<unsigned char>((*v)[0])));
        }
        return printOne(c, "c", static_cast<int>(static_cast<unsigned char>(asSigned(arg))));
    case 's':
        return printOne(c, "s", asText(arg).c_str());
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
        if (std::holds_alternative<std::string>(arg)) {
            return printOne(c, "s", asText(arg).c_str());
        }
        double value = 0.0;
        if (auto v = std::get_if<double>(&arg)) {
            value = *v;
        } else if (auto u = std::get_if<unsigned long long>(&arg)) {
            value = static_cast<double>(*u);
        } else {
            value = static_cast<double>(asSigned(arg));
        }
        const char type[2] = {c.type, 0};
        return printOne(c, type, value);
    }
    case 'p':
        // The value is printed as hexadecimal without a 0x prefix, since no pointer is passed.
        return printOne(c, "llx", static_cast<unsigned long long>(asSigned(arg)));
    default:
        return {};
    }
}

} // namespace

// Walks the format once, copying plain characters and turning "%%" into '%'. Each conversion takes
// its arguments in order, including any '*' width or precision. A conversion that is unknown,
// lacks an argument or is cut off by the end is copied verbatim, and surplus arguments are
// ignored. For example, "%d of %d" with the single argument 3 gives "3 of %d".
std::string formatPrintfSafely(std::string_view format, const std::vector<FormatArg> &args) {
    std::string out;
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        char ch = format[i];
        if (ch != '%') {
            out += ch;
            ++i;
            continue;
        }
        size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Conversion c;
        while (i < format.size() &&
               std::string_view("-+ #0").find(format[i]) != std::string::npos) {
            // A repeated flag is kept only once.
            if (c.flags.find(format[i]) == std::string::npos) {
                c.flags += format[i];
            }
            ++i;
        }
        bool missing = false;
        // Reads a width or precision. A '*' takes the next argument, clamped to -1..4096, or marks
        // the conversion missing when none is left. Digits build the value, capped at 4096, and no
        // digits leave it at -1.
        auto number = [&](int &target) {
            if (i < format.size() && format[i] == '*') {
                ++i;
                if (next < args.size()) {
                    long long v = asSigned(args[next++]);
                    target =
                        static_cast<int>(std::min<long long>(std::max<long long>(v, -1), 4096));
                } else {
                    missing = true;
                }
                return;
            }
            int value = -1;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) {
                value = std::min((value < 0 ? 0 : value) * 10 + (format[i] - '0'), 4096);
                ++i;
            }
            target = value;
        };
        number(c.width);
        if (i < format.size() && format[i] == '.') {
            ++i;
            number(c.precision);
            // A '.' without a number, or with a negative '*' value, gives precision 0.
            if (c.precision < 0) {
                c.precision = 0;
            }
        }
        while (i < format.size() &&
               std::string_view("hlLqjzt").find(format[i]) != std::string::npos) {
            c.length += format[i];
            ++i;
        }
        // A conversion cut off by the end of the format is copied as it stands.
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        c.type = format[i++];
        // A %n is dropped from the output and uses no argument.
        if (c.type == 'n') {
            // Writes through a pointer in printf: never here.
            continue;
        }
        // A '*' argument already taken stays used even when the conversion itself is then copied
        // verbatim.
        if (std::string_view("diuoxXcsfFeEgGaAp").find(c.type) == std::string::npos || missing ||
            next >= args.size()) {
            out.append(format.substr(start, i - start));
            continue;
        }
        out += formatOne(c, args[next++]);
    }
    return out;
}

// Ids rise in the order widgets are constructed.
Widget::Widget(Menu *menu, int x, int y, int width, int height, bool visible)
    : x_(x), y_(y), width_(width), height_(height), visible_(visible), id_(++widgetCnt),
      menu_(menu) {}

void Widget::setLocation(int x, int y) {
    x_ = x;
    y_ = y;
}

MenuText::MenuText(Menu *menu, int x, int y, const char *text, MenuFont *font, bool highlighted,
                   bool visible)
    : MenuText(menu, x, y, 0, text, font, highlighted, visible, false) {}

// The height is the font's text height, or 0 without a font. The text starts at the widget's
// origin, and centringWidth_ keeps the requested width for later recentring.
MenuText::MenuText(Menu *menu, int x, int y, int width, const char *text, MenuFont *font,
                   bool highlighted, bool visible, bool centred)
    : Widget(menu, x, y, width, font != nullptr ? font->textHeight(true) : 0, visible),
      highlighted_(highlighted), centred_(centred), textX_(x), textY_(y), centringWidth_(width),
      font_(font) {
    updateText(text, true);
}

void MenuText::updateText(const char *text, bool translate) {
    text_ = translated(text, translate);
    int textWidth = font_ != nullptr ? font_->textWidth(text_, true) : 0;
    if (centred_) {
        // A wider text widens the widget only while it is shown, so that the
        // next text is centred in the width the text was given again.
        width_ = std::max(centringWidth_, textWidth);
    } else if (textWidth > width_) {
        width_ = textWidth;
    }
    if (centred_) {
        // Centres the text in x_..x_+width_: x 100, width 200 and text width 50 give (200+200)/2 -
        // 25 = 175. A non-centred text keeps its textX_.
        textX_ = (width_ + 2 * x_) / 2 - textWidth / 2;
    }
}

void MenuText::setTextFormatedArgs(const char *format, const std::vector<FormatArg> &args) {
    // Only the format is translated. The formatted result is not, so a value starting with '#'
    // stays literal.
    std::string pattern = translated(format, true);
    updateText(formatPrintfSafely(pattern, args).c_str(), false);
}

void MenuText::setLocation(int x, int y) {
    // The text moves by the widget's offset, keeping any centring or vertical shift. x_ and y_
    // must be read before the base call overwrites them.
    textX_ += x - x_;
    textY_ += y - y_;
    Widget::setLocation(x, y);
}

void MenuText::draw() {
    if (font_ != nullptr) {
        // Without a font nothing is drawn.
        font_->drawText(textX_, textY_, text_, highlighted_, true);
    }
}

ActionWidget::ActionWidget(Menu *menu, int x, int y, int width, int height, bool visible)
    : Widget(menu, x, y, width, height, visible) {}

Option::Option(Menu *menu, int x, int y, int width, int height, const char *text, MenuFont *font,
               int targetMenu, bool visible, bool centred, int darkSprite, int lightSprite)
    : ActionWidget(menu, x, y, width, height, visible),
      label_(menu, x, y, width - 4, text, font, false, true, centred), targetMenu_(targetMenu) {
    // The letter after a single "&" is the hot key; it stays in the label as a
    // capital, the "&" goes.
    std::string cleaned;
    // Works on code points so multi-byte characters are copied whole. "&&" becomes one '&'. A '&'
    // at the end, before a non-ASCII-letter, or after the hot key is already set stays in the
    // text.
    auto points = codePoints(label_.getText());
    for (size_t k = 0; k < points.size(); ++k) {
        char32_t cp = points[k];
        if (cp == '&' && k + 1 < points.size()) {
            char32_t following = points[k + 1];
            if (following == '&') {
                cleaned += '&';
                ++k;
                continue;
            }
            if (hotKey_ == 0 && following < 128 && std::isalpha(int(following))) {
                char capital = static_cast<char>(std::toupper(int(following)));
                // The key is stored as the capital's code minus 32: '&a' gives 'A' (65) and a key
                // of 33.
                hotKey_ = capital - 32;
                cleaned += capital;
                ++k;
                continue;
            }
        }
        appendCodePoint(cleaned, cp);
    }
    label_.setText(cleaned.c_str(), true);

    int labelHeight = label_.getHeight();
    // Centres the label vertically, one pixel low: height 30 and a label height of 14 give y + 15
    // - 7 + 1 = y + 9.
    label_.setLocation(label_.getX(), y + height / 2 - labelHeight / 2 + 1);

    // A dark sprite is kept only if the menu's bank has it, and the label then moves right by
    // twice the sprite's width plus 8. The light sprite is checked on its own, but only when a
    // dark sprite number was given.
    if (darkSprite != 0 && menu != nullptr && menu->menuSprites() != nullptr) {
        SpriteManager *bank = menu->menuSprites();
        Sprite *dark = bank->sprite(darkSprite);
        if (dark != nullptr) {
            darkSprite_ = darkSprite;
            label_.setLocation(label_.getX() + 2 * dark->width() + 8, label_.getY());
        }
        if (lightSprite != 0 && bank->sprite(lightSprite) != nullptr) {
            lightSprite_ = lightSprite;
        }
    }
}

void Option::draw() {
    SpriteManager *bank = menu_ != nullptr ? menu_->menuSprites() : nullptr;
    if (bank != nullptr) {
        // The light sprite is drawn while highlighted, otherwise the dark one; the label is always
        // drawn on top.
        if (label_.isHighlighted() && lightSprite_ != 0) {
            bank->drawSprite(lightSprite_, x_, y_, false, true);
        } else if (darkSprite_ != 0) {
            bank->drawSprite(darkSprite_, x_, y_, false, true);
        }
    }
    label_.draw();
}

// Any button at any position triggers the action.
void Option::handleMouseDown(Point2D, int) {
    executeAction();
}

void Option::handleFocusGained() {
    label_.setHighlighted(true);
}

void Option::handleFocusLost() {
    label_.setHighlighted(false);
}

void Option::executeAction() {
    if (menu_ == nullptr) {
        return;
    }
    // A hidden option still switches menus but does not report its action to the menu.
    if (visible_) {
        menu_->handleAction(Menu::ActionDesc{id_, nullptr});
    }
    if (targetMenu_ != Menu::kMenuIdNoMenu && menu_->getManager() != nullptr) {
        menu_->getManager()->gotoMenu(targetMenu_);
    }
}

// Selects the button whose id matches and clears every other one; an id not in the group clears
// them all.
void Group::selectButton(int id) {
    for (ToggleAction *button : buttons_) {
        if (button->getId() == id) {
            button->handleSelectionAquire();
        } else {
            button->handleSelectionLost();
        }
    }
}

// A toggle has no target menu and no sprites, and its label is centred and highlighted exactly
// when it is selected.
ToggleAction::ToggleAction(Menu *menu, int x, int y, int width, int height, const char *text,
                           MenuFont *font, bool selected, Group *group)
    : Option(menu, x, y, width, height, text, font, Menu::kMenuIdNoMenu, true, true, 0, 0),
      selected_(selected), group_(group) {
    label_.setHighlighted(selected);
}

void ToggleAction::handleSelectionAquire() {
    selected_ = true;
    label_.setHighlighted(true);
}

void ToggleAction::handleSelectionLost() {
    selected_ = false;
    label_.setHighlighted(false);
}

// A selected toggle stays highlighted when focus leaves it.
void ToggleAction::handleFocusLost() {
    if (!selected_) {
        label_.setHighlighted(false);
    }
}

// The selection changes before the menu handles the action. Without a group this call leaves the
// toggle's selection as it was.
void ToggleAction::executeAction() {
    if (group_ != nullptr) {
        group_->selectButton(id_);
    }
    Option::executeAction();
}

} // namespace cx_eng
