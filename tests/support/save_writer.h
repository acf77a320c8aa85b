#pragma once

// Writer of whole saved games: the version bytes, the title and the
// sections of support/campaign_sections.h behind them, in any of the
// versions the game reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/campaign_sections.h"

namespace cx_test {

// Versions 1.0 (little-endian, 25-byte title, 17-byte names), 1.1 and 1.2
// (colour values, and up to 1.1 colour-index owners) and 1.3, the one
// written today. Any other number is framed big-endian like 1.3.
SaveLayout saveLayout(int major, int minor);

// --- Campaign state ---------------------------------------------------------

// One country as stored.
struct CountryRecord {
    int32_t population = 48000000;
    int32_t taxRate = 30;
    int32_t popularity = 5;
    int32_t daysBeforeChange = 0;
    int32_t dayCounter = 0;
    int32_t status = 0;
    uint8_t owner = 0;
    uint8_t infosBought = 0;
    uint8_t enhancementsBought = 0;
};

// The campaign state: names, logo, colour (a colour value before 1.3, an
// index from then on), money, clock and the 50 countries.
struct CampaignStateRecord {
    static constexpr size_t kCountries = 50;

    std::string companyName{};
    std::string userName{};
    int32_t logo = 0;
    int32_t colour = 0;
    int32_t money = 30000;
    uint32_t year = 85;
    uint32_t day = 1;
    uint32_t hour = 0;
    std::array<CountryRecord, kCountries> countries{};
};

// Names take 17 bytes in version 1.0's layout, else 16.
void writeCampaignStateSection(SectionWriter &out, const CampaignStateRecord &state);
std::vector<uint8_t> campaignStateSectionBytes(const CampaignStateRecord &state, SaveLayout layout);

// --- Whole saved game ---------------------------------------------------------

struct SaveRecord {
    SaveLayout layout = SaveLayout::current();
    std::string title{};
    CampaignStateRecord campaign{};
    WeaponSectionRecord weapons{};
    ModSectionRecord mods{};
    RosterRecord roster{};
    ResearchSectionRecord research{};
};

// A late campaign in the current version: 18 agents, each with six mods and
// eight weapons, every project of researchTableText() with
// `pointsPerProject` progress points, the first weapon project running.
// It loads over a weapon table of every type.
SaveRecord fullCampaignRecord(size_t pointsPerProject);

// The file's bytes and where each of its parts ends, for tests that cut a
// save at a boundary.
class SaveWriter {
  public:
    enum Part { kVersion, kTitle, kCampaign, kWeapons, kMods, kAgents, kResearch, kNumParts };

    explicit SaveWriter(const SaveRecord &record);

    const std::vector<uint8_t> &bytes() const { return bytes_; }
    // The offset just past the part.
    size_t end(Part part) const { return ends_[part]; }
    const std::array<size_t, kNumParts> &ends() const { return ends_; }

    // The bytes as slot `slot` of the configured save folder ("NN.cxg").
    std::filesystem::path writeSlot(int slot) const;
    static std::filesystem::path writeSlot(int slot, const std::vector<uint8_t> &bytes);

  private:
    std::vector<uint8_t> bytes_;
    std::array<size_t, kNumParts> ends_{};
};

} // namespace cx_test
