// The gameplay screen's drawing: map view, control panel, pause panel and the
// coordinates overlay, and the mission hint the panel shows.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/animation_manager.h"
#include "engine/font.h"
#include "engine/menu_manager.h"
#include "engine/system.h"
#include "game/debug_overlay.h"
#include "game/gameplay_menu.h"
#include "kernel/missions/mission.h"
#include "kernel/peds/hit_actions.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/squad.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"

using cx_eng::Point2D;
using cx_knl::PedInstance;
using cx_knl::TilePoint;

namespace {

// Indices into the menu palette, which menuColour looks up.
constexpr int kMenuColourBlack = 0;
constexpr int kMenuColourHint = 11;
constexpr int kMenuColourAmmo = 12;
constexpr int kMenuColourHighlight = 14;
constexpr int kMenuColourCoordinates = 204;

constexpr int kSpriteEmptySlot = 1601;
// The small-icon value whose slots use the fixed sprites 1618 and 1658 rather than icon plus an
// offset.
constexpr int kSmallIconShared = 28;

// One pixel of a compile-time overlay: its offset from the overlay's corner and an index into
// palette_.
struct OverlayPixel {
    int8_t dx;
    int8_t dy;
    uint8_t colour;
};

// A small plane seen from above: fuselage, wings, tail.
constexpr std::array<OverlayPixel, 122> makeAirStrikePixels() {
    std::array<OverlayPixel, 122> p{};
    size_t n = 0;
    for (int x = 6; x <= 26; ++x) {
        p[n++] = {static_cast<int8_t>(x), 18, 3};
    }
    for (int x = 14; x <= 17; ++x) {
        for (int y = 10; y <= 27; ++y) {
            p[n++] = {static_cast<int8_t>(x), static_cast<int8_t>(y), 1};
        }
    }
    // The 21-pixel line and the 4×18 block fill 93 slots. The n < p.size() guards stop this 3×10
    // block after 29 more, so the array ends exactly full at 122.
    for (int y = 13; y <= 22 && n < p.size(); ++y) {
        for (int x = 6; x <= 8 && n < p.size(); ++x) {
            p[n++] = {static_cast<int8_t>(x), static_cast<int8_t>(y), 6};
        }
    }
    return p;
}

// A standing figure: head, body, arms, legs.
constexpr std::array<OverlayPixel, 46> makeCloneShieldPixels() {
    // The 2×2 head, 4×6 body, two arm pixels and 4×4 legs add up to exactly the 46 entries.
    std::array<OverlayPixel, 46> p{};
    size_t n = 0;
    for (int y = 14; y <= 15; ++y) {
        for (int x = 15; x <= 16; ++x) {
            p[n++] = {static_cast<int8_t>(x), static_cast<int8_t>(y), 6};
        }
    }
    for (int y = 16; y <= 21; ++y) {
        for (int x = 14; x <= 17; ++x) {
            p[n++] = {static_cast<int8_t>(x), static_cast<int8_t>(y), 3};
        }
    }
    p[n++] = {13, 17, 3};
    p[n++] = {18, 17, 3};
    for (int y = 22; y <= 25; ++y) {
        for (int x = 14; x <= 17; ++x) {
            p[n++] = {static_cast<int8_t>(x), static_cast<int8_t>(y), 1};
        }
    }
    return p;
}

// Both patterns are built at compile time, so drawing only loops over fixed tables.
constexpr auto kAirStrikePixels = makeAirStrikePixels();
constexpr auto kCloneShieldPixels = makeCloneShieldPixels();

// Thrown back by a bullet, rather than burnt or hit otherwise.
bool isHitByBullet(PedInstance &ped) {
    // Both are needed: the hit state and a current action that is a RecoilHitAction.
    return ped.isState(cx_knl::kPedActionStateHit) &&
           dynamic_cast<cx_knl::RecoilHitAction *>(ped.currentAction()) != nullptr;
}

void drawSprite(int sprite, Point2D at) {
    // Without an AnimationManager, every sprite draw is skipped.
    if (auto *animations = cx_eng::AnimationManager::singletonIfAny()) {
        animations->drawSprite(sprite, at);
    }
}

} // namespace

cx_eng::CXColor GameplayMenu::menuColour(int index) const {
    cx_eng::CXColor colour;
    manager_->getColorFromMenuPalette(index, colour);
    return colour;
}

