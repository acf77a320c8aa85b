/*
 * Runs the world map screen. It loads the country sprites from a data file into one 8-bit texture
 * and draws each country tinted with its owner's palette colour. For the selected country it shows
 * its figures, the player's logo and an animated dotted line. handleBeforeShow makes the texture
 * once, lays out the value column, refreshes the country panel and clock, and regroups countries
 * by colour for handleRender. Clicks hit-test the raw sprite bytes, Left and Right move among
 * unlocked countries, and the tax buttons and Page keys change the tax rate through the session.
 */
#include "game/map_menu.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "engine/logo_manager.h"
#include "engine/menu_manager.h"
#include "engine/sprite.h"
#include "engine/system.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "game/line_steps.h"
#include "kernel/missions/game_time.h"
#include "utils/file.h"
#include "utils/log.h"

using cx_eng::CXColor;
using cx_eng::FontManager;
using cx_eng::Point2D;

namespace {

constexpr const char *kCountriesFile = "mmapblk.dat";
// The file holds kNumCountries sprites back to back, kCountrySpriteSize bytes each; bytes past
// that size are ignored.
constexpr size_t kCountriesFileSize =
    static_cast<size_t>(MapMenu::kNumCountries) * MapMenu::kCountrySpriteSize;
// The country's labels and their values.
constexpr int kLabelX = 194;
constexpr int kValueX = 268;
// The tax buttons move the rate by 1, or by 10 with Ctrl held; Page Up and Page Down move it by
// 10.
constexpr int kTaxStep = 1;
constexpr int kTaxCtrlStep = 10;
constexpr int kTaxPageStep = 10;
// The player's logo is framed 2 pixels out.
constexpr int kLogoFrameMargin = 2;
// The frame's width and height: kLogoBigWidth plus 2 pixels on each side.
constexpr int kLogoFrameSide = cx_eng::LogoManager::kLogoBigWidth + 2 * kLogoFrameMargin;

// An unknown popularity value maps to an empty key, so the field is left blank.
const char *popularityKey(int popularity) {
    switch (popularity) {
    case STAT_DISCONTENT:
        return "#MAP_STAT_DISCTNT";
    case STAT_UNHAPPY:
        return "#MAP_STAT_UNHAPPY";
    case STAT_CONTENT:
        return "#MAP_STAT_CTNT";
    case STAT_HAPPY:
        return "#MAP_STAT_HAPPY";
    case STAT_VERY_HAPPY:
        return "#MAP_STAT_VHAPPY";
    default:
        return "";
    }
}

// Each line is drawn twice, once here one pixel higher, making it two pixels thick.
Point2D above(Point2D p) {
    return {p.x, p.y - 1};
}

} // namespace

