#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "kernel/missions/level_data.h"

namespace cx_knl {

class Map;
class MiniMap;

// What the briefing screen shows before a mission: the briefing, the
// informations the player can buy one after the other, their costs and those
// of the minimap enhancements, and a minimap marked where agents stand.
class MissionBriefing {
  public:
    static constexpr int kMaxInfos = 10;
    static constexpr int kMaxEnht = 10;
    // The briefing and one text per information.
    static constexpr int kTextCount = kMaxInfos + 1;
    // A cost too large to read is held at this; a briefing never pays.
    static constexpr int32_t kMaxCost = INT32_MAX;
    static constexpr int kOverlaySide = 128;

    MissionBriefing();
    ~MissionBriefing();
    MissionBriefing(const MissionBriefing &) = delete;
    MissionBriefing &operator=(const MissionBriefing &) = delete;

    // Parses a briefing buffer. Its last byte (size - 1) is overwritten with
    // a zero and ends the text, so it is not part of it. False for a
    // malformed buffer, keeping what was parsed so far.
    bool loadBriefing(unsigned char *data, int size);

    void init_minimap(Map *map, LevelData::LevelDataAll &level);
    // The overlay kind of column (x, y); none outside the overlay.
    int getMinimapOverlay(int x, int y) const;
    MiniMap *minimap() const { return minimap_.get(); }

    // Text 0 is the briefing, text i the i-th information; empty outside.
    const std::string &text(int i) const;
    int infoCount() const { return infoCount_; }
    int enhancementCount() const { return enhtCount_; }
    // 0 outside the read costs.
    int32_t infoCost(int i) const;
    int32_t enhancementCost(int i) const;

  private:
    std::array<std::string, kTextCount> texts_;
    int32_t infoCount_ = 0;
    std::array<int32_t, kMaxInfos> infoCosts_{};
    int32_t enhtCount_ = 0;
    std::array<int32_t, kMaxEnht> enhtCosts_{};
    std::unique_ptr<MiniMap> minimap_;
    std::array<uint8_t, kOverlaySide * kOverlaySide> overlay_{};
};

} // namespace cx_knl
