#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/cx_color.h"
#include "engine/cx_texture.h"
#include "engine/point2d.h"
#include "game/minimap_renderer.h"
#include "kernel/world/object_timer.h"
#include "kernel/world/tile_point.h"
#include "utils/listener_handle.h"

namespace cx_knl {
class MapObject;
class MiniMap;
class Mission;
struct EvacuateObjectiveStartedEvent;
struct MissionEndedEvent;
struct ObjectiveEndedEvent;
struct TargetObjectiveStartedEvent;
} // namespace cx_knl

// The gameplay screen's 128 x 128 minimap: a window of the mission map's
// colours that follows one object (the leader), blinking marks for peds,
// ground weapons and vehicles, the planes of air strikes, and a ring signal
// toward the current objective's target or evacuation point.
class GamePlayMinimapRenderer : public MinimapRenderer {
  public:
    static constexpr int kEvacuationRadius = 15;
    static constexpr int kMinimapTextureSize = 512;
    static constexpr int kCircleTextureWidth = 32;
    static constexpr int kCircleTextureHeight = 16;
    static constexpr int kCircleSpriteSize = 7;
    static constexpr uint32_t kWeaponBlinkMs = 300;
    static constexpr uint32_t kPedBlinkMs = 260;
    // The ring grows by this many quarter tiles per ms.
    static constexpr float kRingSpeed = 0.064f;
    // Quarter tiles the ring runs past its target before it stops.
    static constexpr float kRingOvershoot = 20.0f;
    static constexpr float kPingDelayMs = 500.0f;
    static constexpr int kPingSound = 11;
    static constexpr uint8_t kSignalColour = 12;
    static constexpr uint8_t kEvacuationColour = 6;

    enum SignalKind { kSignalNone = 0, kSignalTarget = 1, kSignalEvacuation = 2 };
    enum MarkSprite { kSpriteOurs = 0, kSpriteEnemyAgent = 1, kSpritePolice = 2, kSpriteGuard = 3 };

    // Subscribes to the objective and mission events for its whole life.
    explicit GamePlayMinimapRenderer(const cx_eng::Point2D &screenPos);
    ~GamePlayMinimapRenderer() override;

    void init(cx_knl::Mission *mission, bool scanner, const cx_eng::CXPalette &palette);
    void setScannerEnabled(bool enabled);

    void handleTick(unsigned elapsedMs) override;
    void render(const cx_eng::CXPalette &palette) override;

    // The object the window follows; null follows nothing and keeps the window.
    void setFollowedObject(cx_knl::MapObject *object) { followed_ = object; }
    cx_knl::MapObject *followedObject() const { return followed_; }

    // `point` is relative to the minimap's top-left corner.
    cx_knl::TilePoint minimapToMapPoint(const cx_eng::Point2D &point) const;
    cx_eng::Point2D mapToScreenPosition(const cx_knl::TilePoint &tile) const;

    void onObjectiveEndedEvent(cx_knl::ObjectiveEndedEvent *event);
    void onMissionEndedEvent(cx_knl::MissionEndedEvent *event);
    void onEvacuateObjectiveStartedEvent(cx_knl::EvacuateObjectiveStartedEvent *event);
    void onTargetObjectiveStartedEvent(cx_knl::TargetObjectiveStartedEvent *event);

    // The window-following step of handleTick.
    void updateWorldPosition();
    // Clears the signal without touching the minimap's target.
    void handleClearSignal();
    void drawPedCircle(const cx_eng::Point2D &point, int sprite);
    void drawPixel(const cx_eng::Point2D &point, cx_eng::CXColor colour);

    // The pictures the two textures are made of.
    static std::vector<uint8_t> buildMinimapImage(const cx_knl::MiniMap &minimap);
    static std::array<uint8_t, kCircleTextureWidth * kCircleTextureHeight> buildCircleImage();

    // State, for the screen's drawing and for tests.
    cx_knl::Mission *mission() const { return mission_; }
    int offX() const { return offX_; }
    int offY() const { return offY_; }
    const cx_eng::Point2D &crossPoint() const { return cross_; }
    const cx_knl::TilePoint &signalPoint() const { return signalPoint_; }
    int signalKind() const { return signalKind_; }
    uint16_t signalRadius() const { return signalRadius_; }
    float ringDistance() const { return ringDistance_; }
    bool isExpanding() const { return expanding_ != 0; }
    bool isReached() const { return reached_ != 0; }
    float pingTimer() const { return pingTimer_; }
    uint8_t signalColour() const { return signalColour_; }
    int blinkPhase() const { return pedBlink_; }
    bool weaponBlink() const { return weaponBlink_ != 0; }

  protected:
    void updateRenderingInfos() override;

  private:
    // The named mission's minimap while that mission is the current one.
    cx_knl::MiniMap *liveMiniMap() const;
    void initMinimapTexture(const cx_eng::CXPalette &palette);
    void initCircleTexture(const cx_eng::CXPalette &palette);
    // Units of one minimap pixel inside a tile: 256 / pix.
    int unitsPerPixel() const { return pixpertile_ == 0 ? 256 : 256 / pixpertile_; }
    bool inWindow(const cx_knl::MapObject &object) const;
    // The evacuation point fits well inside the window: a steady circle.
    bool applySteadyEvacuationCircle();
    void updateSignal(unsigned elapsedMs);
    void clearSignalState();
    void drawPedestrians(const cx_eng::CXPalette &palette);
    void drawWeapons(const cx_eng::CXPalette &palette);
    void drawVehicles(const cx_eng::CXPalette &palette);
    void drawAirStrikes(const cx_eng::CXPalette &palette);
    void drawSignalCircle(const cx_eng::Point2D &centre, const cx_eng::CXPalette &palette);
    void drawClippedLine(cx_eng::Point2D from, cx_eng::Point2D to, cx_eng::CXColor colour);

    int offX_ = 0;
    int offY_ = 0;
    cx_knl::Mission *mission_ = nullptr;    // not owned
    cx_knl::MiniMap *minimap_ = nullptr;    // not owned
    cx_knl::MapObject *followed_ = nullptr; // not owned
    cx_eng::Point2D cross_{};
    cx_knl::TilePoint signalPoint_{};
    int signalKind_ = kSignalNone;
    uint16_t signalRadius_ = 0;
    float ringDistance_ = 0.0f;
    uint8_t expanding_ = 0;
    uint8_t reached_ = 0;
    float pingTimer_ = 0.0f;
    uint8_t signalColour_ = kSignalColour;
    cx_knl::ObjectTimer weaponBlinkTimer_{kWeaponBlinkMs};
    cx_knl::ObjectTimer pedBlinkTimer_{kPedBlinkMs};
    uint8_t weaponBlink_ = 0;
    int pedBlink_ = 0;
    std::unique_ptr<cx_eng::CXTexture> minimapTexture_;
    std::unique_ptr<cx_eng::CXTexture> circleTexture_;
    std::array<ListenerHandle, 4> handles_{};
};
