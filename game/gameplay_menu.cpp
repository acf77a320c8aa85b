/*
 * Runs the in-mission screen. handleBeforeShow starts the current mission, takes the tile palette,
 * binds the selection to the squad, prepares the renderers, subscribes to four kernel events and
 * starts calm music. handleLeave undoes this and clears the per-mission state. Each tick adds to
 * the mission clock, checks objectives, switches between calm and alert music, and steps the
 * mission only once kMissionStepMs has built up. Mouse and key input become squad orders through
 * selection_, aimed with hovered_ and mousePos_, which updateCursorFromTarget refreshes on every
 * tick and mouse move. Event handlers end the mission when the whole squad is dead, and they stop
 * firing once it ends.
 */
#include "game/gameplay_menu.h"

#include <algorithm>
#include <vector>

#include "engine/animation_manager.h"
#include "engine/animation_player.h"
#include "engine/logo_manager.h"
#include "engine/menu_manager.h"
#include "engine/music_manager.h"
#include "engine/sound_manager.h"
#include "engine/system.h"
#include "engine/tile_manager.h"
#include "game/campaign/game_controller.h"
#include "game/campaign/game_session.h"
#include "game/game_menu_factory.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/missions/mod.h"
#include "kernel/peds/ped_events.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/wait_actions.h"
#include "kernel/world/air_strike_shot.h"
#include "kernel/world/damage_to_inflict.h"
#include "kernel/world/map.h"
#include "kernel/world/sfx_object.h"
#include "kernel/world/squad.h"
#include "kernel/world/static.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "utils/event_manager.h"
#include "utils/log.h"

using cx_eng::Point2D;
using cx_knl::MapObject;
using cx_knl::Mission;
using cx_knl::PedInstance;
using cx_knl::TilePoint;

namespace {

// Index in the mission's sfxObjects of slot 0's number marker; slot s uses index 4 + s.
constexpr size_t kFirstNumberMarker = 4;
constexpr int kSoundSelect = 12;
constexpr int kSoundMissionWon = 14;
constexpr int kSoundMissionFailed = 15;
constexpr int kSoundPoliceWarning = 19;
// Panel bands by screen y: select-all bar 90 to 99; weapon grid 207 to 270, which is two rows of
// 32 px; minimap from 272 down.
constexpr int kSelectAllTop = 90;
constexpr int kSelectAllBottom = 99;
constexpr int kWeaponSelectorTop = 207;
constexpr int kWeaponSelectorBottom = 270;
constexpr int kMinimapTop = 272;

cx_eng::System *sys() {
    return cx_eng::System::singleton();
}

void playSong(cx_eng::MusicManager::MusicSong song, bool loop) {
    if (auto *music = cx_eng::MusicManager::singletonIfAny()) {
        music->playSong(song, loop);
    }
}

// World units: a tile spans 256 on x and y and 128 on z, so tile x 3 with offset 10 gives 778. The
// 64-bit result keeps dangerSong's squared distances from overflowing.
int64_t worldX(const MapObject &o) {
    return int64_t{o.tileX()} * 256 + o.offX();
}
int64_t worldY(const MapObject &o) {
    return int64_t{o.tileY()} * 256 + o.offY();
}
int64_t worldZ(const MapObject &o) {
    return int64_t{o.tileZ()} * 128 + o.offZ();
}

// Same tile-to-world scale as worldX, worldY and worldZ, but in int for WorldPoint.
cx_knl::WorldPoint worldOf(const TilePoint &t) {
    return cx_knl::WorldPoint(t.tx * 256 + t.ox, t.ty * 256 + t.oy, t.tz * 128 + t.oz);
}

// The ground point of the map nearest to `t`: a click past the map's edge
// (where the view shows what lies beyond it) lands on the edge's tiles.
TilePoint nearestOnMap(const TilePoint &t, const cx_knl::Map &map) {
    // Works in world units so the offsets are clamped too. std::max with 1 keeps the upper bound
    // at least kTileUnits - 1, so std::clamp still gets lo <= hi on a map whose maxX or maxY is 0.
    // z is bounded only from below.
    cx_knl::WorldPoint w = worldOf(t);
    w.x = std::clamp(w.x, 0, std::max(map.maxX(), 1) * cx_knl::WorldPoint::kTileUnits - 1);
    w.y = std::clamp(w.y, 0, std::max(map.maxY(), 1) * cx_knl::WorldPoint::kTileUnits - 1);
    w.z = std::max(w.z, 0);
    return TilePoint(w);
}

// The version index of the mod governing an IPA level, -1 without one.
int modVersion(const PedInstance &ped, cx_knl::Mod::EModType type) {
    const cx_knl::Mod *mod = ped.slot(type);
    return mod != nullptr ? static_cast<int>(mod->version()) : -1;
}

} // namespace

GameplayMenu::GameplayMenu(cx_eng::MenuManager *manager)
    : cx_eng::Menu(manager, kMenuId, kParentMenuId, false) {
    cursorKind_ = 2;
    // Opaque black until handleBeforeShow copies the tile palette.
    palette_.fill(cx_eng::CXColor{0, 0, 0, 255});
}

GameplayMenu::~GameplayMenu() {
    // Removes the four event callbacks before the menu goes away; unsubscribe does nothing if
    // handleLeave already removed them.
    unsubscribe();
}

