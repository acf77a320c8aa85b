#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/cx_color.h"
#include "engine/point2d.h"
#include "kernel/peds/ipa_stim.h"

namespace cx_knl {
class PedInstance;
class Squad;
} // namespace cx_knl

class SquadSelection;

// The four agent boxes at the top of the gameplay panel: health bar,
// portrait and three IPA meters per agent, and which box or meter a panel
// click hit. It keeps no state; the screen acts on the clicks.
class AgentSelectorRenderer {
  public:
    static constexpr int kIpaBarWidth = 56;
    static constexpr int kIpaBarHeight = 10;
    static constexpr int kIpaBarLeft13 = 4;
    static constexpr int kIpaBarLeft24 = 68;
    static constexpr int kIpaBarTop12 = 48;
    static constexpr int kIpaBarTop34 = 148;
    static constexpr int kIpaYOffset = 14;
    static constexpr int kHealthBarHeight = 36;

    // What a panel click hit.
    struct SelectorEvent {
        enum Type { kNothing = 0, kAgentBox = 1, kIpaMeter = 2 };
        int type = kNothing;
        size_t slot = 0;
        cx_knl::IPAStim::IPAType ipaType = cx_knl::IPAStim::kAdrenaline;
        uint8_t amount = 0;
    };

    void render(SquadSelection &selection, cx_knl::Squad *squad, const cx_eng::CXPalette &palette);
    void drawSelectorForAgent(size_t slot, cx_knl::PedInstance *ped, bool selected,
                              const cx_eng::CXPalette &palette);
    void drawIPABar(size_t slot, const cx_knl::IPAStim &stim, const cx_eng::CXPalette &palette);
    static cx_eng::CXColor colourForIpaType(cx_knl::IPAStim::IPAType type,
                                            const cx_eng::CXPalette &palette);
    static cx_eng::CXColor dim_colour(cx_knl::IPAStim::IPAType type,
                                      const cx_eng::CXPalette &palette);

    // Only points of the panel (x <= 128) are passed in.
    bool hasClickedOnAgentSelector(int x, int y, SelectorEvent &event) const;
    void scanCoordsForIPA(int x, int y, SelectorEvent &event) const;

    // Layout helpers shared with the screen's meter drags.
    static cx_eng::Point2D boxOrigin(size_t slot);
    static int ipaBarLeft(size_t slot) { return slot % 2 == 0 ? kIpaBarLeft13 : kIpaBarLeft24; }
    static int ipaBarTop(size_t slot, cx_knl::IPAStim::IPAType type);
    // The amount (0 to 100) of meter point x, clamped to the meter.
    static uint8_t ipaAmountAt(size_t slot, int x);
    // The health bar's height in pixels, 0 to 36.
    static int healthBarHeight(int health, int startHealth);
    // The meter's scale for a level 0 to 100.
    static int ipaPixels(int level);
};
