/*
 * Tests the agent selector panel against tables of screen points and meter levels: which box or
 * meter a click hits, how a dragged position becomes an amount, and which fills and marker lines
 * the panel draws through the recording fake system. The four slots sit in two columns 64 pixels
 * apart and two rows 100 apart. Each slot has three 56-pixel meters, adrenaline, perception and
 * intelligence from the top, 14 pixels apart. Drawing is read back through a palette whose entry i
 * is red i, so colour.r names the palette index used.
 */
#include "game/agent_selector.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/squad_selection.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/squad.h"
#include "support/fake_system.h"

namespace agent_selector_test {

namespace {

using cx_eng::Point2D;
using cx_knl::IPAStim;
using cx_knl::PedInstance;
using cx_test::DrawCall;
using cx_test::DrawOp;
using Event = AgentSelectorRenderer::SelectorEvent;

// Entry i has red i, so a drawn colour tells its palette index.
cx_eng::CXPalette indexPalette() {
    cx_eng::CXPalette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[i] = cx_eng::CXColor{uint8_t(i), 0, 0, 255};
    }
    return palette;
}

// Boxes span y 0 to 45 in a row, so (10, 45) hits slot 0 and (10, 46) hits nothing. x 63 and 64
// fall on either side of the column split. A meter answers from x 4 to 60 in the left column and
// for 11 rows from its top, e.g. adrenaline y 48 to 58, so (61, 50), (3, 50) and (10, 61) miss.
// The amount is the offset times 100 over 56: (100, 180) is slot 3 intelligence, (100 - 68) * 100
// / 56 = 57.
TEST(AgentSelectorTest, PanelClicksHitBoxesAndMeters) {
    struct Case {
        int x;
        int y;
        int type;
        size_t slot;
        IPAStim::IPAType ipa;
        int amount;
    };
    const auto A = IPAStim::kAdrenaline;
    const auto P = IPAStim::kPerception;
    const auto I = IPAStim::kIntelligence;
    const Case cases[] = {
        {10, 45, Event::kAgentBox, 0, A, 0},    {63, 0, Event::kAgentBox, 0, A, 0},
        {64, 0, Event::kAgentBox, 1, A, 0},     {64, 120, Event::kAgentBox, 3, A, 0},
        {63, 120, Event::kAgentBox, 2, A, 0},   {0, 100, Event::kAgentBox, 2, A, 0},
        {128, 145, Event::kAgentBox, 3, A, 0},  {10, 46, Event::kNothing, 0, A, 0},
        {60, 58, Event::kIpaMeter, 0, A, 100},  {4, 48, Event::kIpaMeter, 0, A, 0},
        {61, 50, Event::kNothing, 0, A, 0},     {3, 50, Event::kNothing, 0, A, 0},
        {100, 180, Event::kIpaMeter, 3, I, 57}, {32, 62, Event::kIpaMeter, 0, P, 50},
        {68, 72, Event::kIpaMeter, 1, P, 0},    {124, 86, Event::kIpaMeter, 1, I, 100},
        {4, 87, Event::kNothing, 0, A, 0},      {10, 61, Event::kNothing, 0, A, 0},
        {20, 148, Event::kIpaMeter, 2, A, 28},  {64, 60, Event::kNothing, 0, A, 0},
        {10, 95, Event::kNothing, 0, A, 0},     {10, 200, Event::kNothing, 0, A, 0},
    };
    const AgentSelectorRenderer panel;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        Event event;
        // The type is preset to a value no case expects, so a miss must itself write kNothing into
        // the event.
        event.type = 7;
        const bool hit = panel.hasClickedOnAgentSelector(c.x, c.y, event);
        EXPECT_EQ(hit, c.type != Event::kNothing);
        EXPECT_EQ(event.type, c.type);
        if (c.type != Event::kNothing) {
            EXPECT_EQ(event.slot, c.slot);
        }
        if (c.type == Event::kIpaMeter) {
            EXPECT_EQ(event.ipaType, c.ipa);
            EXPECT_EQ(event.amount, c.amount);
        }
    }
}