// Showing and leaving

bool GameplayMenu::handleBeforeShow() {
    mission_ = cx_knl::MissionManager::currentMission();
    GameController *controller = GameController::singletonIfAny();
    if (mission_ != nullptr && controller != nullptr) {
        // The mission is started only when a controller exists to provide the weapons.
        mission_->start(controller->weapons());
        // A trace for whoever reads the log: the mission is now being played.
        if (Log::canLog(Log::k_FLG_GAME)) {
            Log::logHeader(Log::k_FLG_GAME, "GameplayMenu", "handleBeforeShow", "INFO ");
            Log::logMessage("Mission starts");
        }
    }
    // The selection must be bound before the marker, renderer and minimap calls below, all of
    // which read it; with no mission it gets a null squad.
    selection_.setSquad(mission_ != nullptr ? mission_->getSquad() : nullptr);
    selectAll_ = 0;

    if (controller != nullptr) {
        palette_ = controller->tiles().palette();
    }
    if (auto *animations = cx_eng::AnimationManager::singletonIfAny()) {
        auto *logos = cx_eng::LogoManager::singletonIfAny();
        if (logos != nullptr && controller != nullptr) {
            animations->setPlayerFactionColor(
                logos->getColorAtIndex(controller->gameSession().getLogoColour()));
        }
        animations->setPalette(palette_);
    }
    highlightLeaderMarker();
    updateMarkersPosition();
    initRenderers();
    shooting_ = 0;
    // Subscribes after the state above is set, so events arriving during the mission find the
    // selection and renderers ready.
    subscribe();
    playSong(cx_eng::MusicManager::kMusicGameCalm, true);
    manager_->resetMouseDown();
    return true;
}

// Resets everything tied to the left mission, so a later show starts from a clean state.
void GameplayMenu::handleLeave() {
    if (auto *music = cx_eng::MusicManager::singletonIfAny()) {
        music->stopCurrentSong();
    }
    unsubscribe();
    selection_.clear();
    screenTime_ = 0;
    lastStepTime_ = 0;
    hovered_ = nullptr;
    paused_ = false;
    mission_ = nullptr;
    dragIpaType_ = kNoDrag;
    // A strike, a refused purchase or a police warning belongs to the
    // mission that was left.
    airRaidCountdown_ = 0;
    needMoneyTimer_ = 0;
    // Re-arms the police warning sound and clears its pending cooldown.
    warningAllowed_ = 1;
    warningTimer_.reset();
}

// Calling unsubscribe first keeps a second show from registering the four callbacks twice. The
// handle order matches handles_ slots 0 to 3.
void GameplayMenu::subscribe() {
    unsubscribe();
    handles_[0] = EventManager::listen(this, &GameplayMenu::onAgentDiedEvent);
    handles_[1] = EventManager::listen(this, &GameplayMenu::onShootingWeaponSelectedEvent);
    handles_[2] = EventManager::listen(this, &GameplayMenu::onPoliceWarningEmittedEvent);
    handles_[3] = EventManager::listen(this, &GameplayMenu::onMissionEndedEvent);
    subscribed_ = true;
}

void GameplayMenu::unsubscribe() {
    // The flag lets the destructor and handleLeave both call this without removing handles twice.
    if (!subscribed_) {
        return;
    }
    for (const ListenerHandle &handle : handles_) {
        EventManager::remove_callback(handle);
    }
    subscribed_ = false;
}

void GameplayMenu::initRenderers() {
    mapRenderer_.init(mission_, &selection_);
    // The minimap shows scanner contents only when the squad has a scanner; handleTick re-reads
    // this every tick.
    const bool scanner = mission_ != nullptr && mission_->getSquad() != nullptr &&
                         mission_->getSquad()->hasScanner();
    minimap_.init(mission_, scanner, palette_);
    // Centring needs a selected leader, so an empty selection leaves the minimap window where it
    // is.
    if (selection_.size() > 0) {
        centerMinimapOnLeader();
    }
}

void GameplayMenu::centerMinimapOnLeader() {
    // With no live leader the window stays where it is.
    minimap_.setFollowedObject(selection_.leader());
}

TilePoint GameplayMenu::minimapToMapPoint(Point2D point) const {
    // Screen points are made relative to the minimap's top-left corner at kMiniMapScreenPos before
    // conversion.
    return minimap_.minimapToMapPoint(
        {point.x - kMiniMapScreenPos.x, point.y - kMiniMapScreenPos.y});
}

// Ticks

bool GameplayMenu::handleTick(unsigned int ms) {
    cx_eng::System *system = sys();
    Point2D mouse{};
    if (paused_) {
        if (system->getAllowPausePanning()) {
            system->getMousePos(mouse);
            handleMapPanning(mouse);
            updateCursorFromTarget(mouse);
        }
        return true;
    }
    screenTime_ += ms;
    if (mission_ != nullptr && mission_->status() == Mission::kRunning) {
        mission_->stats().missionTime += ms;
        mission_->checkObjectives();
        playSong(static_cast<cx_eng::MusicManager::MusicSong>(dangerSong(*mission_)), true);
    }
    if (warningAllowed_ == 0 && warningTimer_.advance(ms)) {
        warningAllowed_ = 1;
    }
    system->getMousePos(mouse);
    handleMapPanning(mouse);

    // The elapsed time since the last step builds up over ticks. Once it reaches kMissionStepMs,
    // the mission steps with both this tick's ms and the whole gathered span, and any time past
    // the step stays in that step instead of carrying to the next.
    const uint32_t gathered = screenTime_ - lastStepTime_;
    if (gathered >= kMissionStepMs) {
        lastStepTime_ = screenTime_;
        if (mission_ != nullptr) {
            mission_->handleTick(ms, gathered);
        }
        updateMarkersPosition();
    }
    // Read every tick, so the minimap follows the squad's current hasScanner state.
    minimap_.setScannerEnabled(mission_ != nullptr && mission_->getSquad() != nullptr &&
                               mission_->getSquad()->hasScanner());
    minimap_.handleTick(ms);
    updateIPALevelMeters(ms);
    updateCursorFromTarget(mouse);
    updateMissionHint(ms);
    return true;
}

