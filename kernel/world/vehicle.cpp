/*
 * Holds the behaviour shared by every vehicle: drawing with a direction that settles with
 * hysteresis, the normal, burning and destroyed animations, damage that sets it burning at zero
 * health, and passenger bookkeeping. Each update first prunes the list of peds spared from being
 * run over, then moves; a vehicle that moved crushes the peds in its reach, while a standing train
 * wagon takes nearby NPCs in instead. Every add and drop path ends in takeIn or letOut, and letOut
 * records the ped that got out so the vehicle spares it until it is clear of reach. The driver
 * pointer always names a ped that setDriver has also taken in.
 */
#include "kernel/world/vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/system.h"
#include "kernel/missions/mission.h"
#include "kernel/missions/mission_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/peds/walk_actions.h"
#include "kernel/world/train.h"

namespace cx_knl {

namespace {

// Screen limits below which a vehicle is not drawn; the left one is wider
// when zoomed, as the view then starts further out.
constexpr int kDrawLeftLimit = 90;
constexpr int kDrawLeftLimitZoomed = -128;
constexpr int kDrawTopLimit = -128;

// Squares in 64 bits, so the sum of two squared coordinate differences does not overflow int.
int64_t vehicleSquared(int64_t v) {
    return v * v;
}

} // namespace

// The kNatureVehicle nature is what lets cars recognise other vehicles among map objects and cast
// them to Vehicle.
Vehicle::Vehicle(uint16_t id, uint8_t type, Map *map, int baseSpeed)
    : ShootableMovableMapObject(id, map, kNatureVehicle, baseSpeed), type_(type) {}

Vehicle::~Vehicle() {
    // Each round removes the front: Vehicle::dropPassenger finds it by id, and letOut erases the
    // first entry with that id, which is the front itself.
    while (!passengers_.empty()) {
        Vehicle::dropPassenger(passengers_.front());
    }
}

// Example: drawn quarter 1 (centre 64), dir_ 96 gives a = 32 < 36, so the picture stays on 1 even
// if the computed quarter is now 2; at dir_ 101, a = 37 and it switches.
void Vehicle::settleDrawnDirection() const {
    const int s = getDiscreteDirection(4);
    // A standing vehicle, or one with no valid drawn quarter yet (kNoDrawnDirection), takes the
    // computed quarter at once with no hysteresis.
    if (speed_ == 0 || drawnDirection_ < 0 || drawnDirection_ > 3) {
        drawnDirection_ = static_cast<int8_t>(s);
        return;
    }
    if (s == drawnDirection_) {
        return;
    }
    int a = std::abs(dir_ - 64 * drawnDirection_);
    // Shortest way round the 256-unit circle: drawn 0 and dir_ 250 give a = 250, which becomes 6.
    if (a > 128) {
        a = 256 - a;
    }
    if (a >= kDrawnDirectionHysteresis) {
        drawnDirection_ = static_cast<int8_t>(s);
    }
}

uint16_t Vehicle::getDirectionAnimOffset() const {
    settleDrawnDirection();
    const int d = drawnDirection_;
    // Trains have fewer pictures per direction: a wagon uses d & 1, so quarters 0 and 2 share one
    // offset, as do 1 and 3; cars step by two per quarter.
    switch (type_) {
    case kVehicleTypeTrainHead:
        return static_cast<uint16_t>(d);
    case kVehicleTypeTrainBody:
        return static_cast<uint16_t>(d & 1);
    default:
        return static_cast<uint16_t>(2 * d);
    }
}

void Vehicle::draw(const cx_eng::Point2D &screenPos) {
    const cx_eng::Point2D q = addOffs(screenPos);
    // Any zoom more than 0.01 away from 1.0 counts as zoomed, which absorbs floating-point error
    // in the zoom factor.
    const int left =
        std::abs(cx_eng::g_mapZoom - 1.0) > 0.01 ? kDrawLeftLimitZoomed : kDrawLeftLimit;
    if (q.x < left || q.y < kDrawTopLimit) {
        return;
    }
    const uint16_t offset = getDirectionAnimOffset();
    if (player_) {
        player_->draw(q, offset, 0);
    }
}

uint16_t Vehicle::getDrawAnimation() const {
    const uint16_t offset = getDirectionAnimOffset();
    // Without a player only the direction offset remains, as if the animation id were 0.
    if (!player_) {
        return offset;
    }
    return static_cast<uint16_t>(player_->currentAnimation() + offset);
}

uint8_t Vehicle::getDrawFrame() const {
    return player_ ? player_->currentFrame() : 0;
}

void Vehicle::setAnimations(uint16_t base) {
    // The base is stored even without a player; the three animation ids then keep their previous
    // values.
    baseAnimation_ = base;
    if (!player_) {
        return;
    }
    // The burning animation's frame rate equals its id step.
    int burnStep = 8;
    // Example: a car with base 100 gets normal 100, burning 108 and wreck 112; a train head gets
    // 104 and 108; a wagon gets 102 and 104.
    int wreckStep = 12;
    if (type_ == kVehicleTypeTrainHead) {
        burnStep = 4;
        wreckStep = 8;
    } else if (type_ == kVehicleTypeTrainBody) {
        burnStep = 2;
        wreckStep = 4;
    }
    animNormal_ = player_->addAnimation(base, cx_eng::kAnimationModeOnce, 8, 0);
    animBurning_ =
        player_->addAnimation(static_cast<uint16_t>(base + burnStep), cx_eng::kAnimationModeLoop,
                              static_cast<uint8_t>(burnStep), kBurningTime);
    animDestroyed_ = player_->addAnimation(static_cast<uint16_t>(base + wreckStep),
                                           cx_eng::kAnimationModeOnce, 8, 0);
}

void Vehicle::playNormalAnimation() {
    if (player_) {
        player_->play(animNormal_);
    }
}

void Vehicle::playBurningAnimation() {
    if (player_) {
        player_->play(animBurning_);
    }
}

void Vehicle::playDestroyedAnimation() {
    if (player_) {
        player_->play(animDestroyed_);
    }
}

void Vehicle::handleAnimationEnded() {
    // The queue checks make sure animBurning_ names a queued animation before it is compared with
    // the current position, so only the end of the burning loop leads to the wreck.
    if (player_ && player_->queueSize() > 0 && animBurning_ < player_->queueSize() &&
        player_->currentPosition() == animBurning_) {
        playDestroyedAnimation();
    }
}

void Vehicle::handleHit(DamageToInflict &damage) {
    // A wreck ignores further hits, and health is clamped at 0. Example: health 30 hit for 50
    // gives left -20, health 0 and the burning animation; passengers are not touched here.
    if (health_ < 1) {
        return;
    }
    const int left = health_ - damage.dvalue;
    health_ = std::max(0, left);
    if (left <= 0) {
        playBurningAnimation();
    }
}

void Vehicle::doUpdateState(unsigned int ms) {
    if (health_ < 1) {
        return;
    }
    Mission *m = MissionManager::currentMission();
    // Pruning comes before the move, so a ped that stepped clear of reach in the last tick can be
    // run over in this one.
    forgetPedsClearOfReach(m);
    // doMove returning true means the vehicle advanced this tick; only then are peds checked for
    // being run over.
    if (doMove(ms)) {
        if (m != nullptr) {
            checkRunOverPeds(m);
        }
        return;
    }
    // Only standing wagons take passengers in; a wagon never moves itself.
    if (type_ == kVehicleTypeTrainBody && m != nullptr && speedForBoarding(m) == 0) {
        checkBoardingNPCs(m);
    }
}

int Vehicle::speedForBoarding(const Mission *mission) const {
    if (type_ == kVehicleTypeTrainBody) {
        // A wagon has no speed of its own that matters: the locomotive holding it decides, and a
        // wagon in no train falls back to its own speed_.
        if (const TrainHead *head = findTrainOf(mission)) {
            return head->speed();
        }
    }
    return speed_;
}

TrainHead *Vehicle::findTrainOf(const Mission *mission) const {
    if (type_ != kVehicleTypeTrainBody) {
        return nullptr;
    }
    return TrainHead::findTrainHolding(mission, this);
}

void Vehicle::checkRunOverPeds(Mission *mission) {
    if (mission == nullptr || health_ < 1) {
        return;
    }
    const WorldPoint me = worldPosition();
    // Only living peds on foot inside the reach and not spared are crushed, each with owner and
    // origin set to this vehicle.
    for (PedInstance *p : mission->peds()) {
        if (p == nullptr || p->health() < 1 || p->inVehicle() != nullptr) {
            continue;
        }
        if (!isWithinRunOverReach(p) || isSparedFromRunOver(p)) {
            continue;
        }
        DamageToInflict d;
        d.dtype = kDmgTypeCrush;
        d.dvalue = DamageToInflict::kCrushValue;
        d.originPt = me;
        d.owner = this;
        p->handleHit(d);
    }
    if (type_ == kVehicleTypeTrainHead) {
        // The type code alone does not prove the class, so the cast is checked before the chain's
        // wagons are tested.
        if (auto *head = dynamic_cast<TrainHead *>(this)) {
            head->checkRunOverPedsOfChain(mission);
        }
    }
}

bool Vehicle::isWithinRunOverReach(const PedInstance *ped) const {
    // Height difference in world units: levels times kLevelUnits plus the z offsets. The
    // horizontal test is a circle: a ped 40 and 50 units off gives 1600 + 2500 = 4100 > 4096 and
    // is out of reach.
    const int dz = (tileZ() - ped->tileZ()) * WorldPoint::kLevelUnits + offZ() - ped->offZ();
    const WorldPoint me = worldPosition();
    const WorldPoint pw = ped->worldPosition();
    return std::abs(dz) <= kRunOverHeight &&
           vehicleSquared(pw.x - me.x) + vehicleSquared(pw.y - me.y) <= kRunOverRadiusSquared;
}

void Vehicle::forgetPedsClearOfReach(const Mission *mission) {
    if (mission == nullptr) {
        // Without a mission nothing can be checked, so every spared ped loses protection.
        leftWithinReach_.clear();
        return;
    }
    // The mission editor may remove a ped: only those still listed are asked.
    const std::vector<PedInstance *> &peds = mission->peds();
    // Peds leave the list once they are gone from the mission, dead, aboard a vehicle or out of
    // reach; only letOut adds them again.
    std::erase_if(leftWithinReach_, [this, &peds](const PedInstance *p) {
        return std::find(peds.begin(), peds.end(), p) == peds.end() || p->health() < 1 ||
               p->inVehicle() != nullptr || !isWithinRunOverReach(p);
    });
}

bool Vehicle::isSparedFromRunOver(const PedInstance *ped) const {
    return std::find(leftWithinReach_.begin(), leftWithinReach_.end(), ped) !=
           leftWithinReach_.end();
}

bool Vehicle::isTrainMoving(Mission *mission) const {
    if (mission == nullptr) {
        return false;
    }
    // For a car this is simply whether its own speed is non-zero.
    return speedForBoarding(mission) != 0;
}

void Vehicle::checkBoardingNPCs(Mission *mission) {
    if (mission == nullptr || health_ < 1 || speedForBoarding(mission) != 0) {
        return;
    }
    // A train with a wreck in it goes nowhere: whoever boarded would stay
    // inside for good.
    if (const TrainHead *head = findTrainOf(mission); head != nullptr && !head->isChainIntact()) {
        return;
    }
    const WorldPoint me = worldPosition();
    for (PedInstance *p : mission->peds()) {
        if (p == nullptr || p->health() < 1 || p->inVehicle() != nullptr) {
            continue;
        }
        // Player agents, persuaded peds, peds still on boarding cooldown and peds with scripted
        // records are left alone.
        if ((p->isOurAgent() & 1) != 0 || p->persuader() != nullptr) {
            continue;
        }
        if (p->boardingCooldown() != 0 || !p->scriptedRecords().empty()) {
            continue;
        }
        const WorldPoint pw = p->worldPosition();
        // Unlike the run-over reach, this distance includes height.
        if (vehicleSquared(pw.x - me.x) + vehicleSquared(pw.y - me.y) + vehicleSquared(pw.z - me.z) >
            kBoardingDistanceSquared) {
            continue;
        }
        // The ped's actions are cleared before it is hidden in the wagon.
        p->destroyAllActions(true);
        addPassenger(p);
    }
}

void Vehicle::takeIn(PedInstance *ped) {
    // A ped aboard must not stay on the spared list; letOut adds it back when it gets out.
    std::erase(leftWithinReach_, ped);
    passengers_.push_back(ped);
    ped->putInVehicle(this);
}

bool Vehicle::letOut(const PedInstance *ped) {
    const auto it = std::find_if(passengers_.begin(), passengers_.end(),
                                 [ped](const PedInstance *p) { return p->id() == ped->id(); });
    if (it == passengers_.end()) {
        return false;
    }
    // The entry is recorded before the erase, which would invalidate the iterator, and only once,
    // so the list holds no duplicates.
    if (!isSparedFromRunOver(*it)) {
        leftWithinReach_.push_back(*it);
    }
    passengers_.erase(it);
    return true;
}

void Vehicle::addPassenger(PedInstance *ped) {
    // Duplicates are judged by id, as in containsPed.
    if (ped == nullptr || containsPed(ped)) {
        return;
    }
    takeIn(ped);
}

void Vehicle::dropPassenger(PedInstance *ped) {
    if (ped == nullptr) {
        return;
    }
    // The driver pointer is cleared even for a ped that is not aboard.
    if (ped == driver_) {
        driver_ = nullptr;
    }
    if (!Vehicle::containsPed(ped)) {
        return;
    }
    // The ped leaves the vehicle before its entry is removed and it is put on the spared list.
    ped->leaveVehicle();
    letOut(ped);
}

void Vehicle::dropAllPassengers() {
    // A subclass's drop always takes the first entry out, so this ends.
    while (!passengers_.empty()) {
        const size_t before = passengers_.size();
        dropPassenger(passengers_.front());
        // If an override left the count unchanged, the base drop is forced on the front, so the
        // loop always ends.
        if (passengers_.size() == before) {
            Vehicle::dropPassenger(passengers_.front());
        }
    }
}

bool Vehicle::containsPed(const PedInstance *ped) const {
    if (ped == nullptr) {
        return false;
    }
    return std::any_of(passengers_.begin(), passengers_.end(),
                       [ped](const PedInstance *p) { return p->id() == ped->id(); });
}

bool Vehicle::containsOurAgents() const {
    return std::any_of(passengers_.begin(), passengers_.end(),
                       [](const PedInstance *p) { return p->isOurAgent() != 0; });
}

bool Vehicle::containsHostilesForPed(PedInstance *ped, unsigned int mask) const {
    return ped != nullptr &&
           std::any_of(passengers_.begin(), passengers_.end(),
                       [ped, mask](PedInstance *p) { return ped->isHostileTo(p, mask); });
}

void Vehicle::setDriver(PedInstance *ped, bool force) {
    if (ped == nullptr) {
        if (driver_ != nullptr) {
            PedInstance *former = driver_;
            // Clearing driver_ before the drop keeps an override such as the car's from treating
            // the ped as driver and clearing the route or picking a successor.
            driver_ = nullptr;
            dropPassenger(former);
        }
        return;
    }
    // Example: with a civilian driving, setDriver(agent, false) throws the civilian out and sends
    // it walking. With an agent driving, setDriver(civilian, true) moves the pointer only, and the
    // agent stays aboard.
    if (driver_ != nullptr && driver_ != ped && driver_->isOurAgent() != 1 &&
        (force || ped->isOurAgent() == 1)) {
        PedInstance *old = driver_;
        driver_ = nullptr;
        dropPassenger(old);
        old->destroyAllActions(true);
        old->addToDefaultActions(new WalkToDirectionAction());
    }
    if (force || driver_ == nullptr) {
        driver_ = ped;
    }
    // The new driver is taken in even when the pointer stayed on the old driver.
    if (!containsPed(ped)) {
        takeIn(ped);
    }
}

} // namespace cx_knl
