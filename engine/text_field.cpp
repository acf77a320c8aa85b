/*
 * Implements a single-line editor over a MenuText label: the text stays UTF-8 in the label, but
 * every edit decodes it to code points, changes them at the caret index and encodes it back.
 * Gaining capture turns on system text input and moves the caret to the end; losing it turns input
 * off and resets the caret. Keys and typed characters arrive through handleKey, and mouse clicks
 * place the caret by measuring text prefixes.
 */
#include "engine/text_field.h"

#include <vector>

#include <utf8.h>

#include "engine/font.h"
#include "engine/menu.h"
#include "engine/menu_manager.h"

namespace cx_eng {

std::string TextField::emptyLbl_;

namespace {

constexpr int kCaretPaletteEntry = 252;
constexpr int kCaretEndWidth = 10;
constexpr int kCaretHeight = 2;

// The code points of a UTF-8 text; malformed sequences are dropped.
std::u32string decode(const std::string &text) {
    std::u32string points;
    auto it = text.begin();
    while (it != text.end()) {
        auto before = it;
        try {
            points.push_back(static_cast<char32_t>(utf8::next(it, text.end())));
        } catch (const utf8::exception &) {
            // utf8::next may have advanced before throwing, so the scan restarts one byte after
            // the bad sequence's start; a lone 0xFF byte is therefore dropped on its own.
            it = before + 1;
        }
    }
    return points;
}

std::string encode(const std::u32string &points) {
    std::string text;
    for (char32_t cp : points) {
        utf8::append(static_cast<uint32_t>(cp), std::back_inserter(text));
    }
    return text;
}

} // namespace

TextField::TextField(Menu *menu, int x, int y, int width, int height, MenuFont *font,
                     unsigned long maxLength, bool showEmpty, bool visible)
    : ActionWidget(menu, x, y, width, height, visible),
      label_(menu, x, y, width, "", font, false, visible, false), showEmpty_(showEmpty),
      maxLength_(maxLength), font_(font) {
    int labelHeight = label_.getHeight();
    // Centres the label vertically in the field; the caret row then sits one font text height
    // below the label's top.
    label_.setLocation(x, y + height / 2 - labelHeight / 2 + 1);
    caretY_ = label_.getY() + (font != nullptr ? font->textHeight(true) : 0);
    if (menu != nullptr && menu->getManager() != nullptr) {
        // Without a menu manager the caret keeps the colour's default value.
        menu->getManager()->getColorFromMenuPalette(kCaretPaletteEntry, caretColour_);
    }
}

size_t TextField::textLength() const {
    // Counts code points, not bytes: "é" is two bytes but has length 1.
    return decode(label_.getText()).size();
}

void TextField::setText(const char *text) {
    label_.setText(text, false);
}

void TextField::draw() {
    if (!capturing_ && showEmpty_ && label_.getText().empty()) {
        if (font_ != nullptr) {
            font_->drawText(x_, label_.getY(), emptyLbl_, false, true);
        }
        return;
    }
    label_.draw();
    if (capturing_) {
        drawCaret();
    }
}

void TextField::drawCaret() {
    if (font_ == nullptr) {
        return;
    }
    std::u32string points = decode(label_.getText());
    // setText can shorten the text under the caret, so the caret is clamped before measuring.
    size_t caret = std::min(caret_, points.size());
    caretX_ = x_ + font_->textWidth(encode(points.substr(0, caret)), true) + 1;
    // The caret underlines the character after it, or is a fixed-width bar past the last
    // character.
    int width = caret < points.size() ? font_->textWidth(encode(points.substr(caret, 1)), true)
                                      : kCaretEndWidth;
    if (System *system = System::singleton()) {
        system->drawFillRect(Point2D{caretX_, caretY_}, width, kCaretHeight, caretColour_);
    }
}

void TextField::handleCaptureGained() {
    capturing_ = true;
    // Putting the caret at the end lets typing continue the existing text.
    caret_ = textLength();
    if (System *system = System::singleton()) {
        system->startReceiveText();
    }
    label_.setHighlighted(true);
}

void TextField::handleCaptureLost() {
    if (System *system = System::singleton()) {
        system->stopReceiveText();
    }
    capturing_ = false;
    caret_ = 0;
    label_.setHighlighted(false);
}

bool TextField::handleKey(CX_Key key) {
    switch (key.keyCode) {
    case KEY_BACKSPACE:
        handleBackSpace();
        return true;
    case KEY_DELETE:
        handleDelete();
        return true;
    case KEY_LEFT:
        if (caret_ > 0) {
            --caret_;
        }
        return true;
    case KEY_RIGHT:
        if (caret_ < textLength()) {
            ++caret_;
        }
        return true;
    case KEY_HOME:
        caret_ = 0;
        return true;
    case KEY_END:
        caret_ = textLength();
        return true;
    case KEY_UNICODE:
        // Space passes even when the font does not report it as printable, and every KEY_UNICODE
        // is consumed either way.
        if (key.unicode == ' ' || (font_ != nullptr && font_->isPrintable(key.unicode))) {
            handleCharacter(key);
        }
        return true;
    default:
        // A key that types a character also arrives as that character: its
        // own press is used up here, or a letter would work as a hot key.
        return typesCharacter(key.keyCode);
    }
}

bool TextField::typesCharacter(CX_KeyCode code) {
    return (code >= KEY_a && code <= KEY_z) || (code >= KEY_0 && code <= KEY_4) ||
           code == KEY_SPACE || code == KEY_PLUS || code == KEY_MINUS || code == KEY_UNKNOWN;
}

void TextField::handleBackSpace() {
    std::u32string points = decode(label_.getText());
    // A caret beyond the text, possible after setText, deletes nothing.
    if (caret_ == 0 || caret_ > points.size()) {
        return;
    }
    points.erase(caret_ - 1, 1);
    --caret_;
    label_.setText(encode(points).c_str(), false);
}

void TextField::handleDelete() {
    std::u32string points = decode(label_.getText());
    if (caret_ >= points.size()) {
        return;
    }
    points.erase(caret_, 1);
    label_.setText(encode(points).c_str(), false);
}

void TextField::handleCharacter(CX_Key key) {
    std::u32string points = decode(label_.getText());
    // Only valid code points can be written back as UTF-8.
    if (points.size() + 1 > maxLength_ || key.unicode > 0x10FFFF ||
        (key.unicode >= 0xD800 && key.unicode <= 0xDFFF)) {
        return;
    }
    caret_ = std::min(caret_, points.size());
    points.insert(points.begin() + long(caret_), static_cast<char32_t>(key.unicode));
    ++caret_;
    label_.setText(encode(points).c_str(), false);
}

void TextField::handleMouseDown(Point2D p, int) {
    if (menu_ != nullptr) {
        menu_->captureInputBy(this);
    } else {
        handleCaptureGained();
    }
    if (font_ == nullptr) {
        return;
    }
    const std::string &text = label_.getText();
    // A click to the right of the text keeps the current caret.
    if (p.x > x_ + font_->textWidth(text, true)) {
        return;
    }
    std::u32string points = decode(text);
    // The caret goes before the first character whose prefix width passes the click: with "a"
    // measuring 5 and "ab" measuring 12, a click at x_ + 7 gives caret 1.
    for (size_t k = 0; k < points.size(); ++k) {
        if (p.x < x_ + font_->textWidth(encode(points.substr(0, k + 1)), true)) {
            caret_ = k;
            return;
        }
    }
}

} // namespace cx_eng