// Gives alert music when any live, non-own enemy agent whose behaviour has hostile engagement is
// closer than kDangerDistanceSq (a squared distance) to any live squad member in 3D; otherwise
// calm. Comparing squares avoids a square root.
int GameplayMenu::dangerSong(const Mission &mission) {
    const cx_knl::Squad *squad = mission.getSquad();
    if (squad == nullptr) {
        return cx_eng::MusicManager::kMusicGameCalm;
    }
    for (const PedInstance *enemy : mission.peds()) {
        if (enemy == nullptr || !enemy->isAlive() || enemy->type() != PedInstance::kPedTypeAgent ||
            enemy->isOurAgent() != 0 || !enemy->behaviour().hasHostileEngaged()) {
            continue;
        }
        // Every slot is looked at: a squad with an empty slot can still have
        // a live member in slot 3.
        for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
            const PedInstance *agent = squad->member(slot);
            if (agent == nullptr || !agent->isAlive()) {
                continue;
            }
            const int64_t dx = worldX(*enemy) - worldX(*agent);
            const int64_t dy = worldY(*enemy) - worldY(*agent);
            const int64_t dz = worldZ(*enemy) - worldZ(*agent);
            if (dx * dx + dy * dy + dz * dz < kDangerDistanceSq) {
                return cx_eng::MusicManager::kMusicGameAlert;
            }
        }
    }
    return cx_eng::MusicManager::kMusicGameCalm;
}

void GameplayMenu::updateMarkersPosition() {
    if (mission_ == nullptr) {
        return;
    }
    // Markers are skipped when their effect is missing or off the map, which is the case after
    // updateSelectionForDeadAgent hides one.
    auto &effects = mission_->sfxObjects();
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        const size_t index = kFirstNumberMarker + slot;
        if (index >= effects.size() || !effects[index] || !effects[index]->isOnMap()) {
            continue;
        }
        const PedInstance *agent = selection_.member(slot);
        if (agent == nullptr || !agent->isAlive()) {
            continue;
        }
        // Set apart from the offsets' own carrying, so the marker floats two
        // levels above the agent.
        effects[index]->setPosition(TilePoint(agent->tileX(), agent->tileY(), agent->tileZ(),
                                              agent->offX() - 16, agent->offY(),
                                              agent->offZ() + 256));
    }
}

// Only the leader's number marker animates; every other marker is reset to its still state.
void GameplayMenu::highlightLeaderMarker() {
    if (mission_ == nullptr) {
        return;
    }
    auto &effects = mission_->sfxObjects();
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        const size_t index = kFirstNumberMarker + slot;
        if (index >= effects.size() || !effects[index] ||
            effects[index]->animationPlayer() == nullptr) {
            continue;
        }
        cx_eng::AnimationPlayer *player = effects[index]->animationPlayer();
        if (slot == selection_.leaderSlot()) {
            player->play(effects[index]->animIndex());
        } else {
            player->resetAnimation();
        }
    }
}

void GameplayMenu::updateIPALevelMeters(unsigned int ms) {
    if (mission_ == nullptr || mission_->getSquad() == nullptr) {
        return;
    }
    // Heart drives adrenaline, brain drives perception and eyes drive intelligence; each level
    // decays or moves according to its mod's version.
    for (PedInstance *agent : mission_->getSquad()->members()) {
        agent->adrenaline().processTicks(ms, modVersion(*agent, cx_knl::Mod::kModTypeHeart));
        agent->perception().processTicks(ms, modVersion(*agent, cx_knl::Mod::kModTypeBrain));
        agent->intelligence().processTicks(ms, modVersion(*agent, cx_knl::Mod::kModTypeEyes));
    }
}

// Panning and hovering

int GameplayMenu::isMousePositionScrollonX(Point2D p) {
    if ((p.x < 15 && p.y < 60) || (p.y < 15 && p.x < 60)) {
        return -1;
    }
    if ((p.y < 15 && p.x > 580) || (p.x > 625 && p.y < 60)) {
        return 1;
    }
    if ((p.x < 60 && p.y > 385) || (p.x < 15 && p.y > 340)) {
        return -1;
    }
    if ((p.y > 385 && p.x > 580) || (p.x > 625 && p.y > 340)) {
        return 1;
    }
    return p.x < 15 ? -1 : (p.x > 625 ? 1 : 0);
}

