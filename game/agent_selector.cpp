/*
 * Draws the four agent boxes of the gameplay panel and maps panel clicks back to a box or an IPA
 * meter. Slots form a 2×2 grid: slots 0 and 1 on the top row, 2 and 3 below, even slots on the
 * left. render draws box sprites for every slot, then a health bar and portrait for a present
 * agent and three IPA meters for a living one. Parts are skipped when the animation manager or
 * System singleton does not exist. hasClickedOnAgentSelector tests the box rows first and falls
 * back to scanCoordsForIPA.
 */
#include "game/agent_selector.h"

#include <algorithm>
#include <cstdlib>

#include "engine/animation_manager.h"
#include "engine/system.h"
#include "game/squad_selection.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"

using cx_eng::CXColor;
using cx_eng::CXPalette;
using cx_eng::Point2D;
using cx_knl::IPAStim;
using cx_knl::PedInstance;

namespace {

// Selected boxes use kFirstSelectedBoxSprite + slot; unselected ones add the slot to the top or
// bottom base, so unselected slot 2 uses 1752.
constexpr int kFirstSelectedBoxSprite = 1772;
constexpr int kFirstTopBoxSprite = 1748;
constexpr int kFirstBottomBoxSprite = 1750;
constexpr int kSelectedLowerSprite = 1778;
constexpr int kLowerSprite = 1754;
constexpr int kLowerSpriteTop = 46;
constexpr int kHealthBarX = 51;
constexpr int kHealthBarBottom = 42;
constexpr int kHealthBarWidth = 7;
constexpr int kMarkerColour = 12;
constexpr Point2D kPortraitOffset{32, 38};
// Box rows: the first ends at 45, the second spans 100 to 145.
constexpr int kTopBoxBottom = 45;
constexpr int kBottomBoxTop = 100;
constexpr int kBottomBoxBottom = 145;
constexpr int kRightBoxLeft = 64;

// Null when there is no System; the callers then skip drawing.
cx_eng::System *systemIfAny() {
    return cx_eng::System::singletonIfAny();
}

} // namespace

// Example: slot 3 gives (64, 100).
Point2D AgentSelectorRenderer::boxOrigin(size_t slot) {
    return Point2D{64 * static_cast<int>(slot % 2), 100 * static_cast<int>(slot / 2)};
}

// Adrenaline, and any other type, sits at the row top, perception 14 below, intelligence 28 below;
// slot 3's intelligence meter starts at 148 + 28 = 176.
int AgentSelectorRenderer::ipaBarTop(size_t slot, IPAStim::IPAType type) {
    const int rowTop = slot < 2 ? kIpaBarTop12 : kIpaBarTop34;
    switch (type) {
    case IPAStim::kPerception:
        return rowTop + kIpaYOffset;
    case IPAStim::kIntelligence:
        return rowTop + 2 * kIpaYOffset;
    default:
        return rowTop;
    }
}

// Example: slot 1 (left 68) at x = 96 gives 28 / 56 × 100 = 50; any x past the meter's right end
// gives 100.
uint8_t AgentSelectorRenderer::ipaAmountAt(size_t slot, int x) {
    const int left = ipaBarLeft(slot);
    const int clamped = std::clamp(x, left, left + kIpaBarWidth);
    return static_cast<uint8_t>(
        static_cast<int>(static_cast<float>(clamped - left) / kIpaBarWidth * 100.0));
}

// Zero or negative start health gives 0 and avoids dividing by zero. Multiplying first keeps
// precision: 50 of 100 gives 50 × 36 / 100 = 18.
int AgentSelectorRenderer::healthBarHeight(int health, int startHealth) {
    if (startHealth <= 0) {
        return 0;
    }
    // Healing past the start, or a dead agent's negative health, keeps the
    // bar inside its box.
    return std::clamp(health * kHealthBarHeight / startHealth, 0, kHealthBarHeight);
}

// Truncates: level 50 gives 28 pixels, 100 gives the full 56.
int AgentSelectorRenderer::ipaPixels(int level) {
    return static_cast<int>(level / 100.0 * kIpaBarWidth);
}

CXColor AgentSelectorRenderer::colourForIpaType(IPAStim::IPAType type, const CXPalette &palette) {
    switch (type) {
    case IPAStim::kAdrenaline:
        return palette[14];
    case IPAStim::kPerception:
        return palette[15];
    case IPAStim::kIntelligence:
        return palette[13];
    default:
        return palette[0];
    }
}

// Used for the span between effect and target.
CXColor AgentSelectorRenderer::dim_colour(IPAStim::IPAType type, const CXPalette &palette) {
    switch (type) {
    case IPAStim::kAdrenaline:
        return palette[6];
    case IPAStim::kPerception:
        return palette[7];
    case IPAStim::kIntelligence:
        return palette[5];
    default:
        return palette[0];
    }
}

