#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/cx_color.h"
#include "engine/menu.h"
#include "engine/point2d.h"
#include "game/agent_selector.h"
#include "game/gameplay_minimap.h"
#include "game/map_renderer.h"
#include "game/squad_selection.h"
#include "kernel/peds/ipa_stim.h"
#include "kernel/world/object_timer.h"
#include "kernel/world/tile_point.h"
#include "utils/listener_handle.h"

namespace cx_knl {
class MapObject;
class Mission;
class PedInstance;
struct AgentDiedEvent;
struct MissionEndedEvent;
struct PoliceWarningEmittedEvent;
struct ShootingWeaponSelectedEvent;
} // namespace cx_knl

// The in-mission screen: the map view right of the control panel (agent
// boxes, select-all button, mission hint, weapon selectors, minimap). It
// drives the running mission from the main loop's ticks, turns mouse and keys
// into squad orders and leaves for the won, lost or aborted film.
class GameplayMenu : public cx_eng::Menu {
  public:
    static constexpr int kMenuId = 4;
    static constexpr int kParentMenuId = 3;
    // Two presses of an agent's number key closer than this centre the view.
    static constexpr uint32_t kDoublePressMs = 400;
    static constexpr cx_eng::Point2D kMiniMapScreenPos{0, 271};
    static constexpr int kPanelMaxX = 128;
    static constexpr uint32_t kMissionStepMs = 34;
    static constexpr uint32_t kWarningCooldownMs = 20000;
    static constexpr int kAirStrikeCost = 50000;
    static constexpr uint32_t kAirRaidCountdownMs = 9880;
    static constexpr uint32_t kNeedMoneyMs = 3000;
    static constexpr uint8_t kNoDrag = 255;
    // Squared world distance under which an engaged enemy agent brings the
    // combat music (5120 world units).
    static constexpr int64_t kDangerDistanceSq = 0x1900000;

    explicit GameplayMenu(cx_eng::MenuManager *manager);
    ~GameplayMenu() override;

    bool handleBeforeShow() override;
    void handleLeave() override;
    bool handleTick(unsigned int ms) override;
    void handleRender() override;
    bool handleMouseDown(cx_eng::Point2D point, int button) override;
    void handleMouseUp(cx_eng::Point2D point, int button) override;
    void handleMouseMotion(cx_eng::Point2D point, unsigned int buttons) override;
    bool handleUnMappedKey(cx_eng::CX_Key key) override;

    void onAgentDiedEvent(cx_knl::AgentDiedEvent *event);
    void onShootingWeaponSelectedEvent(cx_knl::ShootingWeaponSelectedEvent *event);
    void onPoliceWarningEmittedEvent(cx_knl::PoliceWarningEmittedEvent *event);
    void onMissionEndedEvent(cx_knl::MissionEndedEvent *event);

    void selectAgent(size_t slot, bool multiple);
    void selectAllAgents();
    void updateSelectionForDeadAgent(cx_knl::PedInstance *ped);
    void updateMarkersPosition();
    void handleMapPanning(const cx_eng::Point2D &mouse);
    void updateCursorFromTarget(const cx_eng::Point2D &mouse);
    void updateIPALevelMeters(unsigned int ms);
    void handleClickOnMap(cx_eng::Point2D point, int button);
    // Left moves the squad there, right centres the map view there.
    void handleClickOnMinimap(cx_eng::Point2D point, int button);
    void handleClickOnWeaponSelector(cx_eng::Point2D point, int button);
    void handleWeaponSelection(uint8_t index, bool multiple);

    void initRenderers();
    void centerMinimapOnLeader();
    void highlightLeaderMarker();
    void updateSelectAll();
    void setIPAForAgent(size_t slot, cx_knl::IPAStim::IPAType type, uint8_t amount);
    void stopShootingEvent();
    // The point a right click aims at; false when none was found.
    bool getAimedAt(cx_knl::TilePoint &aim);
    static int isMousePositionScrollonX(cx_eng::Point2D point);
    static int isMousePositionScrollonY(cx_eng::Point2D point);