// Mirrors isMousePositionScrollonX with the same corner bands: top corners give -1 and bottom
// corners give 1.
int GameplayMenu::isMousePositionScrollonY(Point2D p) {
    if ((p.x < 15 && p.y < 60) || (p.y < 15 && p.x < 60)) {
        return -1;
    }
    if ((p.y < 15 && p.x > 580) || (p.x > 625 && p.y < 60)) {
        return -1;
    }
    if ((p.x < 60 && p.y > 385) || (p.x < 15 && p.y > 340)) {
        return 1;
    }
    if ((p.y > 385 && p.x > 580) || (p.x > 625 && p.y > 340)) {
        return 1;
    }
    return p.y < 15 ? -1 : (p.y > 385 ? 1 : 0);
}

// The mouse decides each axis first, and arrow keys fill in an axis the mouse leaves at 0.
// Pressing both keys of an axis cancels out. A diagonal pan halves the y step to 8 so the view
// does not race vertically.
void GameplayMenu::handleMapPanning(const Point2D &mouse) {
    cx_eng::System *system = sys();
    const auto keyAxis = [system](cx_eng::CX_KeyCode minus, cx_eng::CX_KeyCode plus) {
        const bool m = system->isKeyPressed(minus);
        const bool p = system->isKeyPressed(plus);
        return m && !p ? -1 : (p && !m ? 1 : 0);
    };
    int dx = isMousePositionScrollonX(mouse);
    int dy = isMousePositionScrollonY(mouse);
    if (dx == 0) {
        dx = keyAxis(cx_eng::KEY_LEFT, cx_eng::KEY_RIGHT);
    }
    if (dy == 0) {
        dy = keyAxis(cx_eng::KEY_UP, cx_eng::KEY_DOWN);
    }
    if (dx != 0) {
        mapRenderer_.scrollOnX(16 * dx);
    }
    if (dy != 0) {
        mapRenderer_.scrollOnY((dx != 0 ? 8 : 16) * dy);
    }
}

// With orPersuaded, peds persuaded to our side count as ours too; any non-ped object counts as not
// ours.
bool GameplayMenu::isOurPed(const MapObject *object, bool orPersuaded) {
    if (object == nullptr || object->nature() != MapObject::kNaturePed) {
        return false;
    }
    const auto *ped = static_cast<const PedInstance *>(object);
    return ped->isOurAgent() != 0 || (orPersuaded && ped->isPersuaded());
}

// Objects are tested in order (peds, vehicles, weapons on the ground, statics), and the first hit
// wins, so a ped standing before a vehicle is picked. Train heads and statics with a start health
// below 1 are never hoverable. Over the side panel, hovered_ stays null.
void GameplayMenu::updateCursorFromTarget(const Point2D &mouse) {
    mousePos_ = mouse;
    hovered_ = nullptr;
    cx_eng::System *system = sys();
    if (mouse.x < MapRenderer::kGameplayPanelWidth) {
        system->usePointerYellowCursor();
        return;
    }
    if (mission_ != nullptr) {
        for (PedInstance *ped : mission_->peds()) {
            if (ped->isAlive() && ped->isOnMap() &&
                mapRenderer_.isMouseHovering(
                    mouse, *ped, {10, 16 * (ped->tileZ() + 1) - (ped->offZ() * 48) / 384},
                    {21, 34})) {
                hovered_ = ped;
                break;
            }
        }
        for (size_t i = 0; hovered_ == nullptr && i < mission_->vehicles().size(); ++i) {
            cx_knl::Vehicle *v = mission_->vehicles()[i];
            if (v != nullptr && v->isAlive() &&
                v->getType() != cx_knl::Vehicle::kVehicleTypeTrainHead &&
                mapRenderer_.isMouseHovering(mouse, *v, {20, 16 * v->tileZ() + 10}, {40, 32})) {
                hovered_ = v;
            }
        }
        for (size_t i = 0; hovered_ == nullptr && i < mission_->weaponsOnGround().size(); ++i) {
            cx_knl::WeaponInstance *w = mission_->weaponsOnGround()[i];
            if (w != nullptr && w->isOnMap() &&
                mapRenderer_.isMouseHovering(
                    mouse, *w, {10, 16 * w->tileZ() + (w->offZ() * 48) / 384 - 4}, {20, 15})) {
                hovered_ = w;
            }
        }
        for (size_t i = 0; hovered_ == nullptr && i < mission_->statics().size(); ++i) {
            cx_knl::Static *s = mission_->statics()[i].get();
            if (s != nullptr && s->isOnMap() && s->startHealth() >= 1 &&
                mapRenderer_.isMouseHovering(mouse, *s, {16, 16 * s->tileZ() + 16}, {32, 32})) {
                hovered_ = s;
            }
        }
    }
    if (hovered_ == nullptr) {
        system->usePointerCursor();
        return;
    }
    switch (hovered_->nature()) {
    case MapObject::kNatureVehicle:
        if (selection_.isTargetInRange(mission_,
                                       static_cast<cx_knl::ShootableMapObject *>(hovered_))) {
            system->useTargetRedCursor();
        } else {
            system->useTargetCursor();
        }
        break;
    case MapObject::kNatureWeapon:
        system->usePickupCursor();
        break;
    // Our own agents get the plain pointer. Persuaded peds never get the red cursor, even when in
    // range, so the player can see they are not valid targets.
    case MapObject::kNaturePed:
        if (isOurPed(hovered_, false)) {
            system->usePointerCursor();
        } else if (!isOurPed(hovered_, true) &&
                   selection_.isTargetInRange(mission_, static_cast<PedInstance *>(hovered_))) {
            system->useTargetRedCursor();
        } else {
            system->useTargetCursor();
        }
        break;
    default:
        break;
    }
}

