/*
 * Keeps a drawn copy of an observable sequence's labels: setModel subscribes the box and copies
 * the labels, each change notice copies them again, and a destruction notice drops the model.
 * Mouse motion maps the pointer height to a line that holds an element, and a press on that line
 * selects it and sends the menu an action carrying a Selection. TeamListBox adds a title and
 * shifts its lines below it, and writes squad slot numbers in front of the labels.
 */
#include "engine/list_box.h"

#include <list>
#include <string>

#include "engine/app_context.h"
#include "engine/font.h"
#include "engine/menu.h"
#include "engine/menu_manager.h"
#include "engine/system.h"
#include "utils/sequence_model.h"

namespace cx_eng {

namespace {

// Room left at the start of each line for a squad slot number; labels are drawn this far right of
// x_.
constexpr int kSlotNumberSpace = 20;
constexpr int kHighlightPaletteEntry = 252;

} // namespace

ListBox::ListBox(Menu *menu, int x, int y, int width, int height, MenuFont *font, bool visible)
    : ActionWidget(menu, x, y, width, height, visible), font_(font) {}

ListBox::~ListBox() {
    // Unsubscribes so the model keeps no pointer to this listener once it is destroyed.
    if (model_ != nullptr) {
        model_->removeModelListener(this);
        model_ = nullptr;
    }
    labels_.clear();
}

void ListBox::setModel(SequenceModel *model) {
    if (model_ != nullptr && model_ != model) {
        model_->removeModelListener(this);
    }
    // True when the same non-null model is set again: it is already subscribed and must not be
    // added twice.
    bool subscribed = model_ == model && model != nullptr;
    model_ = model;
    refreshLabels();
    if (model_ != nullptr && !subscribed) {
        model_->addModelListener(this);
    }
}

void ListBox::refreshLabels() {
    labels_.clear();
    if (model_ != nullptr) {
        std::list<std::string> labels;
        model_->getLabels(labels);
        labels_.assign(labels.begin(), labels.end());
    }
}

void ListBox::handleModelChanged() {
    refreshLabels();
}

// The model is going away, so it is only forgotten, not unsubscribed from; both lines are reset
// because they indexed its elements.
void ListBox::handleModelDestroyed() {
    model_ = nullptr;
    labels_.clear();
    hoveredLine_ = -1;
    selectedLine_ = -1;
}

void ListBox::draw() {
    if (font_ == nullptr) {
        return;
    }
    int i = 0;
    for (const auto &label : labels_) {
        font_->drawText(x_, y_ + kLineHeight * i, label, i == hoveredLine_ || i == selectedLine_,
                        true);
        ++i;
    }
}

int ListBox::lineWithElement(int line) const {
    if (model_ == nullptr || line < 0 || uint32_t(line) >= model_->size()) {
        return -1;
    }
    return model_->getElement(uint32_t(line)) != nullptr ? line : -1;
}

void ListBox::handleMouseMotion(Point2D p, unsigned int) {
    if (model_ == nullptr) {
        return;
    }
    int d = p.y - y_;
    hoveredLine_ = d < 0 ? -1 : lineWithElement(d / kLineHeight);
}

void ListBox::handleMouseDown(Point2D, int) {
    if (hoveredLine_ == -1 || model_ == nullptr) {
        return;
    }
    // The list may have shrunk since the line was hovered.
    if (lineWithElement(hoveredLine_) == -1) {
        hoveredLine_ = -1;
        return;
    }
    selectedLine_ = hoveredLine_;
    if (menu_ != nullptr) {
        selection_ = Selection{selectedLine_, model_->getElement(uint32_t(selectedLine_))};
        menu_->handleAction(Menu::ActionDesc{id_, &selection_});
    }
}

void ListBox::handleFocusLost() {
    // Only the hover is cleared; the selection stays until clearSelection or a model loss.
    hoveredLine_ = -1;
}

TeamListBox::TeamListBox(Menu *menu, int x, int y, int width, int height, MenuFont *font,
                         bool visible)
    : ListBox(menu, x, y, width, height, font, visible) {
    title_ =
        std::make_unique<MenuText>(menu, x, y, width, "#SELECT_CRYO_TITLE", font, true, true, true);
    titleWidth_ = font != nullptr ? font->textWidth(title_->getText(), true) : 0;
    // Centres the title in the box: x 10, width 200 and title width 60 give 110 - 30 = 80.
    titleX_ = (width + 2 * x) / 2 - titleWidth_ / 2;
    underlineY_ = y + (font != nullptr ? font->textHeight(true) : 0);
    firstLineY_ = underlineY_ + 2;
    AppContext *context = AppContext::singleton();
    emptyText_ = context != nullptr ? context->getMessage("MENU_LB_EMPTY") : std::string("?");
}

TeamListBox::~TeamListBox() {
    title_.reset();
}

void TeamListBox::setSquadLine(unsigned long slot, int line) {
    // kNoLine is taken for a valid slot even without a model; any other line must index a model
    // element, and an out-of-range slot or line changes nothing.
    if (slot < kNumSquadSlots && line == kNoLine) {
        squadLines_[slot] = kNoLine;
        return;
    }
    if (model_ == nullptr || slot >= kNumSquadSlots || line < 0 ||
        uint32_t(line) >= model_->size()) {
        return;
    }
    squadLines_[slot] = line;
}

void TeamListBox::draw() {
    title_->draw();
    CXColor colour;
    if (menu_ != nullptr && menu_->getManager() != nullptr) {
        menu_->getManager()->getColorFromMenuPalette(kHighlightPaletteEntry, colour);
    }
    if (System *system = System::singleton()) {
        system->drawFillRect(Point2D{titleX_, underlineY_}, titleWidth_, 2, colour);
    }
    if (font_ == nullptr) {
        return;
    }
    int i = 0;
    for (const auto &label : labels_) {
        int lineY = firstLineY_ + kLineHeight * i;
        bool highlighted = i == hoveredLine_;
        // Empty labels get the placeholder text and no slot number; others get the number of the
        // first slot holding this line, counted from 1.
        if (!label.empty()) {
            for (int slot = 0; slot < kNumSquadSlots; ++slot) {
                if (squadLines_[size_t(slot)] == i) {
                    font_->drawText(x_, lineY, std::to_string(slot + 1), highlighted, true);
                    break;
                }
            }
            font_->drawText(x_ + kSlotNumberSpace, lineY, label, highlighted, true);
        } else {
            font_->drawText(x_ + kSlotNumberSpace, lineY, emptyText_, highlighted, true);
        }
        ++i;
    }
}

void TeamListBox::handleMouseMotion(Point2D p, unsigned int) {
    if (model_ == nullptr) {
        return;
    }
    int d = p.y - firstLineY_;
    // The 11 pixels above the first line count as line 0.
    hoveredLine_ = d < -11 ? -1 : lineWithElement(d / kLineHeight);
}

} // namespace cx_eng
