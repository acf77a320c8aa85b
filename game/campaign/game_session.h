#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "kernel/missions/game_time.h"
#include "kernel/missions/research_manager.h"
#include "utils/singleton.h"

namespace cx_utl {
class PortableFile;
struct FormatVersion;
} // namespace cx_utl

namespace cx_knl {
class ModManager;
class WeaponManager;
} // namespace cx_knl

// How a country the player owns feels about its rulers.
enum Status_Pop : int32_t {
    STAT_REBEL = 0,
    STAT_DISCONTENT = 1,
    STAT_UNHAPPY = 2,
    STAT_CONTENT = 3,
    STAT_HAPPY = 4,
    STAT_VERY_HAPPY = 5
};

// One country of the world map.
struct Block {
    // Who holds the country.
    static constexpr int32_t kStatusLocked = 0;
    static constexpr int32_t kStatusAvailable = 1;
    static constexpr int32_t kStatusOwned = 2;
    static constexpr int32_t kStatusRebellion = 3;

    const char *nameKey;
    int32_t basePopulation;
    int32_t population;
    int32_t missionId;
    int32_t taxRate;
    int32_t taxChange;
    Status_Pop popularity;
    int32_t daysBeforeChange;
    int32_t dayCounter;
    int32_t status;
    // Table indexes joined by ":", or null.
    const char *unlockList;
    uint8_t owner;
    uint8_t infosBought;
    uint8_t enhancementsBought;
    uint8_t paletteId;
};

// The campaign state: the company, its money and clock, its research and the
// countries of the world map. The agents, weapons and mods live in their
// managers.
class GameSession : public Singleton<GameSession> {
  public:
    static constexpr int NB_MISSION = 50;
    static constexpr size_t kNameMaxSize = 16;
    static constexpr int kNumRivals = 7;
    static constexpr int kStartMoney = 30000;
    static constexpr int32_t kStartTaxRate = 30;
    // Bytes of the saved section.
    static constexpr size_t kSavedNameSize = 16;
    static constexpr size_t kSavedNameSizeV10 = 17;
    static constexpr size_t kSavedBlockSize = 27;
    static constexpr size_t kSectionSize =
        2 * kSavedNameSize + 6 * 4 + NB_MISSION * kSavedBlockSize;

    GameSession(cx_knl::WeaponManager *weapons, cx_knl::ModManager *mods);
    ~GameSession() override;

    GameSession(const GameSession &) = delete;
    GameSession &operator=(const GameSession &) = delete;

    // A new campaign; the result of the research reset.
    bool reset();

    Block *getBlock(int index);
    Block *getSelectedBlock();
    uint8_t getSelectedBlockId() const { return selectedBlock_; }
    void setSelectedBlockId(uint8_t index) { selectedBlock_ = index; }

    bool isCustomMission() const { return customMission_; }
    void setCustomMission(int missionId, int paletteId);
    void endCustomMission() { customMission_ = false; }
    Block &customBlock() { return customBlock_; }

    // The colour value of whoever holds the country.
    uint8_t get_owner_color(Block &block);

    int getLogo() const { return logo_; }
    void setLogo(int logo) { logo_ = logo; }
    int getLogoColour() const { return logoColour_; }
    // Swaps colours with the rival that had this one.
    void setLogoColour(int colour);

    int getMoney() const { return money_; }
    void setMoney(int money) { money_ = money; }

    const std::string &getCompanyName() const { return companyName_; }
    void setCompanyName(const std::string &name) { companyName_ = name; }
    const std::string &getUserName() const { return userName_; }
    void setUserName(const std::string &name) { userName_ = name; }

    cx_knl::GameTime &getTimeManager() { return time_; }
    cx_knl::ResearchManager &researchManager() { return research_; }

    uint8_t getRandomEnemyKallorineId();
    // Draws an index 0..n-1 from the rivals' random engine; n must be above 0.
    int randomIndex(int n);

    void mark_selected_block_completed();

    bool isAllMissionsEnabled() const { return allMissionsEnabled_; }
    void cheatEnableAllMission();
    bool isReplayEnabled() const { return replayEnabled_; }
    void setReplayEnabled(bool enabled) { replayEnabled_ = enabled; }

    // The daily country simulation.
    int getTaxRevenue(int population, int rate);
    bool addToTaxRate(int delta);
    int getDaysBeforeChange(Status_Pop popularity, int rate);
    int getNewPopulation(int basePopulation, int population);
    uint32_t updateCountries();

    // The campaign state's section of a saved game. Loading expects a campaign
    // just reset; it returns false when the file ends inside the section,
    // the fields read before that keeping their values.
    bool saveToFile(cx_utl::PortableFile &file) const;
    bool loadFromFile(cx_utl::PortableFile &file, const cx_utl::FormatVersion &version);

  private:
    // Owners of a new campaign, drawn against each rival's quota.
    void drawOwners();
    void applyColourIndex(int colour);

    int logo_ = 0;
    int logoColour_ = 0;
    int money_ = 0;
    std::string companyName_;
    std::string userName_;
    cx_knl::GameTime time_;
    bool customMission_ = false;
    Block customBlock_{};
    uint8_t selectedBlock_ = 0;
    bool allMissionsEnabled_ = false;
    bool replayEnabled_ = false;
    cx_knl::ResearchManager research_;
    std::mt19937 randomEngine_;
    std::uniform_int_distribution<int> rivalDistribution_{0, kNumRivals - 1};
};

extern std::array<Block, GameSession::NB_MISSION> g_Blocks;
// The rivals' colour indexes; with the player's they stay pairwise distinct.
extern std::array<int, GameSession::kNumRivals> g_kallorine_color_id;