// One entry per country index: handleRender and countryAt read its sprite field, and drawSelector
// reads its logo and line endpoints.
const std::array<BlockDisplay, 50> g_BlocksDisplay = {{
    {{46, 18}, {14, 12}, {48, 32}, {76, 36}},
    {{90, 16}, {14, 12}, {48, 32}, {107, 40}},
    {{122, 6}, {226, 78}, {226, 78}, {181, 33}},
    {{218, 16}, {226, 78}, {245, 78}, {250, 40}},
    {{320, 22}, {289, 24}, {322, 52}, {344, 60}},
    {{370, 20}, {353, 12}, {387, 45}, {404, 62}},
    {{434, 10}, {353, 12}, {388, 34}, {458, 48}},
    {{482, 30}, {585, 69}, {583, 79}, {527, 53}},
    {{70, 36}, {13, 59}, {49, 73}, {100, 63}},
    {{290, 70}, {243, 93}, {279, 107}, {316, 97}},
    {{334, 54}, {289, 22}, {325, 57}, {360, 88}},
    {{372, 58}, {353, 12}, {381, 47}, {406, 90}},
    {{436, 74}, {353, 12}, {389, 45}, {452, 102}},
    {{434, 62}, {585, 69}, {584, 85}, {487, 81}},
    {{532, 76}, {585, 69}, {584, 89}, {541, 93}},
    {{160, 52}, {225, 77}, {224, 87}, {177, 69}},
    {{56, 76}, {13, 59}, {49, 83}, {74, 91}},
    {{76, 76}, {13, 59}, {49, 83}, {96, 93}},
    {{110, 76}, {149, 123}, {149, 123}, {117, 91}},
    {{140, 76}, {149, 123}, {163, 122}, {157, 91}},
    {{278, 124}, {243, 93}, {279, 123}, {300, 135}},
    {{288, 124}, {243, 93}, {279, 123}, {326, 153}},
    {{344, 116}, {421, 185}, {423, 183}, {385, 137}},
    {{398, 106}, {421, 185}, {435, 184}, {427, 129}},
    {{474, 98}, {565, 133}, {564, 143}, {511, 119}},
    {{56, 98}, {13, 127}, {49, 135}, {86, 113}},
    {{100, 106}, {149, 123}, {148, 133}, {107, 117}},
    {{198, 130}, {207, 165}, {217, 164}, {207, 137}},
    {{266, 140}, {207, 165}, {243, 177}, {284, 163}},
    {{336, 156}, {243, 209}, {279, 215}, {358, 167}},
    {{378, 146}, {421, 185}, {421, 184}, {401, 159}},
    {{440, 118}, {421, 185}, {449, 184}, {468, 143}},
    {{492, 136}, {565, 133}, {564, 149}, {509, 147}},
    {{66, 122}, {13, 127}, {49, 141}, {80, 135}},
    {{120, 172}, {61, 179}, {97, 195}, {138, 189}},
    {{280, 170}, {243, 209}, {279, 211}, {312, 181}},
    {{326, 166}, {285, 251}, {317, 250}, {352, 205}},
    {{370, 172}, {421, 185}, {420, 203}, {385, 203}},
    {{118, 206}, {89, 257}, {115, 256}, {131, 217}},
    {{142, 184}, {207, 165}, {206, 191}, {159, 211}},
    {{180, 196}, {243, 209}, {242, 225}, {195, 223}},
    {{328, 226}, {285, 251}, {321, 259}, {342, 249}},
    {{354, 212}, {412, 249}, {412, 259}, {363, 243}},
    {{502, 250}, {459, 253}, {495, 278}, {522, 285}},
    {{542, 246}, {597, 259}, {596, 275}, {569, 271}},
    {{542, 282}, {597, 259}, {596, 283}, {567, 293}},
    {{152, 230}, {215, 265}, {214, 269}, {173, 243}},
    {{148, 242}, {215, 265}, {214, 283}, {159, 281}},
    {{170, 252}, {215, 265}, {214, 277}, {179, 269}},
    {{504, 160}, {471, 197}, {507, 211}, {536, 207}},
}};

MapMenu::MapMenu(cx_eng::MenuManager *manager) : Menu(manager, kMenuIdMap, kMenuIdMain, true) {
    cursorKind_ = 1;
    setCachable(true);
    briefId_ =
        addOption(17, 347, 128, 25, "#MAP_BRIEF_BUT", FontManager::SIZE_2, kMenuIdBrief, true);
    mainId_ =
        addOption(500, 347, 128, 25, "#MENU_MAIN_BUT", FontManager::SIZE_2, kMenuIdMain, true);
    nameId_ = addStatic(188, 312, 270, "", FontManager::SIZE_1, true);
    popLabelId_ = addStatic(kLabelX, 332, "#MAP_POP", FontManager::SIZE_2, true);
    popId_ = addStatic(kValueX, 332, "", FontManager::SIZE_1, true);
    taxLabelId_ = addStatic(kLabelX, 346, "#MAP_TAX", FontManager::SIZE_2, true);
    taxId_ = addStatic(kValueX, 346, "", FontManager::SIZE_1, true);
    ownLabelId_ = addStatic(kLabelX, 360, "#MAP_OWN", FontManager::SIZE_2, true);
    popularityId_ = addStatic(kValueX, 360, "", FontManager::SIZE_1, true);
    clockId_ = addStatic(500, 9, "", FontManager::SIZE_2, true);
    // Starts with the same "@   %d%%" layout that setTaxRateText writes later.
    taxRateId_ = addStatic(350, 346, "@   30%", FontManager::SIZE_1, true);
    taxDecrId_ = addImageOption(375, 346, cx_eng::Sprite::MSPR_TAX_DECR,
                                cx_eng::Sprite::MSPR_TAX_DECR, false);
    // The Up and Down hot keys fire the tax options, reaching handleAction as a click would.
    registerHotKey(cx_eng::KEY_DOWN, taxDecrId_);
    taxIncrId_ = addImageOption(435, 346, cx_eng::Sprite::MSPR_TAX_INCR,
                                cx_eng::Sprite::MSPR_TAX_INCR, false);
    registerHotKey(cx_eng::KEY_UP, taxIncrId_);
}