    // Drawing of the panel and the overlays.
    void drawSelectAllButton();
    void drawMissionHint();
    void drawWeaponSelectors();
    void drawPausePanel();
    void updateMissionHint(unsigned int ms);
    void drawAirStrikeOverlay(int x, int y);
    void drawCloneShieldOverlay(int x, int y);

    // The song the danger test asks for: combat when an engaged enemy agent
    // is near an alive squad member.
    static int dangerSong(const cx_knl::Mission &mission);

    cx_knl::Mission *mission() const { return mission_; }
    SquadSelection &selection() { return selection_; }
    MapRenderer &mapRenderer() { return mapRenderer_; }
    GamePlayMinimapRenderer &minimap() { return minimap_; }
    cx_knl::PedInstance *leader() const { return selection_.leader(); }
    uint32_t screenTime() const { return screenTime_; }
    uint32_t lastStepTime() const { return lastStepTime_; }
    cx_knl::MapObject *hoveredObject() const { return hovered_; }
    bool isSelectAll() const { return selectAll_ != 0; }
    bool isShooting() const { return shooting_ != 0; }
    bool isWarningAllowed() const { return warningAllowed_ != 0; }
    uint8_t dragIPAType() const { return dragIpaType_; }
    const std::string &hintText() const { return hintText_; }
    uint8_t hintColour() const { return hintColour_; }
    bool hintBox() const { return hintBox_ != 0; }
    uint32_t needMoneyTimer() const { return needMoneyTimer_; }
    uint32_t airRaidCountdown() const { return airRaidCountdown_; }
    const cx_eng::CXPalette &palette() const { return palette_; }

  private:
    void subscribe();
    void unsubscribe();
    void stopSelectedShooting();
    bool ctrlHeld() const;
    cx_eng::CXColor menuColour(int index) const;
    // The aim tile of a right-click fire: the hovered object's centre, or the
    // clicked tile made shootable; false when neither gives one.
    bool fireAimTile(const cx_knl::TilePoint &clicked, cx_knl::TilePoint &aim) const;
    // A ped of ours: one of our agents, or also a persuaded ped.
    static bool isOurPed(const cx_knl::MapObject *object, bool orPersuaded);
    void setDraggedIPA(int x);
    void drawCoordinatesOverlay();
    void playSound(int id);

    cx_knl::TilePoint minimapToMapPoint(cx_eng::Point2D point) const;
    // Sets the level on the slot's agent, or on every selected agent when
    // the slot is selected; empty slots and dead agents are left alone.
    void setSlotsIPA(size_t slot, cx_knl::IPAStim::IPAType type, uint8_t amount);

    uint32_t screenTime_ = 0;
    uint32_t lastStepTime_ = 0;
    cx_eng::Point2D mousePos_{};

    std::string hintText_;
    uint8_t hintColour_ = 11;
    uint8_t hintBox_ = 0;
    cx_knl::ObjectTimer phaseTimer_{1200};
    cx_knl::ObjectTimer blinkTimer_{200};
    cx_knl::ObjectTimer endTimer_{500};
    bool phaseToggle_ = false;
    bool blinkToggle_ = false;
    bool endToggle_ = false;
    uint32_t needMoneyTimer_ = 0;
    uint32_t airRaidCountdown_ = 0;

    cx_knl::Mission *mission_ = nullptr; // not owned
    SquadSelection selection_;
    cx_knl::MapObject *hovered_ = nullptr; // not owned
    cx_eng::CXPalette palette_{};
    MapRenderer mapRenderer_;
    GamePlayMinimapRenderer minimap_{kMiniMapScreenPos};
    AgentSelectorRenderer agentPanel_;
    uint8_t selectAll_ = 0;
    uint8_t shooting_ = 0;
    uint8_t warningAllowed_ = 1;
    cx_knl::ObjectTimer warningTimer_{kWarningCooldownMs};
    uint32_t lastNumberKeyTime_ = 0;
    std::array<ListenerHandle, 4> handles_{};
    bool subscribed_ = false;
    uint8_t dragIpaType_ = kNoDrag;
    size_t dragSlot_ = 0;
};
