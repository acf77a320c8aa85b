#pragma once

#include <array>

#include "engine/menu.h"
#include "utils/listener_handle.h"

namespace cx_knl {
class Mission;
struct ResearchEndEvent;
} // namespace cx_knl

// The screen after every mission: it closes the mission for the campaign
// (weapon finds, time, survivors, the country) and shows its statistics.
// The mission is deleted when the screen is left.
class DebriefMenu : public cx_eng::Menu {
  public:
    static constexpr int kMenuId = 3;
    static constexpr int kValueX = 310;
    static constexpr int kUnderlineColour = 252;

    // The rows of statistics, top to bottom.
    enum Row {
        kRowStatus,
        kRowAgents,
        kRowNewAgents,
        kRowTime,
        kRowAgentsKilled,
        kRowCriminalsKilled,
        kRowCiviliansKilled,
        kRowPoliceKilled,
        kRowGuardsKilled,
        kRowPersuaded,
        kRowHitRatio,
        kNumRows
    };

    explicit DebriefMenu(cx_eng::MenuManager *manager);
    ~DebriefMenu() override;

    bool handleBeforeShow() override;
    void handleLeave() override;
    void handleRender() override;

    void onResearchEndEvent(cx_knl::ResearchEndEvent *event);
    void updateStatsFields(const cx_knl::Mission *mission);
    void checkNewWeaponFound();

    // For tests: the value of a row, and the three message lines.
    cx_eng::MenuText *value(Row row) { return getStatic(valueIds_[row]); }
    cx_eng::MenuText *researchLine() { return getStatic(researchId_); }
    cx_eng::MenuText *findLine(int n) { return getStatic(n == 0 ? find1Id_ : find2Id_); }

  private:
    int subtitleWidth_ = 0;
    std::array<int, kNumRows> valueIds_{};
    int researchId_ = 0;
    int find1Id_ = 0;
    int find2Id_ = 0;
    ListenerHandle researchHandle_;
    bool listening_ = false;
};