// Positions outside the meter are clamped rather than rejected. Slot 2 at x 61 gives (61 - 4) *
// 100 / 56 = 101, held at 100. Slot 3 at x 67, one pixel left of its meter at 68, gives 0.
TEST(AgentSelectorTest, DraggedAmountsAreClampedToTheMeter) {
    struct Case {
        size_t slot;
        int x;
        int amount;
    };
    const Case cases[] = {{0, -20, 0},   {0, 4, 0},    {0, 32, 50}, {0, 60, 100},
                          {0, 127, 100}, {1, 10, 0},   {1, 68, 0},  {1, 96, 50},
                          {1, 124, 100}, {2, 61, 100}, {3, 67, 0},  {3, 200, 100}};
    for (const Case &c : cases) {
        EXPECT_EQ(AgentSelectorRenderer::ipaAmountAt(c.slot, c.x), c.amount)
            << "slot " << c.slot << " x " << c.x;
    }
}

class AgentPanelDrawingTest : public ::testing::Test {
  protected:
    // The fill rectangles and marker lines of the last drawing.
    std::vector<DrawCall> fills() const { return system_.callsOf(DrawOp::FillRect); }
    std::vector<DrawCall> markers() const { return system_.callsOf(DrawOp::VLine); }

    cx_test::FakeSystem system_;
    cx_eng::CXPalette palette_ = indexPalette();
    AgentSelectorRenderer panel_;
};

// Amount, effect and target scaled to 56 pixels: a bright bar between amount
// and target, a dim one between effect and target, the target's marker.
TEST_F(AgentPanelDrawingTest, MetersShowAmountEffectAndTarget) {
    struct Case {
        size_t slot;
        IPAStim::IPAType type;
        int amount;
        int target;
        int effect;
        // x offsets from the meter's left and widths; width 0: no bar.
        int brightX;
        int brightWidth;
        int dimX;
        int dimWidth;
        int bright;
        int dim;
    };
    // Scaling is value * 56 / 100, rounded down. In the first case target 50 gives 28 and effect
    // 70 gives 39, so the dim bar is 11 wide from 28, and amount equal to target means no bright
    // bar. In the fourth case, amount 100 over target 0 is a full 56-pixel bright bar from 0, and
    // effect 30 a 16-pixel dim one. Bright and dim reds follow the type: 14 and 6 adrenaline, 15
    // and 7 perception, 13 and 5 intelligence.
    const Case cases[] = {
        {0, IPAStim::kAdrenaline, 50, 50, 70, 0, 0, 28, 11, 14, 6},
        {1, IPAStim::kPerception, 80, 50, 50, 28, 16, 0, 0, 15, 7},
        {2, IPAStim::kIntelligence, 20, 50, 100, 11, 17, 28, 28, 13, 5},
        {3, IPAStim::kAdrenaline, 100, 0, 30, 0, 56, 0, 16, 14, 6},
        {0, IPAStim::kPerception, 50, 50, 50, 0, 0, 0, 0, 15, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " a " << c.amount << " t "
                                        << c.target << " f " << c.effect);
        IPAStim stim(c.type, uint8_t(c.amount), uint8_t(c.target));
        stim.setLevels(uint8_t(c.amount), uint8_t(c.target), uint8_t(c.effect));
        system_.clearDrawCalls();
        panel_.drawIPABar(c.slot, stim, palette_);
        const int left = AgentSelectorRenderer::ipaBarLeft(c.slot);
        const int top = AgentSelectorRenderer::ipaBarTop(c.slot, c.type);
        std::vector<DrawCall> bars = fills();
        size_t next = 0;
        // The bright bar is expected before the dim one, and no other fill may follow.
        if (c.brightWidth > 0) {
            ASSERT_GT(bars.size(), next);
            EXPECT_EQ(bars[next].p, (Point2D{left + c.brightX, top}));
            EXPECT_EQ(bars[next].width, c.brightWidth);
            EXPECT_EQ(bars[next].height, 10);
            EXPECT_EQ(bars[next].colour.r, c.bright);
            ++next;
        }
        if (c.dimWidth > 0) {
            ASSERT_GT(bars.size(), next);
            EXPECT_EQ(bars[next].p, (Point2D{left + c.dimX, top}));
            EXPECT_EQ(bars[next].width, c.dimWidth);
            EXPECT_EQ(bars[next].colour.r, c.dim);
            ++next;
        }
        EXPECT_EQ(bars.size(), next);
        const std::vector<DrawCall> lines = markers();
        ASSERT_EQ(lines.size(), 1u);
        // Every case, even one with no bars, draws exactly one target marker, 10 high in palette
        // index 12.
        EXPECT_EQ(lines[0].p, (Point2D{left + c.target * 56 / 100, top}));
        EXPECT_EQ(lines[0].length, 10);
        EXPECT_EQ(lines[0].colour.r, 12);
    }
}