// With no squad every slot is drawn as an empty box.
void AgentSelectorRenderer::render(SquadSelection &selection, cx_knl::Squad *squad,
                                   const CXPalette &palette) {
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        PedInstance *ped = squad != nullptr ? squad->member(slot) : nullptr;
        drawSelectorForAgent(slot, ped, selection.isAgentSelected(slot), palette);
    }
}

// The health bar grows upward from its bottom at 42: h = 18 fills rows 24 to 41 of the box. Dead
// agents keep bar and portrait but get no meters.
void AgentSelectorRenderer::drawSelectorForAgent(size_t slot, PedInstance *ped, bool selected,
                                                 const CXPalette &palette) {
    const Point2D box = boxOrigin(slot);
    const int s = static_cast<int>(slot);
    if (auto *animations = cx_eng::AnimationManager::singletonIfAny()) {
        int sprite = kFirstSelectedBoxSprite + s;
        if (!selected) {
            sprite = (slot < 2 ? kFirstTopBoxSprite : kFirstBottomBoxSprite) + s;
        }
        animations->drawSprite(sprite, box);
        animations->drawSprite(selected ? kSelectedLowerSprite : kLowerSprite,
                               Point2D{box.x, box.y + kLowerSpriteTop});
    }
    if (ped == nullptr) {
        return;
    }
    const int h = healthBarHeight(ped->health(), ped->startHealth());
    if (cx_eng::System *system = systemIfAny()) {
        system->drawFillRect(Point2D{box.x + kHealthBarX, box.y + kHealthBarBottom - h},
                             kHealthBarWidth, h, palette[kMarkerColour]);
    }
    ped->drawSelectorAnim(Point2D{box.x + kPortraitOffset.x, box.y + kPortraitOffset.y});
    if (ped->isAlive()) {
        drawIPABar(slot, ped->adrenaline(), palette);
        drawIPABar(slot, ped->perception(), palette);
        drawIPABar(slot, ped->intelligence(), palette);
    }
}

// The bright colour spans amount to target, then the dim colour spans effect to target when effect
// differs from both, drawn over it, then a marker at the target. Example: a = 10, f = 20, t = 30
// gives bright 10 to 30, dim 20 to 30 on top.
void AgentSelectorRenderer::drawIPABar(size_t slot, const IPAStim &stim, const CXPalette &palette) {
    cx_eng::System *system = systemIfAny();
    if (system == nullptr) {
        return;
    }
    const int left = ipaBarLeft(slot);
    const int top = ipaBarTop(slot, stim.type());
    const int a = ipaPixels(stim.amount());
    const int f = ipaPixels(stim.effect());
    const int t = ipaPixels(stim.target());
    if (a != t) {
        system->drawFillRect(Point2D{left + std::min(a, t), top}, std::abs(a - t), kIpaBarHeight,
                             colourForIpaType(stim.type(), palette));
    }
    if (f != a && f != t) {
        system->drawFillRect(Point2D{left + std::min(f, t), top}, std::abs(f - t), kIpaBarHeight,
                             dim_colour(stim.type(), palette));
    }
    system->drawVLine(Point2D{left + t, top}, kIpaBarHeight, palette[kMarkerColour]);
}

// Box rows go first: y up to 45 or from 100 to 145, with x from 64 on meaning the right box. Any
// other y tries the meters.
bool AgentSelectorRenderer::hasClickedOnAgentSelector(int x, int y, SelectorEvent &event) const {
    event.type = SelectorEvent::kNothing;
    if (y <= kTopBoxBottom) {
        event.type = SelectorEvent::kAgentBox;
        event.slot = x >= kRightBoxLeft ? 1 : 0;
        return true;
    }
    if (y >= kBottomBoxTop && y <= kBottomBoxBottom) {
        event.type = SelectorEvent::kAgentBox;
        event.slot = x >= kRightBoxLeft ? 3 : 2;
        return true;
    }
    scanCoordsForIPA(x, y, event);
    return event.type != SelectorEvent::kNothing;
}

// Both meter edges count as inside, in x and y; the first match wins, and a miss leaves the event
// as the caller set it.
void AgentSelectorRenderer::scanCoordsForIPA(int x, int y, SelectorEvent &event) const {
    static constexpr IPAStim::IPAType kRows[] = {IPAStim::kAdrenaline, IPAStim::kPerception,
                                                 IPAStim::kIntelligence};
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        const int left = ipaBarLeft(slot);
        if (x < left || x > left + kIpaBarWidth) {
            continue;
        }
        for (IPAStim::IPAType type : kRows) {
            const int top = ipaBarTop(slot, type);
            if (y >= top && y <= top + kIpaBarHeight) {
                event.type = SelectorEvent::kIpaMeter;
                event.slot = slot;
                event.ipaType = type;
                event.amount = ipaAmountAt(slot, x);
                return;
            }
        }
    }
}