// Mouse

bool GameplayMenu::ctrlHeld() const {
    return sys()->isKeyModStatePressed(cx_eng::KMD_CTRL);
}

bool GameplayMenu::handleMouseDown(Point2D point, int button) {
    // While paused, only minimap clicks work, so the view can still be moved but no orders are
    // given.
    if (paused_) {
        if (point.x <= kPanelMaxX && point.y >= kMinimapTop) {
            handleClickOnMinimap(point, button);
        }
        return true;
    }
    Point2D held{};
    const int buttons = sys()->getMousePos(held);
    // Both buttons held together fill all three IPA levels to 100 for every live selected agent.
    if ((buttons & cx_eng::kMouseStateLeft) != 0 && (buttons & cx_eng::kMouseStateRight) != 0) {
        for (PedInstance *agent : selection_.selectedAgents()) {
            if (agent->isAlive()) {
                agent->setIPAAmount(cx_knl::IPAStim::kAdrenaline, 100);
                agent->setIPAAmount(cx_knl::IPAStim::kPerception, 100);
                agent->setIPAAmount(cx_knl::IPAStim::kIntelligence, 100);
            }
        }
        return true;
    }
    // Everything right of the panel is the map; the rest of this method handles panel clicks.
    if (point.x > kPanelMaxX) {
        handleClickOnMap(point, button);
        return true;
    }
    AgentSelectorRenderer::SelectorEvent hit;
    if (agentPanel_.hasClickedOnAgentSelector(point.x, point.y, hit)) {
        if (hit.type == AgentSelectorRenderer::SelectorEvent::kAgentBox) {
            selectAgent(hit.slot, ctrlHeld());
        } else if (hit.type == AgentSelectorRenderer::SelectorEvent::kIpaMeter &&
                   selection_.member(hit.slot) != nullptr) {
            // An empty slot has no meter to drag.
            dragIpaType_ = static_cast<uint8_t>(hit.ipaType);
            dragSlot_ = hit.slot;
            setSlotsIPA(hit.slot, hit.ipaType, hit.amount);
        }
        return true;
    }
    if (point.y >= kSelectAllTop && point.y <= kSelectAllBottom) {
        selectAllAgents();
    } else if (point.y >= kWeaponSelectorTop && point.y <= kWeaponSelectorBottom) {
        handleClickOnWeaponSelector(point, button);
    } else if (point.y >= kMinimapTop) {
        handleClickOnMinimap(point, button);
    }
    return true;
}

void GameplayMenu::setIPAForAgent(size_t slot, cx_knl::IPAStim::IPAType type, uint8_t amount) {
    PedInstance *agent = selection_.member(slot);
    if (agent != nullptr && agent->isAlive()) {
        agent->setIPAAmount(type, amount);
    }
}

// Dragging the meter of an unselected agent changes only that agent. Dragging a selected agent's
// meter applies the amount to every selected agent.
void GameplayMenu::setSlotsIPA(size_t slot, cx_knl::IPAStim::IPAType type, uint8_t amount) {
    if (!selection_.isAgentSelected(slot)) {
        setIPAForAgent(slot, type, amount);
        return;
    }
    for (size_t other = 0; other < cx_knl::Squad::kMaxSlot; ++other) {
        if (selection_.isAgentSelected(other)) {
            setIPAForAgent(other, type, amount);
        }
    }
}

// The amount comes from the mouse x along the dragged slot's meter.
void GameplayMenu::setDraggedIPA(int x) {
    setSlotsIPA(dragSlot_, static_cast<cx_knl::IPAStim::IPAType>(dragIpaType_),
                AgentSelectorRenderer::ipaAmountAt(dragSlot_, x));
}

void GameplayMenu::handleClickOnMinimap(Point2D point, int button) {
    TilePoint t = minimapToMapPoint(point);
    // A negative tile x from the minimap is taken as a click that maps to no point.
    if (t.tx < 0) {
        return;
    }
    if (button == kMouseRightButton) {
        mapRenderer_.centerMapOnTile(t);
        return;
    }
    PedInstance *lead = selection_.leader();
    if (button != kMouseLeftButton || mission_ == nullptr || lead == nullptr) {
        return;
    }
    // The walk target takes the leader's level, then the mission looks for a walkable tile near it
    // by height; if none is found, no order is given.
    t.tz = lead->tileZ();
    if (mission_->getWalkableClosestByZ(t)) {
        selection_.moveTo(t, false);
    }
}

// Aims at the middle height of the hovered object unless it is one of our own agents; persuaded
// peds can still be aimed at. Otherwise it uses the clicked tile, adjusted by
// findShootableTileFromBase, and returns false when that search fails.
bool GameplayMenu::fireAimTile(const TilePoint &clicked, TilePoint &aim) const {
    if (hovered_ != nullptr && !isOurPed(hovered_, false)) {
        aim = hovered_->position();
        aim.oz += hovered_->sizeZ() / 2;
        return true;
    }
    aim = clicked;
    return mission_ != nullptr && mission_->findShootableTileFromBase(aim);
}