TEST_F(AgentPanelDrawingTest, MeterRowsFollowTheSlotAndTheType) {
    struct Case {
        size_t slot;
        IPAStim::IPAType type;
        Point2D at;
    };
    // Left is 4 in the left column and 68 in the right. Rows start at 48 and 148, with perception
    // 14 and intelligence 28 below adrenaline. A type value outside the enum gets adrenaline's row
    // and palette index 0 for both colours.
    const Case cases[] = {
        {0, IPAStim::kAdrenaline, {4, 48}},
        {1, IPAStim::kPerception, {68, 62}},
        {2, IPAStim::kIntelligence, {4, 176}},
        {3, IPAStim::kAdrenaline, {68, 148}},
        {3, static_cast<IPAStim::IPAType>(9), {68, 148}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AgentSelectorRenderer::ipaBarLeft(c.slot), c.at.x);
        EXPECT_EQ(AgentSelectorRenderer::ipaBarTop(c.slot, c.type), c.at.y);
    }
    EXPECT_EQ(AgentSelectorRenderer::colourForIpaType(static_cast<IPAStim::IPAType>(9), palette_).r,
              0);
    EXPECT_EQ(AgentSelectorRenderer::dim_colour(static_cast<IPAStim::IPAType>(9), palette_).r, 0);
}

// Slot by slot: a member gets its health bar and, alive, three meters; an
// empty slot only its box; a dead agent an empty bar and no meters.
TEST_F(AgentPanelDrawingTest, ThePanelDrawsEachSlotsMember) {
    PedInstance alive(0, nullptr, PedInstance::kPedTypeAgent, true, 256);
    alive.setStartHealth(16);
    alive.setHealth(8);
    PedInstance dead(2, nullptr, PedInstance::kPedTypeAgent, true, 256);
    dead.setStartHealth(16);
    dead.setHealth(-3);
    PedInstance last(3, nullptr, PedInstance::kPedTypeAgent, true, 256);
    last.setStartHealth(16);
    last.setHealth(16);
    cx_knl::Squad squad;
    squad.setMember(0, &alive);
    squad.setMember(2, &dead);
    squad.setMember(3, &last);
    SquadSelection selection;
    selection.setSquad(&squad);

    panel_.render(selection, &squad, palette_);
    std::vector<DrawCall> health;
    // Health bars are the only fills 7 wide. They are scaled against start health to 36 pixels and
    // drawn upward from y 42 in the slot, so health 8 of 16 gives 18 pixels starting at 42 - 18.
    // Negative health gives a 0-high bar, and slot 1, left empty, gets none.
    for (const DrawCall &fill : fills()) {
        if (fill.width == 7) {
            health.push_back(fill);
        }
    }
    ASSERT_EQ(health.size(), 3u);
    EXPECT_EQ(health[0].p, (Point2D{51, 42 - 18}));
    EXPECT_EQ(health[0].height, 18);
    EXPECT_EQ(health[0].colour.r, 12);
    EXPECT_EQ(health[1].p, (Point2D{51, 142}));
    EXPECT_EQ(health[1].height, 0);
    EXPECT_EQ(health[2].p, (Point2D{64 + 51, 100 + 42 - 36}));
    EXPECT_EQ(health[2].height, 36);
    std::vector<int> markerRows;
    for (const DrawCall &line : markers()) {
        markerRows.push_back(line.p.y);
    }
    // Meters are drawn only for the living members in slots 0 and 3; dead slot 2 and empty slot 1
    // add no markers.
    EXPECT_EQ(markerRows, (std::vector<int>{48, 62, 76, 148, 162, 176}));
    // The fourth marker, slot 3's adrenaline, sits 28 pixels into its meter, which starts at 68.
    EXPECT_EQ(markers()[3].p.x, 68 + 28);

    system_.clearDrawCalls();
    panel_.render(selection, nullptr, palette_);
    // Without a squad nothing is filled, so the slot boxes are not drawn as fill rectangles.
    EXPECT_TRUE(fills().empty()) << "no squad, only the boxes";
}

} // namespace

} // namespace agent_selector_test
