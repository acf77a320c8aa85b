#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <tuple>
#include <vector>

#include "engine/cx_color.h"
#include "engine/cx_texture.h"
#include "engine/menu.h"
#include "engine/point2d.h"
#include "kernel/world/object_timer.h"

class GameSession;

// Where one country of the world map is drawn: its sprite, the player's logo
// beside it and the line from the logo to the country.
struct BlockDisplay {
    cx_eng::Point2D sprite;
    cx_eng::Point2D logo;
    cx_eng::Point2D lineStart;
    cx_eng::Point2D lineEnd;
};

extern const std::array<BlockDisplay, 50> g_BlocksDisplay;

// The campaign's world map: the countries in their owners' colours, the
// selected country's figures and tax controls, and the campaign clock, which
// runs while the screen is shown.
class MapMenu : public cx_eng::Menu {
  public:
    static constexpr int kNumCountries = 50;
    static constexpr int kCountrySpriteWidth = 64;
    static constexpr int kCountrySpriteHeight = 44;
    static constexpr int kCountrySpriteSize = kCountrySpriteWidth * kCountrySpriteHeight;
    static constexpr int kCountryTextureSize = 512;
    static constexpr int kCountrySpritePerRow = 8;
    // The sprites are drawn twice their size.
    static constexpr int kCountryScale = 2;
    static constexpr int kSegmentSize = 5;
    static constexpr int kIntervalSize = 5;
    static constexpr uint32_t kDashPeriodMs = 200;
    static constexpr uint32_t kBlinkPeriodMs = 500;
    static constexpr int kDashPhases = 5;
    static constexpr int kSelectorColour = 16;
    static constexpr int kDashColour = 252;

    explicit MapMenu(cx_eng::MenuManager *manager);
    ~MapMenu() override;

    bool handleBeforeShow() override;
    bool handleTick(unsigned int elapsedMs) override;
    void handleAction(const ActionDesc &action) override;
    void handleRender() override;
    bool handleMouseDown(cx_eng::Point2D p, int button) override;
    bool handleUnMappedKey(cx_eng::CX_Key key) override;

    void handleBlockSelected();
    void updateClock();
    void drawSelector();
    void drawDottedline(cx_eng::Point2D a, cx_eng::Point2D b);
    void initCountriesTexture();
    void buildMapOfCountriesPerColor();
    // Copies the 50 sprites of the file into the texture's pixel buffer.
    void copyCountriesPixelsToBuffer(std::span<const uint8_t> file, uint8_t *pixels);

    // The country under a screen point, or -1.
    int countryAt(cx_eng::Point2D p) const;

    bool hasCountries() const { return !countriesData_.empty(); }
    const cx_eng::CXTexture *countriesTexture() const { return countriesTexture_.get(); }
    const std::array<cx_eng::Point2D, kNumCountries> &texturePositions() const {
        return texturePositions_;
    }
    // The colour groups of the last show, in drawing order.
    std::vector<std::pair<cx_eng::CXColor, std::vector<int>>> colourGroups() const;
    int dashPhase() const { return dashPhase_; }
    bool blinkOn() const { return blink_; }

    int briefOptionId() const { return briefId_; }
    int taxDecreaseId() const { return taxDecrId_; }
    int taxIncreaseId() const { return taxIncrId_; }
    int nameStaticId() const { return nameId_; }
    int populationStaticId() const { return popId_; }
    int taxStaticId() const { return taxId_; }
    int ownerLabelStaticId() const { return ownLabelId_; }
    int popularityStaticId() const { return popularityId_; }
    int clockStaticId() const { return clockId_; }
    int taxRateStaticId() const { return taxRateId_; }

  private:
    // Red, green, blue, alpha: the map's order is by red, then green, then blue.
    using ColourKey = std::tuple<uint8_t, uint8_t, uint8_t, uint8_t>;

    GameSession &session() const;
    // Makes the country the selected one, leaving a single mission.
    void selectCountry(int index);
    // The next country after the selected one that is not locked, `step`
    // being 1 or -1; -1 when there is none.
    int nextOpenCountry(int step) const;
    void setTaxRateText(int rate);
    // Puts the country's values after the widest of their labels, at x 268
    // unless a label of the language is wider than the room left for it.
    void placeValueColumn();

    // The file's bytes, kept for the hit test; empty when there is no usable file.
    std::vector<uint8_t> countriesData_;
    std::array<cx_eng::Point2D, kNumCountries> texturePositions_{};
    std::map<ColourKey, std::vector<int>> countriesPerColour_;
    std::unique_ptr<cx_eng::CXTexture> countriesTexture_;
    cx_knl::ObjectTimer dashTimer_{kDashPeriodMs};
    cx_knl::ObjectTimer blinkTimer_{kBlinkPeriodMs};
    int dashPhase_ = 0;
    bool blink_ = true;

    int briefId_ = 0;
    int mainId_ = 0;
    int nameId_ = 0;
    int popLabelId_ = 0;
    int popId_ = 0;
    int taxLabelId_ = 0;
    int taxId_ = 0;
    int ownLabelId_ = 0;
    int popularityId_ = 0;
    int clockId_ = 0;
    int taxRateId_ = 0;
    int taxDecrId_ = 0;
    int taxIncrId_ = 0;
};