bool GameplayMenu::getAimedAt(TilePoint &aim) {
    if (mission_ == nullptr) {
        return false;
    }
    return fireAimTile(mapRenderer_.getTilePointFromMouse(mousePos_), aim);
}

void GameplayMenu::handleClickOnMap(Point2D point, int button) {
    if (mission_ == nullptr) {
        return;
    }
    TilePoint t = mapRenderer_.getTilePointFromMouse(point);
    const bool ctrl = ctrlHeld();
    // A left click acts on the hovered object first. Clicking our own agent, or empty ground,
    // falls through to a move order.
    if (button == kMouseLeftButton) {
        if (hovered_ != nullptr) {
            switch (hovered_->nature()) {
            case MapObject::kNatureVehicle:
                selection_.enterOrLeaveVehicle(static_cast<cx_knl::Vehicle *>(hovered_), ctrl);
                return;
            case MapObject::kNatureWeapon:
                selection_.pickupWeapon(static_cast<cx_knl::WeaponInstance *>(hovered_), ctrl);
                return;
            case MapObject::kNatureStatic:
                return;
            case MapObject::kNaturePed:
                if (static_cast<PedInstance *>(hovered_)->isOurAgent() == 0) {
                    selection_.followPed(static_cast<PedInstance *>(hovered_));
                    return;
                }
                break;
            default:
                break;
            }
        }
        if (mission_->findReachableTileFromBase(t)) {
            selection_.moveTo(t, ctrl);
        }
        return;
    }
    if (button != kMouseRightButton) {
        return;
    }
    // The first selected agent holding an air strike turns the right click into a strike instead
    // of fire.
    PedInstance *striker = nullptr;
    for (PedInstance *agent : selection_.selectedAgents()) {
        cx_knl::WeaponInstance *w = agent->selectedWeapon();
        if (w != nullptr && w->getWeaponType() == cx_knl::Weapon::kWeaponTypeAirStrike) {
            striker = agent;
            break;
        }
    }
    if (striker != nullptr) {
        GameController *controller = GameController::singletonIfAny();
        GameSession *session = controller != nullptr ? &controller->gameSession() : nullptr;
        // The strike is paid up front. Without enough money, only the need-money timer starts; in
        // both cases the select sound plays.
        if (session != nullptr && session->getMoney() >= kAirStrikeCost) {
            session->setMoney(session->getMoney() - kAirStrikeCost);
            airRaidCountdown_ = kAirRaidCountdownMs;
            // The strike aims where a fire order would, at the clicked
            // ground brought onto the map; when no shootable tile is found
            // that ground stays.
            const cx_knl::Map *map = mission_->getMap();
            TilePoint aim;
            fireAimTile(map != nullptr ? nearestOnMap(t, *map) : t, aim);
            if (map != nullptr) {
                aim = nearestOnMap(aim, *map);
            }
            cx_knl::DamageToInflict damage;
            damage.dtype = cx_knl::kDmgTypeExplosion;
            damage.range = 450.0;
            damage.dvalue = 800;
            damage.aimedPt = worldOf(aim);
            damage.originPt = cx_knl::WorldPoint(0, 0, 0);
            damage.owner = striker;
            damage.weapon = striker->selectedWeapon();
            damage.fromAirStrike = 1;
            mission_->addProjectileShot(std::make_unique<cx_knl::AirStrikeShot>(damage, -1.0));
        } else {
            needMoneyTimer_ = kNeedMoneyMs;
        }
        playSound(kSoundSelect);
        return;
    }
    // A normal right click marks shooting_ so that mouse motion keeps updating the target until
    // release.
    TilePoint aim;
    if (!fireAimTile(t, aim)) {
        return;
    }
    shooting_ = 1;
    selection_.shootAt(worldOf(aim));
}

void GameplayMenu::handleClickOnWeaponSelector(Point2D point, int button) {
    PedInstance *lead = selection_.leader();
    // The column right of the last slot (x 128) belongs to no selector.
    if (lead == nullptr || point.x < 0 || point.x >= kPanelMaxX || point.y < kWeaponSelectorTop) {
        return;
    }
    // Four 32 px columns by two rows: the point (70, 245) gives row (245 - 207) / 32 = 1 and
    // column 70 / 32 = 2, so index 6, the same item as F7.
    const size_t index =
        static_cast<size_t>((point.y - kWeaponSelectorTop) / 32 * 4 + point.x / 32);
    cx_knl::WeaponInstance *item = lead->weapon(index);
    if (index >= 8 || item == nullptr) {
        return;
    }
    const bool ctrl = ctrlHeld();
    // A left click on the weapon already selected deselects that weapon's category, and any other
    // left click selects it; a right click orders the leader to put it down.
    if (button == kMouseLeftButton) {
        if (item == lead->selectedWeapon()) {
            selection_.deselectWeaponOfSameCategory(item->getWeapon());
        } else {
            selection_.selectWeaponFromLeader(static_cast<uint8_t>(index), ctrl);
        }
        playSound(kSoundSelect);
    } else {
        lead->addActionPutdown(static_cast<uint8_t>(index), ctrl);
    }
}

