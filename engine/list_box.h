#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/widget.h"
#include "utils/model_listener.h"

class SequenceModel;

namespace cx_eng {

// Shows the labels of an observable list, one per 12-pixel line, and reports
// a click with the clicked element.
class ListBox : public ActionWidget, public ModelListener {
  public:
    static constexpr int kLineHeight = 12;

    // The extra data of a click: the selected line and the model's element there.
    using Selection = std::pair<int, void *>;

    ListBox(Menu *menu, int x, int y, int width, int height, MenuFont *font, bool visible);
    ~ListBox() override;

    void setModel(SequenceModel *model);
    SequenceModel *getModel() const { return model_; }

    void draw() override;
    void handleMouseMotion(Point2D p, unsigned int buttons) override;
    void handleMouseDown(Point2D p, int button) override;
    void handleFocusLost() override;

    void handleModelChanged() override;
    void handleModelDestroyed() override;

    const std::vector<std::string> &getLabels() const { return labels_; }
    int getHoveredLine() const { return hoveredLine_; }
    int getSelectedLine() const { return selectedLine_; }
    // No line is shown as chosen any more (the screen dropped the choice).
    void clearSelection() { selectedLine_ = -1; }

  protected:
    void refreshLabels();
    // The hovered line for a line number, or -1 when it shows no element.
    int lineWithElement(int line) const;

    std::vector<std::string> labels_;
    SequenceModel *model_ = nullptr;
    int hoveredLine_ = -1;
    int selectedLine_ = -1;
    MenuFont *font_;
    // Kept here so that the pointer handed to handleAction stays valid.
    Selection selection_{-1, nullptr};
};

// The agent roster of the squad selection screen: a title, and the slot
// numbers of the four squad members in front of their lines.
class TeamListBox : public ListBox {
  public:
    static constexpr int kNumSquadSlots = 4;

    TeamListBox(Menu *menu, int x, int y, int width, int height, MenuFont *font, bool visible);
    ~TeamListBox() override;

    // kNoLine leaves the slot without a line (its agent is gone).
    static constexpr int kNoLine = -1;

    void setSquadLine(unsigned long slot, int line);
    void draw() override;
    void handleMouseMotion(Point2D p, unsigned int buttons) override;

    const std::array<int, kNumSquadSlots> &squadLines() const { return squadLines_; }
    int firstLineY() const { return firstLineY_; }
    const MenuText &title() const { return *title_; }

  private:
    std::unique_ptr<MenuText> title_;
    int titleX_ = 0;
    int titleWidth_ = 0;
    int underlineY_ = 0;
    int firstLineY_ = 0;
    std::array<int, kNumSquadSlots> squadLines_{0, 1, 2, 3};
    std::string emptyText_;
};

} // namespace cx_eng