MapMenu::~MapMenu() = default;

GameSession &MapMenu::session() const {
    return GameController::singleton()->gameSession();
}

// The texture is made only when absent, so a failed load is tried again on each show. The colour
// grouping is rebuilt on every show, picking up owners changed since the last visit.
bool MapMenu::handleBeforeShow() {
    GameSession &campaign = session();
    if (campaign.isCustomMission()) {
        campaign.endCustomMission();
        GameController &controller = *GameController::singleton();
        controller.setCustomMissionDir(controller.defaultCustomMissionDir());
    }
    if (!countriesTexture_) {
        initCountriesTexture();
    }
    placeValueColumn();
    handleBlockSelected();
    updateClock();
    buildMapOfCountriesPerColor();
    return true;
}

void MapMenu::initCountriesTexture() {
    // Both are cleared first, so any failure leaves them empty: countryAt then hits nothing and
    // handleRender draws no countries.
    countriesData_.clear();
    countriesTexture_.reset();
    size_t length = 0;
    std::unique_ptr<uint8_t[]> data(cx_utl::File::loadOriginalFile(kCountriesFile, length));
    // A short file is refused whole: a partial map would be drawn and hit
    // from bytes that are not there.
    if (!data || length < kCountriesFileSize) {
        Log::error(Log::k_FLG_GFX, "MapMenu", "initCountriesTexture",
                   fmt::format("Could not read file: {}", kCountriesFile));
        return;
    }
    // Only kCountriesFileSize bytes are kept, so after a good load countriesData_.size() equals
    // that size exactly, as countryAt requires.
    countriesData_.assign(data.get(), data.get() + kCountriesFileSize);

    // Zero-filled, so texture pixels outside every sprite hold palette index 0.
    std::vector<uint8_t> pixels(static_cast<size_t>(kCountryTextureSize) * kCountryTextureSize, 0);
    copyCountriesPixelsToBuffer(countriesData_, pixels.data());

    std::unique_ptr<cx_eng::CXTexture> texture = cx_eng::System::singleton()->createTexture();
    bool made = texture != nullptr &&
                texture->create8bitsSurfaceFromData(pixels.data(), kCountryTextureSize,
                                                    kCountryTextureSize, 0) &&
                texture->setPalette(manager_->menuPalette());
    if (made) {
        // The sprites are drawn in white, tinted by their owner's colour.
        texture->setColorInPalette(1, CXColor{255, 255, 255, 255});
        made = texture->loadTextureFromSurface();
    }
    if (!made) {
        Log::error(Log::k_FLG_GFX, "MapMenu", "initCountriesTexture",
                   "Could not create texture for countries");
        return;
    }
    countriesTexture_ = std::move(texture);
}

// Places sprite i at grid column i % kCountrySpritePerRow and row i / kCountrySpritePerRow, and
// records that corner in texturePositions_ for handleRender. Rows are copied one at a time because
// the file stores each sprite's rows contiguously, while texture rows are kCountryTextureSize
// wide. With 8 sprites per row, sprite 10 lands in column 2, row 1.
void MapMenu::copyCountriesPixelsToBuffer(std::span<const uint8_t> file, uint8_t *pixels) {
    if (file.size() < kCountriesFileSize) {
        return;
    }
    for (int i = 0; i < kNumCountries; ++i) {
        const Point2D at{(i % kCountrySpritePerRow) * kCountrySpriteWidth,
                         (i / kCountrySpritePerRow) * kCountrySpriteHeight};
        texturePositions_[static_cast<size_t>(i)] = at;
        const uint8_t *sprite = file.data() + static_cast<size_t>(i) * kCountrySpriteSize;
        for (int row = 0; row < kCountrySpriteHeight; ++row) {
            std::copy_n(sprite + row * kCountrySpriteWidth, kCountrySpriteWidth,
                        pixels + static_cast<size_t>(at.y + row) * kCountryTextureSize + at.x);
        }
    }
}