// The F1 to F8 path; the select sound plays even when the slot is empty or there is no leader.
void GameplayMenu::handleWeaponSelection(uint8_t index, bool multiple) {
    PedInstance *lead = selection_.leader();
    cx_knl::WeaponInstance *item = lead != nullptr ? lead->weapon(index) : nullptr;
    if (item != nullptr) {
        if (item == lead->selectedWeapon()) {
            selection_.deselectWeaponOfSameCategory(item->getWeapon());
        } else {
            selection_.selectWeaponFromLeader(index, multiple);
        }
    }
    playSound(kSoundSelect);
}

void GameplayMenu::stopSelectedShooting() {
    for (PedInstance *agent : selection_.selectedAgents()) {
        agent->stopShooting();
    }
}

void GameplayMenu::stopShootingEvent() {
    shooting_ = 0;
    stopSelectedShooting();
}

void GameplayMenu::handleMouseUp(Point2D, int button) {
    // Releasing any button ends an IPA drag, and releasing the right button also ends fire.
    dragIpaType_ = kNoDrag;
    if (button == kMouseRightButton) {
        stopShootingEvent();
    }
}

void GameplayMenu::handleMouseMotion(Point2D point, unsigned int) {
    // A drag continues while the dragged agent lives. Once the agent is dead, the drag ends and
    // the motion is handled as a normal hover.
    if (dragIpaType_ != kNoDrag && !(manager_->simpleMouseDown() && manager_->isButtonReleased())) {
        PedInstance *dragged = selection_.member(dragSlot_);
        if (dragged != nullptr && dragged->isAlive()) {
            setDraggedIPA(point.x);
            return;
        }
        dragIpaType_ = kNoDrag;
    }
    updateCursorFromTarget(point);
    // Moving onto the panel stops fire.
    if (point.x <= kPanelMaxX && shooting_ != 0) {
        stopShootingEvent();
    }
    if (shooting_ != 0 && mission_ != nullptr) {
        TilePoint aim;
        if (!fireAimTile(mapRenderer_.getTilePointFromMouse(point), aim)) {
            return;
        }
        const cx_knl::WorldPoint world = worldOf(aim);
        // Only agents with a weapon action in progress get the new target.
        for (PedInstance *agent : selection_.selectedAgents()) {
            if (agent->useWeaponAction() != nullptr) {
                agent->updateShootingTarget(world);
            }
        }
    }
}

// Keys

