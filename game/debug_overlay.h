#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/cx_color.h"
#include "engine/point2d.h"

namespace cx_eng {
class GameFont;
}

namespace cx_knl {
class MapObject;
class PedInstance;
class Squad;
} // namespace cx_knl

// The show-stats debug box: text lines describing the object under the mouse,
// drawn beside it over the map view. It only reads the object.
//
// The gameplay screen calls it last in its frame:
//
//     DebugOverlay::render(hovered_, squad, mousePos_, gameFont(),
//                          [this](int i) { return menuColour(i); });
class DebugOverlay {
  public:
    static constexpr int kLineHeight = 13;
    static constexpr int kTitleColour = 11;
    static constexpr int kTextColour = 204;
    static constexpr int kBoxColour = 0;
    static constexpr int kOutlineColour = 11;

    struct Line {
        cx_eng::Point2D at;
        std::string text;
        int colour = kTextColour; // a menu palette index
    };
    struct Box {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        std::vector<Line> lines;
    };
    using MenuColour = std::function<cx_eng::CXColor(int)>;

    // The object's lines, title first. The squad, when given, tells an agent
    // its slot. Not const: a ped's accuracy settles its base on first read.
    static std::vector<std::string> statsLines(cx_knl::MapObject &object,
                                               const cx_knl::Squad *squad);
    // The box for the lines with the mouse at `mouse`: beside the mouse,
    // flipped back from the right and bottom edges, kept right of the panel.
    static Box layout(cx_eng::Point2D mouse, std::vector<std::string> lines);
    // Draws the box of the object; nothing without one. Without a font only
    // the box shows.
    static void render(cx_knl::MapObject *object, const cx_knl::Squad *squad, cx_eng::Point2D mouse,
                       cx_eng::GameFont *font, const MenuColour &menuColour);

    // "Agent 3", "Enemy Agent 17", "Police 5", ...
    static std::string pedLabel(const cx_knl::PedInstance &ped, const cx_knl::Squad *squad);
    // The faction an enemy agent's title names.
    static std::string factionName(const cx_knl::PedInstance &ped);
};