// Groups country indices by their owner's palette colour, keyed on its four components, so
// handleRender sets the texture's colour modulation once per group instead of once per country.
void MapMenu::buildMapOfCountriesPerColor() {
    countriesPerColour_.clear();
    GameSession &campaign = session();
    for (int i = 0; i < kNumCountries; ++i) {
        CXColor colour{0, 0, 0, 255};
        manager_->getColorFromMenuPalette(campaign.get_owner_color(*campaign.getBlock(i)), colour);
        countriesPerColour_[ColourKey{colour.r, colour.g, colour.b, colour.a}].push_back(i);
    }
}

// Copies the grouping out as colour and index-list pairs, in the map's iteration order.
std::vector<std::pair<CXColor, std::vector<int>>> MapMenu::colourGroups() const {
    std::vector<std::pair<CXColor, std::vector<int>>> groups;
    for (const auto &[key, countries] : countriesPerColour_) {
        const auto [r, g, b, a] = key;
        groups.emplace_back(CXColor{r, g, b, a}, countries);
    }
    return groups;
}

// Does nothing when no block is selected; otherwise fills the panel according to the block's
// status.
void MapMenu::handleBlockSelected() {
    GameSession &campaign = session();
    Block *block = campaign.getSelectedBlock();
    if (block == nullptr) {
        return;
    }
    if (cx_eng::Option *brief = getOption(briefId_)) {
        // The briefing button shows for available or rebelling countries, and for owned ones only
        // when replay is enabled.
        bool available = block->status == Block::kStatusAvailable ||
                         block->status == Block::kStatusRebellion ||
                         (block->status == Block::kStatusOwned && campaign.isReplayEnabled());
        brief->setVisible(available);
    }
    getStatic(nameId_)->setText(block->nameKey != nullptr ? block->nameKey : "");
    getStatic(popId_)->setTextFormated("%i", block->population);

    // The shown rate includes the pending change: taxRate 30 with taxChange -5 shows "@   25%",
    // and the revenue is computed at 25.
    const int rate = block->taxRate + block->taxChange;
    const bool owned = block->status == Block::kStatusOwned;
    // Owned countries show popularity, revenue and rate. Rebelling ones show a rebel text and the
    // rate. All others show an unknown tax and no rate.
    if (owned) {
        getStatic(ownLabelId_)->setText("#MAP_STAT");
        getStatic(popularityId_)->setText(popularityKey(block->popularity));
        getStatic(taxId_)->setTextFormated("%i", campaign.getTaxRevenue(block->population, rate));
        setTaxRateText(rate);
    } else {
        getStatic(ownLabelId_)->setText("#MAP_OWN");
        getStatic(popularityId_)->setText("");
        if (block->status == Block::kStatusRebellion) {
            getStatic(taxId_)->setText("#MAP_STAT_REBEL");
            setTaxRateText(rate);
        } else {
            getStatic(taxId_)->setText("#MAP_TAX_UNKWN");
            getStatic(taxRateId_)->setText("");
        }
    }
    getOption(taxDecrId_)->setVisible(owned);
    getOption(taxIncrId_)->setVisible(owned);
}

// Puts the values one space's width right of the widest of the four labels, but never left of
// kValueX. A widest label of 80 pixels and a 4-pixel space give x = max(268, 194 + 84) = 278, so
// longer label texts push the values right instead of overlapping them.
void MapMenu::placeValueColumn() {
    cx_eng::MenuFont *font = getStatic(popLabelId_)->getFont();
    if (font == nullptr) {
        return;
    }
    int widest = 0;
    for (const char *key : {"MAP_POP", "MAP_TAX", "MAP_OWN", "MAP_STAT"}) {
        widest = std::max(widest, font->textWidth(getMessage(key), true));
    }
    const int x = std::max(kValueX, kLabelX + widest + font->textWidth(" ", true));
    for (int id : {popId_, taxId_, popularityId_}) {
        cx_eng::MenuText *value = getStatic(id);
        value->setLocation(x, value->getY());
    }
}

