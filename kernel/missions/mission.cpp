/*
 * Holds one mission's world and runs it. Peds, vehicles, ground weapons and objectives are owned
 * through raw pointers, and effects, projectiles and statics through unique_ptr; the destructor
 * frees them in an order that keeps passengers and doors reachable. init sets the map and builds
 * the minimap, and start resets stats and objective progress. handleTick serves queued path
 * orders, turns the wind, rebuilds the spatial grid, drifts and ages effects, then animates each
 * object list. checkObjectives advances through objectives_ one at a time and ends the mission
 * through endWithStatus.
 */
#include "kernel/missions/mission.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "kernel/missions/objective_desc.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/map.h"
#include "kernel/world/map_object.h"
#include "kernel/world/mini_map.h"
#include "kernel/world/projectile_shot.h"
#include "kernel/world/sfx_object.h"
#include "kernel/world/squad.h"
#include "kernel/world/static.h"
#include "kernel/world/vehicle.h"
#include "kernel/world/weapon_instance.h"
#include "utils/event_manager.h"
#include "utils/log.h"

namespace cx_knl {

namespace {

// The wind turns once per 50 ms of game time, and tickEffects measures drift in the same steps.
constexpr unsigned int kWindStepMs = 50;

// Deletes from the last entry to the first, each entry leaving the list
// before it dies, so nothing met during a destructor is already freed.
template <typename T> void destroyFromBack(std::vector<std::unique_ptr<T>> &list) {
    while (!list.empty()) {
        std::unique_ptr<T> last = std::move(list.back());
        list.pop_back();
        last.reset();
    }
}

// World units along one axis, re-split into tile and offset with truncating
// division, as the effects keep them.
void splitUnits(int units, int unitsPerTile, int &tile, int &offset) {
    // Truncation goes toward zero: -10 units give tile 0 and offset -10, not tile -1, whenever a
    // tile spans more than 10 units.
    tile = units / unitsPerTile;
    offset = units % unitsPerTile;
}

} // namespace

// Builds an empty squad and clears tactic state; map may be null, which sets levels_ to 0.
Mission::Mission(Map *map) : squad_(std::make_unique<Squad>()) {
    resetSquadTacticState();
    setMap(map);
}

Mission::~Mission() {
    // Vehicles first: a vehicle drops its passengers, who must still live.
    // Each list is emptied before its objects die, so none of them finds a
    // freed neighbour through the mission.
    for (Vehicle *v : std::exchange(vehicles_, {})) {
        delete v;
    }
    for (PedInstance *p : std::exchange(peds_, {})) {
        delete p;
    }
    for (WeaponInstance *w : std::exchange(weaponsOnGround_, {})) {
        delete w;
    }
    destroyFromBack(sfxObjects_);
    destroyFromBack(projectileShots_);
    // Emptied before the navigation graph is cleared, which would otherwise
    // reach deleted large doors through the list.
    destroyFromBack(statics_);
    // Objectives are owned and deleted here, while armedPeds_ and escapedPeds_ are only cleared
    // and nothing is deleted through them.
    for (ObjectiveDesc *o : objectives_) {
        delete o;
    }
    objectives_.clear();
    armedPeds_.clear();
    escapedPeds_.clear();
    clrNavigationGraph();
    miniMap_.reset();
    squad_.reset();
}

// Returns false on a null map and changes no state. Otherwise it returns the new minimap's init
// result, and it clears the viewport so isObjectInView treats everything as visible until
// setViewport is called.
bool Mission::init(Map *map) {
    if (map == nullptr) {
        Log::error(Log::k_FLG_GAME, "Mission", "init", "Map is null");
        return false;
    }
    setMap(map);
    miniMap_ = std::make_unique<MiniMap>();
    hasView_ = false;
    resetSquadTacticState();
    return miniMap_->init(map);
}

void Mission::setMap(Map *map) {
    map_ = map;
    levels_ = map != nullptr ? map->maxZ() : 0;
}

// Resets stats, counting squad_->size() as the agents. When surfaces_ is filled, each living ped
// on foot above level 0 is moved to the z that resolveNavigableTileZ gives, with a slope
// adjustment only when z changed.
void Mission::start(WeaponManager &weapons) {
    stats_ = MissionStats{};
    stats_.agents = squad_->size();
    if (!surfaces_.empty()) {
        for (PedInstance *p : peds_) {
            if (p == nullptr || p->health() <= 0 || p->inVehicle() != nullptr || p->tileZ() < 1) {
                continue;
            }
            const int z = resolveNavigableTileZ(p->tileX(), p->tileY(), p->tileZ());
            if (z != p->tileZ()) {
                p->setTileZ(z);
                p->adjustPositionForSlope();
            }
        }
    }
    currentObjective_ = 0;
    escapedPeds_.clear();
    resetSquadTacticState();
    assignSquadLoadoutsFromHeader(weapons);
}

void Mission::resetSquadTacticState() {
    // Every member starts grouped with no shared tactic, and no tactic is claimed or finished.
    squadGrouped_.fill(1);
    squadSharedTactic_.fill(-1);
    tacticClaimed_.fill(0);
    tacticFinished_.fill(0);
}

// Only the current objective is started and evaluated. Completing it moves on, and completing the
// last one ends the mission as completed, while failing any ends it as failed; with no objectives
// nothing happens.
void Mission::checkObjectives() {
    if (currentObjective_ >= objectives_.size()) {
        return;
    }
    ObjectiveDesc *objective = objectives_[currentObjective_];
    if (objective->status() == ObjectiveDesc::kNotStarted) {
        objective->start();
    }
    objective->evaluate(this);
    if (objective->status() == ObjectiveDesc::kFailed) {
        endWithStatus(kFailed);
    } else if (objective->status() == ObjectiveDesc::kCompleted) {
        ++currentObjective_;
        if (currentObjective_ >= objectives_.size()) {
            endWithStatus(kCompleted);
        }
    }
}

void Mission::handleTick(unsigned int, unsigned int elapsed) {
    // Orders that waited are served before anyone moves.
    pathOrders_.newTick(*this);
    windTimer_ += elapsed;
    // Whole steps are taken and the remainder kept: 120 ms from zero gives two turns and leaves 20
    // ms. The uint8_t wraps, so direction 255 turned by +3 becomes 2.
    while (windTimer_ >= kWindStepMs) {
        windTimer_ -= kWindStepMs;
        // Turns by -2..+6: the wind drifts toward growing directions.
        windDirection_ = static_cast<uint8_t>(windDirection_ + (std::rand() % 9 - 2));
    }

    buildDynamicSpatialGrid();
    tickEffects(elapsed);

    // Objects added during a step wait for the next tick.
    const size_t numPeds = peds_.size();
    for (size_t i = 0; i < numPeds; ++i) {
        if (peds_[i] != nullptr) {
            peds_[i]->animate(elapsed);
        }
    }
    const size_t numVehicles = vehicles_.size();
    for (size_t i = 0; i < numVehicles; ++i) {
        vehicles_[i]->animate(elapsed);
    }
    const size_t numWeapons = weaponsOnGround_.size();
    for (size_t i = 0; i < numWeapons; ++i) {
        weaponsOnGround_[i]->animate(elapsed);
    }
    const size_t numStatics = statics_.size();
    for (size_t i = 0; i < numStatics; ++i) {
        if (statics_[i] != nullptr) {
            statics_[i]->animate(elapsed);
        }
    }
    // Projectiles move last, after the objects have animated for this tick.
    tickProjectileShots(elapsed);
}

void Mission::tickEffects(unsigned int elapsed) {
    if (sfxObjects_.empty()) {
        return;
    }
    // Directions 0..255 cover a full turn. At 64, a quarter turn, with speed 4 and 100 ms elapsed,
    // steps is 2, so dx = lround(2 * 1 * 4) = 8 and dy = 0.
    const double angle = windDirection_ * 2.0 * std::numbers::pi / 256.0;
    const double steps = elapsed / static_cast<double>(kWindStepMs);
    // lround takes halves away from zero.
    const int dx = static_cast<int>(std::lround(steps * std::sin(angle) * windSpeed_));
    const int dy = static_cast<int>(std::lround(steps * std::cos(angle) * windSpeed_));
    for (size_t i = 0; i < sfxObjects_.size();) {
        SFXObject *effect = sfxObjects_[i].get();
        // Only smoke drifts, and not on a zero-length tick, though every effect still animates. z
        // is only renormalised, so an offset outside a level carries into tz.
        if (elapsed != 0 && effect->sfxType() == SFXObject::kSfxTypeSmoke) {
            TilePoint p = effect->position();
            splitUnits(p.tx * WorldPoint::kTileUnits + p.ox + dx, WorldPoint::kTileUnits, p.tx,
                       p.ox);
            splitUnits(p.ty * WorldPoint::kTileUnits + p.oy + dy, WorldPoint::kTileUnits, p.ty,
                       p.oy);
            splitUnits(p.tz * WorldPoint::kLevelUnits + p.oz, WorldPoint::kLevelUnits, p.tz, p.oz);
            effect->setPosition(p);
        }
        effect->animate(elapsed);
        if (effect->isLifeOver()) {
            // After an erase, i stays put and points at the next effect, which has slid into this
            // slot.
            sfxObjects_.erase(sfxObjects_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// Only the first end while running counts, and later calls are ignored. The event fires before
// casualties are counted into stats_.
void Mission::endWithStatus(Status status) {
    if (status_ != kRunning) {
        return;
    }
    status_ = status;
    // Whoever reads the log learns how the mission ended, not only that it did.
    if (Log::canLog(Log::k_FLG_GAME)) {
        Log::logHeader(Log::k_FLG_GAME, "Mission", "endWithStatus", "INFO ");
        Log::logMessage("%s", describeEnd().c_str());
    }
    EventManager::fire<MissionEndedEvent>(status);
    countCasualties();
}

// Builds the line logged when the mission ends. A failure with no living squad member reports the
// loss of all agents. Other failures name the current objective counting from one, so index 2 of 5
// reads as objective 3 of 5, with its message if it has one. missionTime is in milliseconds: 95300
// reads as 95.3 s.
std::string Mission::describeEnd() const {
    size_t members = 0;
    size_t alive = 0;
    if (squad_ != nullptr) {
        for (const PedInstance *p : squad_->members()) {
            ++members;
            alive += p->isAlive() ? 1 : 0;
        }
    }
    std::string how;
    switch (status_) {
    case kCompleted:
        how = "Mission completed";
        break;
    case kAborted:
        how = "Mission aborted by the player";
        break;
    case kFailed:
        if (alive == 0) {
            return fmt::format("Mission failed: all {} agents lost after {:.1f} s", members,
                               stats_.missionTime / 1000.0);
        }
        how = fmt::format("Mission failed: objective {} of {}", currentObjective_ + 1,
                          objectives_.size());
        if (currentObjective_ < objectives_.size() &&
            !objectives_[currentObjective_]->message().empty()) {
            how += fmt::format(" ({})", objectives_[currentObjective_]->message());
        }
        how += " was not met";
        break;
    default:
        how = "Mission ends";
        break;
    }
    return fmt::format("{}: {} of {} agents alive after {:.1f} s", how, alive, members,
                       stats_.missionTime / 1000.0);
}

void Mission::updateStats() {
    countCasualties();
}

void Mission::countCasualties() {
    // Starts after the first squad_->size() peds. Dead peds add to the kill count of their type,
    // and living persuaded peds add to recruits or others.
    for (size_t i = squad_->size(); i < peds_.size(); ++i) {
        const PedInstance *p = peds_[i];
        if (p == nullptr) {
            continue;
        }
        if (p->health() <= 0) {
            switch (p->type()) {
            case PedInstance::kPedTypeCivilian:
                ++stats_.civiliansKilled;
                break;
            case PedInstance::kPedTypeAgent:
                ++stats_.agentsKilled;
                break;
            case PedInstance::kPedTypePolice:
                ++stats_.policeKilled;
                break;
            case PedInstance::kPedTypeGuard:
                ++stats_.guardsKilled;
                break;
            case PedInstance::kPedTypeCriminal:
                ++stats_.criminalsKilled;
                break;
            default:
                break;
            }
        } else if (p->persuader() != nullptr) {
            // A persuaded ped counts as a recruit when its groupSubId equals the agent type value.
            if (p->groupSubId() == PedInstance::kPedTypeAgent) {
                ++stats_.recruits;
            } else {
                ++stats_.othersPersuaded;
            }
        }
    }
}

void Mission::addArmedPed(PedInstance *ped) {
    // Each ped appears at most once in armedPeds_, whereas escape appends without checking.
    if (std::find(armedPeds_.begin(), armedPeds_.end(), ped) == armedPeds_.end()) {
        armedPeds_.push_back(ped);
    }
}

void Mission::removeArmedPed(PedInstance *ped) {
    std::erase(armedPeds_, ped);
}

void Mission::escape(PedInstance *ped) {
    escapedPeds_.push_back(ped);
}

bool Mission::hasEscaped(const PedInstance *ped) const {
    return std::find(escapedPeds_.begin(), escapedPeds_.end(), ped) != escapedPeds_.end();
}

void Mission::objectiveMsg(std::string &out) const {
    if (currentObjective_ < objectives_.size()) {
        out = objectives_[currentObjective_]->message();
    } else {
        out.clear();
    }
}

// index is a resume cursor. The search starts at *index and, on a hit, leaves it one past the
// match, so repeated calls with the same index list every ped or vehicle on tile (x, y, z). On a
// miss *index is left as it is, and any nature other than ped or vehicle is logged and gives null.
MapObject *Mission::findObjectWithNatureAtPos(int x, int y, int z, int nature,
                                              size_t *index) const {
    auto search = [&](const auto &list) -> MapObject * {
        for (size_t i = *index; i < list.size(); ++i) {
            MapObject *o = list[i];
            if (o != nullptr && o->tileX() == x && o->tileY() == y && o->tileZ() == z) {
                *index = i + 1;
                return o;
            }
        }
        return nullptr;
    };
    if (nature == MapObject::kNaturePed) {
        return search(peds_);
    }
    if (nature == MapObject::kNatureVehicle) {
        return search(vehicles_);
    }
    Log::error(Log::k_FLG_GAME, "Mission", "findObjectWithNatureAtPos",
               "Undefined nature " + std::to_string(nature));
    return nullptr;
}

void Mission::setSquadSpawnPoint(size_t slot, const TilePoint &p, uint8_t direction) {
    // Slots from kSquadSpawnSlots up are ignored.
    if (slot >= kSquadSpawnSlots) {
        return;
    }
    spawnPoints_[slot] = p;
    spawnDirections_[slot] = direction;
    // A squad member already in that slot moves and turns to match at once.
    if (PedInstance *member = squad_->member(slot)) {
        member->setPosition(p);
        member->setDirection(direction);
    }
}

TilePoint Mission::getSquadSpawnPoint(size_t slot) const {
    // A slot out of range gets a fixed default point rather than failing.
    return slot < kSquadSpawnSlots ? spawnPoints_[slot] : TilePoint(0, 0, 0, 128, 128, 0);
}

uint8_t Mission::getSquadSpawnOrientation(size_t slot) const {
    return slot < kSquadSpawnSlots ? spawnDirections_[slot] : 0;
}

void Mission::setViewport(cx_eng::Point2D corner, int width, int height, int marginX, int marginY) {
    hasView_ = true;
    viewCorner_ = corner;
    viewWidth_ = width;
    viewHeight_ = height;
    viewMarginX_ = marginX;
    viewMarginY_ = marginY;
}

void Mission::clearViewport() {
    hasView_ = false;
}

bool Mission::isObjectInView(const MapObject *object) const {
    return isObjectInView(object, viewMarginX_, viewMarginY_);
}

// With no object, no viewport or no map, everything counts as in view. Otherwise the object's
// screen point must lie inside the viewport widened by the margins, edges included: corner x 100,
// width 640 and marginX 32 accept x from 68 to 772.
bool Mission::isObjectInView(const MapObject *object, int marginX, int marginY) const {
    if (object == nullptr || !hasView_ || map_ == nullptr) {
        return true;
    }
    cx_eng::Point2D screen;
    map_->tileToScreenPoint(object->position(), &screen);
    return screen.x >= viewCorner_.x - marginX &&
           screen.x <= viewCorner_.x + viewWidth_ + marginX &&
           screen.y >= viewCorner_.y - marginY && screen.y <= viewCorner_.y + viewHeight_ + marginY;
}

void Mission::setWind(int direction, int strength) {
    // Both values are cut to 8 bits: direction 300 becomes 44, on the same 0..255 circle that
    // handleTick uses.
    windDirection_ = static_cast<uint8_t>(direction);
    windSpeed_ = static_cast<uint8_t>(strength);
}

// Gives the unrounded drift of one 50 ms wind step, on the same axes that tickEffects uses.
void Mission::windDeltaPerSubstep(double &wx, double &wy) const {
    const double angle = windDirection_ * 2.0 * std::numbers::pi / 256.0;
    wx = windSpeed_ * std::sin(angle);
    wy = windSpeed_ * std::cos(angle);
}

} // namespace cx_knl