bool GameplayMenu::handleUnMappedKey(cx_eng::CX_Key key) {
    const cx_eng::CX_KeyCode code = key.keyCode;
    // Pausing also stops fire and pauses music. Every other key is swallowed while paused.
    if (code == cx_eng::KEY_p) {
        paused_ = !paused_;
        auto *music = cx_eng::MusicManager::singletonIfAny();
        if (paused_) {
            stopShootingEvent();
            if (music != nullptr) {
                music->pause();
            }
        } else if (music != nullptr) {
            music->resume();
        }
        return true;
    }
    if (paused_) {
        return true;
    }
    const bool ctrl = ctrlHeld();
    switch (code) {
    case cx_eng::KEY_ESCAPE:
        // The abort ends a running mission but leads to the aborted film in any state.
        if (mission_ != nullptr && mission_->status() == Mission::kRunning) {
            mission_->endWithStatus(Mission::kAborted);
        }
        manager_->gotoMenu(kMenuIdFliMissionAborted);
        return true;
    case cx_eng::KEY_0:
        selectAllAgents();
        return true;
    case cx_eng::KEY_SPACE:
        // Space only moves on once the mission is over; while it runs, the key is left unhandled.
        if (mission_ != nullptr && mission_->status() == Mission::kFailed) {
            manager_->gotoMenu(kMenuIdFliFailedMission);
            return true;
        }
        if (mission_ != nullptr && mission_->status() == Mission::kCompleted) {
            manager_->gotoMenu(kMenuIdFliSuccess);
            return true;
        }
        return false;
    case cx_eng::KEY_1:
    case cx_eng::KEY_2:
    case cx_eng::KEY_3:
    case cx_eng::KEY_4: {
        const auto slot = static_cast<size_t>(code - cx_eng::KEY_1);
        // A press at least kDoublePressMs after the previous one counts as new and records the
        // time. A quicker second press on the leader's key recentres the map on the leader.
        // Pressing a non-leader's key selects that agent.
        if (screenTime_ - lastNumberKeyTime_ > kDoublePressMs - 1) {
            lastNumberKeyTime_ = screenTime_;
        } else if (slot == selection_.leaderSlot() && selection_.leader() != nullptr) {
            mapRenderer_.centerMapOnPed(selection_.leader());
        }
        if (slot != selection_.leaderSlot()) {
            selectAgent(slot, ctrl);
        }
        return true;
    }
    case cx_eng::KEY_UP:
    case cx_eng::KEY_DOWN:
    case cx_eng::KEY_LEFT:
    case cx_eng::KEY_RIGHT:
        // Arrow keys are consumed here because handleMapPanning reads them as held keys each tick.
        return true;
    case cx_eng::KEY_F1:
    case cx_eng::KEY_F2:
    case cx_eng::KEY_F3:
    case cx_eng::KEY_F4:
    case cx_eng::KEY_F5:
    case cx_eng::KEY_F6:
    case cx_eng::KEY_F7:
    case cx_eng::KEY_F8:
        // F1 to F8 map to weapon slots 0 to 7 of the leader.
        handleWeaponSelection(static_cast<uint8_t>(code - cx_eng::KEY_F1), ctrl);
        return true;
    case cx_eng::KEY_d:
        // Ctrl+D kills the selected agents, and only while the mission runs.
        if (ctrl && mission_ != nullptr && mission_->status() == Mission::kRunning) {
            for (PedInstance *agent : selection_.selectedAgents()) {
                agent->commitSuicide();
            }
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Selection

void GameplayMenu::selectAgent(size_t slot, bool multiple) {
    // When the selection is unchanged, the select-all state, minimap, marker and sound are all
    // left as they are.
    if (!selection_.selectAgent(slot, multiple)) {
        return;
    }
    updateSelectAll();
    centerMinimapOnLeader();
    highlightLeaderMarker();
    playSound(kSoundSelect);
}

void GameplayMenu::updateSelectAll() {
    size_t alive = 0;
    for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
        const PedInstance *agent = selection_.member(slot);
        if (agent != nullptr && agent->isAlive()) {
            ++alive;
        }
    }
    const size_t selected = selection_.size();
    // 1 when exactly one agent lives, or when every live agent is selected. With 3 alive and 3
    // selected it gives 1; with 3 alive and 2 selected, 0; with none alive, 0.
    selectAll_ = (alive == 1 || (alive > 0 && selected == alive)) ? 1 : 0;
}

void GameplayMenu::selectAllAgents() {
    const uint8_t before = selectAll_;
    // Selects everyone when the bar was off, and otherwise hands selectAllAgents false. The sound
    // plays only if the bar state actually changed.
    selection_.selectAllAgents(before == 0);
    updateSelectAll();
    if (selectAll_ != before) {
        playSound(kSoundSelect);
    }
}

void GameplayMenu::updateSelectionForDeadAgent(PedInstance *ped) {
    selection_.deselectAgent(ped);
    // The squad's agents are the first peds created, so the id is the slot;
    // any other ped has no number marker to hide.
    if (mission_ != nullptr && ped != nullptr && ped->id() < cx_knl::Squad::kMaxSlot) {
        const size_t index = kFirstNumberMarker + ped->id();
        auto &effects = mission_->sfxObjects();
        if (index < effects.size() && effects[index]) {
            effects[index]->setOnMap(false);
        }
    }
    // If the dead agent was the last selected one, the first slot that selectAgent accepts becomes
    // the new selection, so a live leader remains where one exists.
    if (selection_.size() == 0) {
        for (size_t slot = 0; slot < cx_knl::Squad::kMaxSlot; ++slot) {
            if (selection_.selectAgent(slot, false)) {
                break;
            }
        }
    }
    highlightLeaderMarker();
    centerMinimapOnLeader();
    updateSelectAll();
}

// Events

void GameplayMenu::onAgentDiedEvent(cx_knl::AgentDiedEvent *event) {
    // A death after the end (the last agent of a won mission) changes
    // nothing of the outcome.
    if (mission_ != nullptr && mission_->status() == Mission::kRunning &&
        mission_->getSquad() != nullptr && mission_->getSquad()->isAllDead()) {
        mission_->endWithStatus(Mission::kFailed);
    }
    // Runs after the failure check, so the selection update sees the mission's final status.
    updateSelectionForDeadAgent(event->ped);
}

void GameplayMenu::onShootingWeaponSelectedEvent(cx_knl::ShootingWeaponSelectedEvent *event) {
    if (mission_ == nullptr) {
        return;
    }
    // The mission's armed-ped list is kept in step first; then every other ped's behaviour hears
    // about the change.
    if (event->selected) {
        mission_->addArmedPed(event->ped);
    } else {
        mission_->removeArmedPed(event->ped);
    }
    const auto type = event->selected ? cx_knl::Behaviour::kBehvEvtPedArmed
                                      : cx_knl::Behaviour::kBehvEvtPedDisarmed;
    for (PedInstance *ped : mission_->peds()) {
        if (ped != event->ped) {
            ped->behaviour().handleBehaviourEvent(type, event->ped);
        }
    }
}

void GameplayMenu::onPoliceWarningEmittedEvent(cx_knl::PoliceWarningEmittedEvent *) {
    // Plays once, then stays muted until handleTick's warningTimer_ re-arms it.
    if (warningAllowed_ == 1) {
        playSound(kSoundPoliceWarning);
        warningAllowed_ = 0;
    }
}

void GameplayMenu::onMissionEndedEvent(cx_knl::MissionEndedEvent *event) {
    if (mission_ != nullptr && mission_->getSquad() != nullptr) {
        // Firing stops for the whole squad, not only the selection. An aborted mission plays no
        // sound or song.
        for (PedInstance *agent : mission_->getSquad()->members()) {
            agent->stopShooting();
        }
    }
    shooting_ = 0;
    if (event->status == Mission::kCompleted) {
        playSound(kSoundMissionWon);
        playSong(cx_eng::MusicManager::kMusicMissionCompleted, false);
    } else if (event->status == Mission::kFailed) {
        playSound(kSoundMissionFailed);
        playSong(cx_eng::MusicManager::kMusicMissionFailed, false);
    }
}

void GameplayMenu::playSound(int id) {
    if (auto *sounds = cx_eng::SoundManager::singletonIfAny()) {
        sounds->play(static_cast<unsigned long>(id), -1, 0);
    }
}