// The call order sets the layering: map view, panel rectangle, agents, buttons, hint, weapon slots
// and minimap, then pause, coordinates and stats above everything. The stats overlay gets a lambda
// so it can look up menu colours through this menu.
void GameplayMenu::handleRender() {
    cx_eng::System *system = cx_eng::System::singleton();
    mapRenderer_.render();
    system->drawRect({0, 0}, MapRenderer::kGameplayPanelWidth, cx_eng::kScreenHeight,
                     menuColour(kMenuColourBlack));
    agentPanel_.render(selection_, mission_ != nullptr ? mission_->getSquad() : nullptr, palette_);
    drawSelectAllButton();
    drawMissionHint();
    drawWeaponSelectors();
    minimap_.render(palette_);
    if (paused_) {
        drawPausePanel();
    }
    if (system->getShowCoordinates()) {
        drawCoordinatesOverlay();
    }
    if (system->getShowStats() && hovered_ != nullptr) {
        DebugOverlay::render(hovered_, mission_ != nullptr ? mission_->getSquad() : nullptr,
                             mousePos_, gameFont(), [this](int i) { return menuColour(i); });
    }
}

void GameplayMenu::drawSelectAllButton() {
    // selectAll_ picks between two sprite pairs, each drawn as two 64-pixel halves.
    if (selectAll_ != 0) {
        drawSprite(1792, {0, 90});
        drawSprite(1793, {64, 90});
    } else {
        drawSprite(1796, {0, 90});
        drawSprite(1797, {64, 90});
    }
}

void GameplayMenu::drawMissionHint() {
    drawSprite(1798, {0, 189});
    drawSprite(1799, {64, 189});
    // hintBox_, set by updateMissionHint, draws a 128×12 box behind the text.
    if (hintBox_ != 0) {
        cx_eng::System::singleton()->drawFillRect({0, 190}, 128, 12, menuColour(kMenuColourHint));
    }
    cx_eng::GameFont *font = gameFont();
    if (font != nullptr && !hintText_.empty()) {
        // The text is centred on x = 64: a 40-pixel hint starts at 44.
        const int width = font->textWidth(hintText_, false);
        font->drawText(64 - width / 2, 191, hintText_, menuColour(hintColour_));
    }
}

// Picks one hint per call, by priority: the money warning, the air-raid countdown, the leader's
// action on alternate phaseTimer_ periods, the mission-over messages, a hovered ground weapon's
// name, and last the objective message. Each earlier case returns, so the later timers stop
// advancing while it holds.
void GameplayMenu::updateMissionHint(unsigned int ms) {
    hintBox_ = 0;
    if (needMoneyTimer_ > 0) {
        // Clamped at 0 rather than going below it.
        needMoneyTimer_ = needMoneyTimer_ > ms ? needMoneyTimer_ - ms : 0;
        hintText_ = "NEED 50,000";
        hintColour_ = kMenuColourHint;
        return;
    }
    if (airRaidCountdown_ > 0) {
        airRaidCountdown_ = airRaidCountdown_ > ms ? airRaidCountdown_ - ms : 0;
        // ceil rounds up: 1500 ms left shows T-2, and 1 ms shows T-1.
        hintText_ =
            fmt::format("AIR RAID T-{}", static_cast<int>(std::ceil(airRaidCountdown_ / 1000.0)));
        hintColour_ = kMenuColourHint;
        return;
    }
    if (phaseTimer_.advance(ms)) {
        phaseToggle_ = !phaseToggle_;
    }
    if (phaseToggle_) {
        PedInstance *lead = selection_.leader();
        std::string key = "HINT_OBSERVING";
        if (lead != nullptr) {
            key = lead->path().empty() ? "HINT_OBSERVING" : "HINT_GOING";
            if (lead->isState(cx_knl::kPedActionStatePickUp)) {
                key = "HINT_PICKUP_WEAPON";
            }
            // The later checks win: a bullet hit overrides picking up, which overrides going or
            // observing.
            if (isHitByBullet(*lead)) {
                key = "HINT_HIT_BY_BULLET";
            }
        }
        hintText_ = getMessage(key);
        hintColour_ = kMenuColourHighlight;
        return;
    }
    if (blinkTimer_.advance(ms)) {
        blinkToggle_ = !blinkToggle_;
    }
    hintColour_ = blinkToggle_ ? kMenuColourBlack : kMenuColourHint;
    // Once the mission has stopped running, endToggle_ alternates the press-space prompt with the
    // outcome message.
    if (mission_ != nullptr && mission_->status() != cx_knl::Mission::kRunning) {
        if (endTimer_.advance(ms)) {
            endToggle_ = !endToggle_;
        }
        if (endToggle_) {
            hintText_ = getMessage("HINT_PRESS_SPACE");
        } else if (mission_->status() == cx_knl::Mission::kFailed) {
            hintText_ = getMessage("HINT_MISSION_FAILED");
        } else {
            hintText_ = getMessage("HINT_MISSION_COMPLETE");
        }
        return;
    }
    if (hovered_ != nullptr && hovered_->nature() == cx_knl::MapObject::kNatureWeapon &&
        hovered_->isOnMap()) {
        const auto *item = static_cast<const cx_knl::WeaponInstance *>(hovered_);
        hintText_ = item->getWeapon() != nullptr ? item->getWeapon()->getName() : std::string();
        // Hovered weapon names blink between highlight and hint colours instead of black and hint.
        hintColour_ = blinkToggle_ ? kMenuColourHighlight : kMenuColourHint;
        return;
    }
    hintText_.clear();
    if (mission_ != nullptr) {
        mission_->objectiveMsg(hintText_);
    }
    // The box blinks only behind the objective message.
    hintBox_ = blinkToggle_ ? 1 : 0;
}

