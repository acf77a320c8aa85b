#pragma once

#include <string>

#include "engine/cx_color.h"
#include "engine/system.h"
#include "engine/widget.h"

namespace cx_eng {

// A one-line text entry: captures the keyboard while active, keeps a caret
// and accepts characters up to a maximum length (in code points).
class TextField : public ActionWidget {
  public:
    // Shown by empty fields that ask for it; set by the screens.
    static std::string emptyLbl_;

    TextField(Menu *menu, int x, int y, int width, int height, MenuFont *font,
              unsigned long maxLength, bool showEmpty, bool visible);

    void setText(const char *text);
    const std::string &getText() const { return label_.getText(); }

    void draw() override;
    void drawCaret();
    void handleMouseDown(Point2D p, int button) override;

    void handleCaptureGained();
    void handleCaptureLost();
    // True when the key was used, and for every key whose press also types a
    // character: those belong to the field alone while it captures the keys.
    bool handleKey(CX_Key key);
    // Keys that arrive again as a typed character while text input is on
    // (digits 5 to 9 and punctuation come as KEY_UNKNOWN).
    static bool typesCharacter(CX_KeyCode code);
    void handleBackSpace();
    void handleDelete();
    void handleCharacter(CX_Key key);

    bool isCapturing() const { return capturing_; }
    size_t getCaretPosition() const { return caret_; }
    int getCaretX() const { return caretX_; }
    int getCaretY() const { return caretY_; }
    const MenuText &getLabel() const { return label_; }

  private:
    size_t textLength() const;

    MenuText label_;
    bool showEmpty_;
    size_t caret_ = 0;
    int caretX_ = 0;
    int caretY_ = 0;
    bool capturing_ = false;
    unsigned long maxLength_;
    CXColor caretColour_;
    MenuFont *font_;
};

} // namespace cx_eng
