/*
 * Runs two door kinds as state machines over closed, opening, open and closing, where opening
 * becomes open and closing becomes closed only when the matching animation ends. A Door watches
 * live peds in its cell and the two beside it: closed, it opens and holds them; open, it lets them
 * go and counts down a close delay that restarts while any remain. A LargeDoor gate reacts to
 * vehicles in approach cells on both sides, holds or frees peds in its three-by-three cells, and
 * crushes those on its middle row as it starts closing. Whenever the gate is not open it clears
 * the walkable flag of its listed flood-grid cells and reports the cells that changed to the
 * mission.
 */
#include "kernel/world/door.h"

#include <algorithm>

#include "engine/sound_manager.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"

namespace cx_knl {

namespace {

constexpr auto kDoorOnce = cx_eng::kAnimationModeOnce;
constexpr uint8_t kDoorFps = 8;

struct Cell {
    int x;
    int y;
};

const std::vector<MapObject *> &objectsAt(const Mission &mission, int x, int y, int z) {
    // The objects of one cell, looked up at the tile's centre.
    return mission.getObjectsAtTile(TilePoint(x, y, z, 128, 128, 0));
}

// The first object of a nature in a cell, or null.
MapObject *firstOf(const Mission &mission, int x, int y, int z, MapObject::ObjectNature nature) {
    for (MapObject *o : objectsAt(mission, x, y, z)) {
        if (o->nature() == nature) {
            return o;
        }
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- Door

uint16_t Door::groupStart(uint16_t anim) {
    // Anims in the grouped range come in blocks of eight and this returns the block's first:
    // kFirstGroupAnim + 13 gives kFirstGroupAnim + 8; anims outside the range come back unchanged.
    if (anim < kFirstGroupAnim || anim > kLastGroupAnim) {
        return anim;
    }
    return static_cast<uint16_t>(kFirstGroupAnim + (anim - kFirstGroupAnim) / 8 * 8);
}

int Door::soundForAnimation(uint16_t anim) {
    // The sound follows the block, so all anims of a block share it; the range's last anim is used
    // as it is.
    const uint16_t g =
        anim >= kFirstGroupAnim && anim <= kLastGroupAnim - 1 ? groupStart(anim) : anim;
    return g == 1077 || g == 1101 ? 18 : 16;
}

Door::Door(uint16_t id, Map *map, uint16_t anim, StateDoors state)
    : Static(id, map, kStaticTypeDoor) {
    closeTimer_ = 0;
    animBase_ = anim;
    // Parity gives the orientation: from kFirstGroupAnim up even anims face EW, below it odd ones
    // do; EW is 1 by 256 units, NS 256 by 1, a thin slab through the tile.
    const bool ew = anim >= kFirstGroupAnim ? anim % 2 == 0 : anim % 2 != 0;
    orientation_ = ew ? kStaticOrientationEW : kStaticOrientationNS;
    setSize(ew ? 1 : 256, ew ? 256 : 1, kHeight);
    // Animations are registered before the state is set, since setStateTo plays their ids.
    registerAnimations(anim);
    doorSound_ = soundForAnimation(anim);
    setStateTo(state);
}

void Door::registerAnimations(uint16_t closed) {
    // The states use closed, closed + 2, + 4 and + 6; with setOrientation taking block start + 0
    // or + 1, the two orientations interleave in a block of eight.
    doorAnimClosed_ = player_->addAnimation(closed, kDoorOnce, kDoorFps, 0);
    doorAnimOpening_ =
        player_->addAnimation(static_cast<uint16_t>(closed + 2), kDoorOnce, kDoorFps, 0);
    doorAnimOpen_ =
        player_->addAnimation(static_cast<uint16_t>(closed + 4), kDoorOnce, kDoorFps, 0);
    doorAnimClosing_ =
        player_->addAnimation(static_cast<uint16_t>(closed + 6), kDoorOnce, kDoorFps, 0);
}

void Door::setStateTo(StateDoors state) {
    const StateDoors previous = doorState_;
    doorState_ = state;
    bool sound = false;
    // Every state but open blocks; open arms the close delay and closed clears it.
    switch (state) {
    case kStateDoorsClosed:
        blocker_ = true;
        player_->play(doorAnimClosed_);
        closeTimer_ = 0;
        break;
    case kStateDoorsClosing:
        blocker_ = true;
        player_->play(doorAnimClosing_);
        sound = true;
        break;
    case kStateDoorsOpen:
        blocker_ = false;
        player_->play(doorAnimOpen_);
        closeTimer_ = kCloseDelayMs;
        break;
    case kStateDoorsOpening:
        blocker_ = true;
        player_->play(doorAnimOpening_);
        sound = true;
        break;
    default:
        break;
    }
    cx_eng::SoundManager *sounds = cx_eng::SoundManager::singletonIfAny();
    // Sound plays only for opening or closing, only on a real change, and only with no mission or
    // the door in view; re-setting the same state, as setOrientation does, stays silent.
    if (!sound || previous == state || sounds == nullptr) {
        return;
    }
    const Mission *mission = MissionManager::currentMission();
    if (mission == nullptr || mission->isObjectInView(this)) {
        sounds->play(static_cast<unsigned long>(doorSound_));
    }
}

void Door::setOrientation(int orientation) {
    if (orientation == orientation_) {
        return;
    }
    orientation_ = orientation;
    const bool ew = orientation == kStaticOrientationEW;
    setSize(ew ? 1 : 256, ew ? 256 : 1, kHeight);
    const uint16_t anim = baseOrShownAnimation();
    // Outside the grouped range only the size follows the new orientation; the animations stay.
    if (anim < kFirstGroupAnim || anim > kLastGroupAnim) {
        return;
    }
    const auto closed = static_cast<uint16_t>(groupStart(anim) + (ew ? 1 : 0));
    registerAnimations(closed);
    doorSound_ = soundForAnimation(closed);
    // Replays the unchanged state with the new ids, so no sound plays.
    setStateTo(doorState_);
}

void Door::draw(const cx_eng::Point2D &screenPos) {
    drawPlain(screenPos);
}

void Door::handleHit(DamageToInflict &) {}

void Door::doUpdateState(unsigned int ms) {
    Mission *mission = MissionManager::currentMission();
    const bool ew = orientation_ == kStaticOrientationEW;
    // The door's cell and its neighbours along x for EW, along y for NS.
    const Cell cells[3] = {{ew ? pos_.tx - 1 : pos_.tx, ew ? pos_.ty : pos_.ty - 1},
                           {pos_.tx, pos_.ty},
                           {ew ? pos_.tx + 1 : pos_.tx, ew ? pos_.ty : pos_.ty + 1}};
    // The live peds of the door's cells.
    std::vector<PedInstance *> peds;
    // Peds are gathered only while closed or open; opening and closing run on their animation
    // alone.
    if (mission != nullptr && (doorState_ == kStateDoorsClosed || doorState_ == kStateDoorsOpen)) {
        for (const Cell &c : cells) {
            for (MapObject *o : objectsAt(*mission, c.x, c.y, pos_.tz)) {
                if (o->nature() == kNaturePed) {
                    auto *ped = static_cast<PedInstance *>(o);
                    if (ped->health() > 0) {
                        peds.push_back(ped);
                    }
                }
            }
        }
    }

    if (doorState_ == kStateDoorsClosed) {
        // Any live ped starts the opening, and each one is held at the door's tile until it is
        // open.
        if (!peds.empty()) {
            setStateTo(kStateDoorsOpening);
        }
        for (PedInstance *ped : peds) {
            ped->blockPathWith(this, false, pos_.tx, pos_.ty, pos_.tz, 0, 0);
        }
    } else if (doorState_ == kStateDoorsOpen) {
        for (PedInstance *ped : peds) {
            ped->unblockPath();
        }
        // While any ped stays in the cells, the close delay starts over.
        if (!peds.empty()) {
            closeTimer_ = kCloseDelayMs;
            return;
        }
        // Otherwise the delay counts down: 300 ms left and a 400 ms tick starts closing now; a 100
        // ms tick leaves 200.
        if (closeTimer_ <= static_cast<int>(ms)) {
            closeTimer_ = 0;
            setStateTo(kStateDoorsClosing);
        } else {
            closeTimer_ -= static_cast<int>(ms);
        }
    }
}

void Door::handleAnimationEnded() {
    const uint16_t ended = player_->currentPosition();
    // The state is set directly, not through setStateTo, so no sound plays; blocker, animation and
    // timer match what setStateTo would set.
    if (ended == doorAnimClosing_ && doorState_ == kStateDoorsClosing) {
        doorState_ = kStateDoorsClosed;
        blocker_ = true;
        player_->play(doorAnimClosed_);
        closeTimer_ = 0;
    } else if (ended == doorAnimOpening_ && doorState_ == kStateDoorsOpening) {
        doorState_ = kStateDoorsOpen;
        blocker_ = false;
        player_->play(doorAnimOpen_);
        closeTimer_ = kCloseDelayMs;
    }
}

// ---------------------------------------------------------------- LargeDoor

LargeDoor::LargeDoor(uint16_t id, Map *map, uint16_t anim) : Static(id, map, kStaticTypeLargeDoor) {
    // Only kAnimEW faces EW; any other anim is taken as NS.
    orientation_ = anim == kAnimEW ? kStaticOrientationEW : kStaticOrientationNS;
    setSizeForOrientation();
    registerAnimations(anim);
    // Starts closed without setStateTo; no grid cells are listed before initNavigationBlocker, so
    // nothing is reported yet.
    gateState_ = kStateDoorsClosed;
    blocker_ = true;
    player_->play(gateAnimClosed_);
}

LargeDoor::~LargeDoor() {
    // Gives back the cells it blocked on the mission it was bound to.
    if (gateMission_ != nullptr) {
        setCellsWalkable(gateMission_, true);
    }
}

void LargeDoor::registerAnimations(uint16_t closed) {
    // Three anims: closed, opening at + 1, closing at + 2; open reuses the closed one, which draw
    // hides.
    gateAnimClosed_ = player_->addAnimation(closed, kDoorOnce, kDoorFps, 0);
    gateAnimOpening_ =
        player_->addAnimation(static_cast<uint16_t>(closed + 1), kDoorOnce, kDoorFps, 0);
    gateAnimClosing_ =
        player_->addAnimation(static_cast<uint16_t>(closed + 2), kDoorOnce, kDoorFps, 0);
}

void LargeDoor::setSizeForOrientation() {
    const bool ew = orientation_ == kStaticOrientationEW;
    // EW is 64 by 384 units, NS 384 by 64: a tile and a half long.
    setSize(ew ? 64 : 384, ew ? 384 : 64, kHeight);
}

Mission *LargeDoor::mission() const {
    // The bound mission, else the current one.
    return gateMission_ != nullptr ? gateMission_ : MissionManager::currentMission();
}

void LargeDoor::setCellsWalkable(Mission *mission, bool walkable) {
    if (mission == nullptr) {
        return;
    }
    auto cells = mission->floodGrid().cells();
    // Only cells whose walkability really changes are reported: a gate going
    // from closing to closed changes none, and every change reported costs
    // the searches and labels that cross those cells.
    std::vector<int> changed;
    for (int index : blockedCells_) {
        // Indices outside the grid are skipped.
        if (index < 0 || static_cast<size_t>(index) >= cells.size()) {
            continue;
        }
        uint8_t &flags = cells[static_cast<size_t>(index)].flags;
        const bool was = (flags & FloodNode::kFlagWalkable) != 0;
        if (was == walkable) {
            continue;
        }
        flags = walkable ? static_cast<uint8_t>(flags | FloodNode::kFlagWalkable)
                         : static_cast<uint8_t>(flags & ~FloodNode::kFlagWalkable);
        changed.push_back(index);
    }
    if (!changed.empty()) {
        mission->navigationChanged(changed);
    }
}

void LargeDoor::setStateTo(StateDoors state) {
    gateState_ = state;
    // Only open frees the listed cells; opening keeps them blocked until the gate is fully open.
    // No sound plays here.
    switch (state) {
    case kStateDoorsClosed:
        blocker_ = true;
        player_->play(gateAnimClosed_);
        setCellsWalkable(mission(), false);
        break;
    case kStateDoorsClosing:
        blocker_ = true;
        player_->play(gateAnimClosing_);
        setCellsWalkable(mission(), false);
        break;
    case kStateDoorsOpen:
        // Open, the gate is not drawn at all.
        blocker_ = false;
        player_->play(gateAnimClosed_);
        setCellsWalkable(mission(), true);
        break;
    case kStateDoorsOpening:
        blocker_ = true;
        player_->play(gateAnimOpening_);
        setCellsWalkable(mission(), false);
        break;
    default:
        break;
    }
}

void LargeDoor::setOrientation(int orientation) {
    if (orientation == orientation_) {
        return;
    }
    orientation_ = orientation;
    registerAnimations(orientation == kStaticOrientationEW ? kAnimEW : kAnimNS);
    setSizeForOrientation();
    // Bound to a mission: the old cells are given back, then the new orientation's cells are
    // listed and blocked.
    if (gateMission_ != nullptr) {
        setCellsWalkable(gateMission_, true);
        initNavigationBlocker(gateMission_);
    } else {
        setStateTo(gateState_);
    }
}

void LargeDoor::initNavigationBlocker(Mission *mission) {
    // Lists the gate's cell and the two beside it (along y for EW, along x for NS), on its level
    // and the one below where the grid has them, taking only cells walkable now.
    gateMission_ = mission;
    blockedCells_.clear();
    // With no mission or an empty grid the list stays empty, though the mission is still bound.
    if (mission == nullptr || mission->floodGrid().empty()) {
        return;
    }
    const Grid<FloodNode> &grid = mission->floodGrid();
    const int w = grid.width();
    const int h = grid.height();
    const int levels = grid.depth();
    const bool ew = orientation_ == kStaticOrientationEW;
    const auto listIfWalkable = [&](int x, int y, int z) {
        if (grid.at(x, y, z).flags & FloodNode::kFlagWalkable) {
            blockedCells_.push_back(static_cast<int>(grid.index(x, y, z)));
        }
    };
    for (int i = -1; i <= 1; ++i) {
        const int x = ew ? pos_.tx : pos_.tx + i;
        const int y = ew ? pos_.ty + i : pos_.ty;
        if (x < 0 || x >= w || y < 0 || y >= h) {
            continue;
        }
        if (pos_.tz >= 0 && pos_.tz < levels) {
            listIfWalkable(x, y, pos_.tz);
        }
        if (pos_.tz > 0 && pos_.tz <= levels) {
            listIfWalkable(x, y, pos_.tz - 1);
        }
    }
    // Sorted and deduplicated so each cell is flipped and reported once.
    std::sort(blockedCells_.begin(), blockedCells_.end());
    blockedCells_.erase(std::unique(blockedCells_.begin(), blockedCells_.end()),
                        blockedCells_.end());
    // Blocked at once unless the gate is already open.
    if (gateState_ != kStateDoorsOpen) {
        setCellsWalkable(mission, false);
    }
}

void LargeDoor::draw(const cx_eng::Point2D &screenPos) {
    // An open gate is not drawn.
    if (gateState_ != kStateDoorsOpen) {
        drawPlain(screenPos);
    }
}

void LargeDoor::handleHit(DamageToInflict &) {}

void LargeDoor::doUpdateState(unsigned int) {
    Mission *m = MissionManager::currentMission();
    if (m == nullptr) {
        return;
    }
    const bool ew = orientation_ == kStaticOrientationEW;
    const int tx = pos_.tx;
    const int ty = pos_.ty;
    const int tz = pos_.tz;
    const int oNS = ew ? 0 : 1;
    const int oEW = ew ? 1 : 0;

    // The first vehicle of each approach cell, side A then side B.
    std::vector<ShootableMovableMapObject *> vehicles;
    // Vehicles are ignored while closing; each side has five approach cells, for EW the rows ty +
    // 1 (side A) and ty - 1 (side B) with x from tx - 2 to tx + 2.
    if (gateState_ != kStateDoorsClosing) {
        for (int side : {0, 1}) {
            for (int k = -2; k <= 2; ++k) {
                const int x = ew ? tx + k : (side == 0 ? tx - 1 : tx + 1);
                const int y = ew ? (side == 0 ? ty + 1 : ty - 1) : ty + k;
                if (MapObject *v = firstOf(*m, x, y, tz, kNatureVehicle)) {
                    vehicles.push_back(static_cast<ShootableMovableMapObject *>(v));
                }
            }
        }
    }
    // The peds of the nine gate cells; the crush cells are the middle row
    // across the road.
    std::vector<ShootableMovableMapObject *> crushed;
    std::vector<ShootableMovableMapObject *> others;
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            // The crush row is y = ty for EW, x = tx for NS.
            const bool crush = ew ? j == 0 : i == 0;
            for (MapObject *o : objectsAt(*m, tx + i, ty + j, tz)) {
                if (o->nature() == kNaturePed) {
                    (crush ? crushed : others)
                        .push_back(static_cast<ShootableMovableMapObject *>(o));
                }
            }
        }
    }

    switch (gateState_) {
    case kStateDoorsClosed: {
        // A vehicle starts the opening; vehicles wait without a tile, and each ped is held at the
        // gate's tile, the flag true only when no vehicle is opening it.
        const bool opening = !vehicles.empty();
        if (opening) {
            setStateTo(kStateDoorsOpening);
        }
        for (ShootableMovableMapObject *v : vehicles) {
            v->blockPathWith(this, false, 0, 0, 0, 0, 0);
        }
        for (auto *group : {&crushed, &others}) {
            for (ShootableMovableMapObject *p : *group) {
                p->blockPathWith(this, !opening, tx, ty, tz, oNS, oEW);
            }
        }
        break;
    }
    case kStateDoorsOpen: {
        for (ShootableMovableMapObject *v : vehicles) {
            v->unblockPath();
        }
        // While vehicles remain, everything is let go and the gate stays open.
        if (!vehicles.empty()) {
            for (auto *group : {&crushed, &others}) {
                for (ShootableMovableMapObject *p : *group) {
                    p->unblockPath();
                }
            }
            break;
        }
        // With no vehicle the gate starts closing at once, with no delay: peds off the middle row
        // are held and those on it take a crush hit of kCrushValue.
        setStateTo(kStateDoorsClosing);
        for (ShootableMovableMapObject *p : others) {
            p->blockPathWith(this, true, tx, ty, tz, oNS, oEW);
        }
        for (ShootableMovableMapObject *p : crushed) {
            DamageToInflict d;
            d.dtype = kDmgTypeCrush;
            d.dvalue = DamageToInflict::kCrushValue;
            p->handleHit(d);
        }
        break;
    }
    case kStateDoorsOpening:
        // Opening holds vehicles and peds alike until the gate is open.
        for (ShootableMovableMapObject *v : vehicles) {
            v->blockPathWith(this, false, 0, 0, 0, 0, 0);
        }
        for (auto *group : {&crushed, &others}) {
            for (ShootableMovableMapObject *p : *group) {
                p->blockPathWith(this, true, tx, ty, tz, oNS, oEW);
            }
        }
        break;
    // Closing does nothing here; handleAnimationEnded finishes it.
    default:
        break;
    }
}

void LargeDoor::handleAnimationEnded() {
    const uint16_t ended = player_->currentPosition();
    // Goes through setStateTo, so reaching closed or open also updates the grid cells.
    if (ended == gateAnimClosing_ && gateState_ == kStateDoorsClosing) {
        setStateTo(kStateDoorsClosed);
    } else if (ended == gateAnimOpening_ && gateState_ == kStateDoorsOpening) {
        setStateTo(kStateDoorsOpen);
    }
}

} // namespace cx_knl