// Eight 32×32 slots in two rows of four from y = 207; slot 5 is at (32, 239). Without a leader,
// all eight are empty. The first slot past the inventory previews a hovered ground weapon, and it
// gets an ammo bar like the carried weapons.
void GameplayMenu::drawWeaponSelectors() {
    PedInstance *lead = selection_.leader();
    const cx_knl::WeaponInstance *hoveredItem = nullptr;
    if (hovered_ != nullptr && hovered_->nature() == cx_knl::MapObject::kNatureWeapon &&
        hovered_->isOnMap()) {
        hoveredItem = static_cast<const cx_knl::WeaponInstance *>(hovered_);
    }
    const size_t inventory = lead != nullptr ? lead->numWeapons() : 0;
    for (int k = 0; k < 8; ++k) {
        const Point2D at{32 * (k % 4), 207 + 32 * (k / 4)};
        const cx_knl::WeaponInstance *drawn = nullptr;
        if (lead == nullptr) {
            drawSprite(kSpriteEmptySlot, at);
            continue;
        }
        if (static_cast<size_t>(k) < inventory) {
            drawn = lead->weapon(static_cast<size_t>(k));
            const int icon = drawn->getWeapon() != nullptr ? drawn->getWeapon()->iconSmall() : 0;
            int sprite = icon == kSmallIconShared ? 1618 : icon + 1588;
            // The selected weapon uses the sprite 40 further on.
            if (drawn == lead->selectedWeapon()) {
                sprite += 40;
            }
            drawSprite(sprite, at);
        } else if (static_cast<size_t>(k) == inventory && hoveredItem != nullptr &&
                   hoveredItem->getWeapon() != nullptr) {
            drawn = hoveredItem;
            const int icon = hoveredItem->getWeapon()->iconSmall();
            drawSprite(icon == kSmallIconShared ? 1658 : icon + 1628, at);
        } else {
            drawSprite(kSpriteEmptySlot, at);
        }
        if (drawn != nullptr && drawn->getWeapon() != nullptr &&
            drawn->getWeapon()->hasFlag(cx_knl::Weapon::kFlagUsesAmmo) &&
            drawn->getWeapon()->ammoCapacity() > 0) {
            // The bar is 25 pixels at full ammo, with integer division: 6 of 12 rounds gives 12
            // pixels.
            const int width = drawn->ammoRemaining() * 25 / drawn->getWeapon()->ammoCapacity();
            cx_eng::System::singleton()->drawFillRect({at.x + 3, at.y + 23}, width, 5,
                                                      menuColour(kMenuColourAmmo));
        }
    }
}

// The box is 20 wider and 10 taller than the text and starts 10 left of and 5 above it, so it
// surrounds the text. The width is measured with the menu font, but the text is drawn with the
// game font. Without both fonts, nothing is drawn.
void GameplayMenu::drawPausePanel() {
    const std::string text = getMessage("GAME_PAUSED");
    cx_eng::MenuFont *font = getMenuFont(cx_eng::FontManager::SIZE_1);
    cx_eng::GameFont *game = gameFont();
    if (font == nullptr || game == nullptr) {
        return;
    }
    const int w = font->textWidth(text, true);
    const int h = font->textHeight(false);
    cx_eng::System::singleton()->drawFillRect({310 - w / 2, 195 - h / 2}, w + 20, h + 10,
                                              menuColour(kMenuColourBlack));
    game->drawText(320 - w / 2, 200 - h / 2, text, menuColour(kMenuColourHint));
}