void MapMenu::setTaxRateText(int rate) {
    getStatic(taxRateId_)->setTextFormated("@   %d%%", rate);
}

void MapMenu::updateClock() {
    std::string time;
    session().getTimeManager().getTimeAsStr(time);
    getStatic(clockId_)->setText(time.c_str(), false);
}

// The dash and blink timers run on every tick. The panel and clock are refreshed only when
// updateTime returns true.
bool MapMenu::handleTick(unsigned int elapsedMs) {
    if (dashTimer_.advance(elapsedMs)) {
        dashPhase_ = (dashPhase_ + 1) % kDashPhases;
    }
    if (blinkTimer_.advance(elapsedMs)) {
        blink_ = !blink_;
    }
    if (GameController::singleton()->updateTime(elapsedMs)) {
        handleBlockSelected();
        updateClock();
    }
    return true;
}

void MapMenu::handleRender() {
    GameSession &campaign = session();
    const int selected = campaign.getSelectedBlockId();
    if (countriesTexture_) {
        // Each colour group sets the modulation once and then draws all its countries, taking the
        // texture corner from texturePositions_ and the sprite position from g_BlocksDisplay.
        for (const auto &[key, countries] : countriesPerColour_) {
            const auto [r, g, b, a] = key;
            countriesTexture_->setColorModulation(CXColor{r, g, b, a});
            for (int i : countries) {
                // Available countries blink unless selected.
                if (i == selected || campaign.getBlock(i)->status != Block::kStatusAvailable ||
                    blink_) {
                    countriesTexture_->renderStretch(texturePositions_[static_cast<size_t>(i)],
                                                     g_BlocksDisplay[static_cast<size_t>(i)].sprite,
                                                     kCountrySpriteWidth, kCountrySpriteHeight,
                                                     kCountryScale);
                }
            }
        }
    }
    drawSelector();
}

// An id at or above kNumCountries draws nothing. Otherwise it draws the logo, a frame 2 pixels
// outside it, a two-pixel-thick solid line, and then the dashes over that line.
void MapMenu::drawSelector() {
    GameSession &campaign = session();
    const int selected = campaign.getSelectedBlockId();
    if (selected >= kNumCountries) {
        return;
    }
    const BlockDisplay &display = g_BlocksDisplay[static_cast<size_t>(selected)];
    manager_->logos().draw(display.logo, campaign.getLogo(), campaign.getLogoColour(), false);

    CXColor colour;
    manager_->getColorFromMenuPalette(kSelectorColour, colour);
    cx_eng::System &system = *cx_eng::System::singleton();
    system.drawRect({display.logo.x - kLogoFrameMargin, display.logo.y - kLogoFrameMargin},
                    kLogoFrameSide, kLogoFrameSide, colour);
    system.drawLine(display.lineStart, display.lineEnd, colour);
    system.drawLine(above(display.lineStart), above(display.lineEnd), colour);
    drawDottedline(display.lineStart, display.lineEnd);
}

// A zero-length line is skipped; forEachLineStep would visit no point anyway.
void MapMenu::drawDottedline(Point2D a, Point2D b) {
    if (a == b) {
        return;
    }
    CXColor colour;
    manager_->getColorFromMenuPalette(kDashColour, colour);
    cx_eng::System &system = *cx_eng::System::singleton();

    // Starting behind the first point by the phase moves the dashes along.
    int counter = -dashPhase_;
    bool open = false;
    Point2D dashStart;
    forEachLineStep(a, b, [&](Point2D p) {
        if (counter >= 0 && counter < kSegmentSize && !open) {
            open = true;
            dashStart = p;
        }
        if (counter >= kSegmentSize - 1 && open) {
            system.drawLine(dashStart, p, colour);
            system.drawLine(above(dashStart), above(p), colour);
            open = false;
        }
        counter = counter >= kSegmentSize + kIntervalSize - 1 ? 0 : counter + 1;
    });
}