void GameplayMenu::drawCoordinatesOverlay() {
    cx_eng::System *system = cx_eng::System::singleton();
    const int x = mousePos_.x;
    const int y = mousePos_.y;
    int tx = 0;
    int ty = 0;
    int tz = 0;
    cx_knl::Map *map = mission_ != nullptr ? mission_->getMap() : nullptr;
    const double zoom = cx_eng::g_mapZoom;
    const Point2D scroll = mapRenderer_.scrollPosition();
    // Only a cursor right of kPanelMaxX is over the map. Its position is scaled by zoom and offset
    // by the scroll before the map converts it. A reachable or walkable tile replaces the raw one,
    // height included; otherwise the raw tile is shown with z 0.
    if (x > kPanelMaxX && map != nullptr) {
        const TilePoint t = map->screenToTilePoint(
            static_cast<int>(zoom * (x - MapRenderer::kGameplayPanelWidth)) + scroll.x,
            scroll.y + static_cast<int>(zoom * y));
        TilePoint adjusted = t;
        if (mission_->findReachableTileFromBase(adjusted) ||
            mission_->getWalkableClosestByZ(adjusted)) {
            tx = adjusted.tx;
            ty = adjusted.ty;
            tz = adjusted.tz;
        } else {
            tx = t.tx;
            ty = t.ty;
        }
    }
    if (map != nullptr && tx >= 0 && ty >= 0 && tx < map->maxX() && ty < map->maxY()) {
        Point2D p{};
        // Uses the tile's centre (offset 128, 128), and each level above the first lifts it 16
        // pixels.
        map->tileToScreenPoint(TilePoint(tx, ty, tz, 128, 128), &p);
        const int v = p.y - 16 * std::max(tz - 1, 0) - scroll.y;
        const int u = p.x - scroll.x;
        // The diamond is 64 map pixels wide and 32 tall, divided by zoom and shifted right past
        // the panel.
        const int top = static_cast<int>(v / zoom);
        const int bottom = static_cast<int>((v + 32) / zoom);
        const int middle = static_cast<int>((v + 16) / zoom);
        const int cx = static_cast<int>(u / zoom) + MapRenderer::kGameplayPanelWidth;
        const int left = static_cast<int>((u - 32) / zoom) + MapRenderer::kGameplayPanelWidth;
        const int right = static_cast<int>((u + 32) / zoom) + MapRenderer::kGameplayPanelWidth;
        const cx_eng::CXColor c = menuColour(kMenuColourHint);
        const auto diamond = [&](int t, int r, int b, int l) {
            system->drawLine({cx, t}, {r, middle}, c);
            system->drawLine({r, middle}, {cx, b}, c);
            system->drawLine({cx, b}, {l, middle}, c);
            system->drawLine({l, middle}, {cx, t}, c);
        };
        diamond(top, right, bottom, left);
        // A second diamond one pixel inside gives a two-pixel outline.
        diamond(top + 1, right - 1, bottom - 1, left + 1);
    }
    if (cx_eng::GameFont *font = gameFont()) {
        font->drawText(
            440, 10,
            fmt::format("SCREEN: (X: {}, Y: {}) \nTILE: (X: {}, Y: {}, Z: {})", x, y, tx, ty, tz),
            menuColour(kMenuColourCoordinates));
    }
}

// Each pixel is drawn at its offset from (x, y) in the game palette, not the menu palette.
void GameplayMenu::drawAirStrikeOverlay(int x, int y) {
    cx_eng::System *system = cx_eng::System::singleton();
    for (const OverlayPixel &p : kAirStrikePixels) {
        system->drawPoint({x + p.dx, y + p.dy}, palette_[p.colour]);
    }
}

// Same drawing as the air-strike overlay, with the figure's table.
void GameplayMenu::drawCloneShieldOverlay(int x, int y) {
    cx_eng::System *system = cx_eng::System::singleton();
    for (const OverlayPixel &p : kCloneShieldPixels) {
        system->drawPoint({x + p.dx, y + p.dy}, palette_[p.colour]);
    }
}