// Returns -1 when the sprite data did not load. A point must lie strictly inside a sprite's scaled
// rectangle; it is then scaled down to a sprite pixel, and a zero byte there lets the search go on
// to later countries. Lower indices win where hits overlap. With scale 2, a point 9 right and 5
// below the origin reads column 4, row 2.
int MapMenu::countryAt(Point2D p) const {
    if (countriesData_.size() < kCountriesFileSize) {
        return -1;
    }
    for (int j = 0; j < kNumCountries; ++j) {
        const Point2D origin = g_BlocksDisplay[static_cast<size_t>(j)].sprite;
        if (origin.x < p.x && p.x < origin.x + kCountrySpriteWidth * kCountryScale &&
            origin.y < p.y && p.y < origin.y + kCountrySpriteHeight * kCountryScale) {
            const int column = (p.x - origin.x) / kCountryScale;
            const int row = (p.y - origin.y) / kCountryScale;
            const size_t at = static_cast<size_t>(j) * kCountrySpriteSize +
                              static_cast<size_t>(row) * kCountrySpriteWidth +
                              static_cast<size_t>(column);
            if (countriesData_[at] != 0) {
                return j;
            }
        }
    }
    return -1;
}

// A click on the selected country is consumed without change. A click on no country returns false.
bool MapMenu::handleMouseDown(Point2D p, int) {
    const int country = countryAt(p);
    if (country < 0) {
        return false;
    }
    if (country != session().getSelectedBlockId()) {
        selectCountry(country);
        handleBlockSelected();
    }
    return true;
}

// Choosing a campaign country ends any custom mission first.
void MapMenu::selectCountry(int index) {
    GameSession &campaign = session();
    campaign.endCustomMission();
    campaign.setSelectedBlockId(static_cast<uint8_t>(index));
}

// Walks from the selected country by step, wrapping both ways: the double modulo keeps negatives
// in range, so selected 0 with step -1 gives ((-1 % n) + n) % n = n - 1. Returns the first
// unlocked country, never the selected one itself, or -1 when all others are locked.
int MapMenu::nextOpenCountry(int step) const {
    GameSession &campaign = session();
    const int selected = campaign.getSelectedBlockId();
    for (int k = 1; k < kNumCountries; ++k) {
        const int index = ((selected + step * k) % kNumCountries + kNumCountries) % kNumCountries;
        if (campaign.getBlock(index)->status != Block::kStatusLocked) {
            return index;
        }
    }
    return -1;
}

// Only the tax options act here. The panel is refreshed only when addToTaxRate returns true.
void MapMenu::handleAction(const ActionDesc &action) {
    if (action.id != taxIncrId_ && action.id != taxDecrId_) {
        return;
    }
    const bool ctrl = cx_eng::System::singleton()->isKeyModStatePressed(cx_eng::KMD_CTRL);
    int delta = ctrl ? kTaxCtrlStep : kTaxStep;
    if (action.id == taxDecrId_) {
        delta = -delta;
    }
    if (session().addToTaxRate(delta)) {
        handleBlockSelected();
    }
}

// Left and Right select the previous or next unlocked country. Page Up and Page Down change the
// tax only for an owned selected country. The panel is refreshed after every key, even unhandled
// ones, and the result reports whether the key was used.
bool MapMenu::handleUnMappedKey(cx_eng::CX_Key key) {
    bool consumed = false;
    switch (key.keyCode) {
    case cx_eng::KEY_RIGHT:
    case cx_eng::KEY_LEFT: {
        const int next = nextOpenCountry(key.keyCode == cx_eng::KEY_RIGHT ? 1 : -1);
        if (next >= 0) {
            selectCountry(next);
            consumed = true;
        }
        break;
    }
    case cx_eng::KEY_PAGEUP:
    case cx_eng::KEY_PAGEDOWN: {
        Block *block = session().getSelectedBlock();
        if (block != nullptr && block->status == Block::kStatusOwned) {
            consumed = session().addToTaxRate(key.keyCode == cx_eng::KEY_PAGEUP ? kTaxPageStep
                                                                                : -kTaxPageStep);
        }
        break;
    }
    default:
        break;
    }
    handleBlockSelected();
    return consumed;
}
