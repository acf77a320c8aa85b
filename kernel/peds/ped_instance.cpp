#include "kernel/peds/ped_instance.h"

#include <algorithm>

namespace cx_knl {

namespace {

constexpr double kMinAccuracy = 0.05;
constexpr double kMaxAccuracy = 0.98;
// Stands in for a base accuracy the character statistics left unset.
constexpr double kFallbackAccuracy = 0.5;

bool isPlayerSide(const PedInstance &p) {
    return p.isOurAgent() != 0 || p.persuader() != nullptr;
}

} // namespace

PedInstance::PedInstance(uint16_t id, Map *map, PedType type, bool ourAgent, int baseSpeed)
    : ShootableMovableMapObject(id, map, kNaturePed, baseSpeed), type_(type),
      ourAgent_(ourAgent ? 1 : 0) {
    animationSlots_.fill(kNoAnimation);
    unblockPath();
}

PedInstance::~PedInstance() = default;

void PedInstance::draw(const cx_eng::Point2D & /*screenPos*/) {
    // Peds are drawn from their animation slots, which the animation code fills.
}

void PedInstance::doUpdateState(unsigned int ms) {
    if (boardingCooldown_ > 0) {
        boardingCooldown_ = std::max(0, boardingCooldown_ - static_cast<int>(ms));
    }
}

bool PedInstance::initMovementToDestination(Mission * /*mission*/,
                                            const TilePoint & /*destination*/) {
    // No path-finding yet: a ped stays where it stands.
    return false;
}

bool PedInstance::doMove(unsigned int /*ms*/) {
    return false;
}

void PedInstance::putInVehicle(Vehicle *vehicle) {
    setOnMap(false);
    vehicle_ = vehicle;
}

bool PedInstance::isFriendlyFireProtected(const PedInstance *other) const {
    if (other == nullptr) {
        return false;
    }
    if (other == this) {
        return true;
    }
    if (isPlayerSide(*this) && isPlayerSide(*other)) {
        return true;
    }
    return groupId_ == other->groupId_;
}

bool PedInstance::getAccuracy(double &out) {
    double accuracy = 0.0;
    if (groupSubId_ == kPedTypeAgent) {
        accuracy = std::min(perception_.amount() / 100.0, 1.0) * 0.75 + 0.1;
        // The eyes count five times any other part; the chest not at all.
        static constexpr std::pair<Mod::EModType, double> kModBonus[] = {
            {Mod::kModTypeEyes, 0.05},  {Mod::kModTypeBrain, 0.01}, {Mod::kModTypeArms, 0.01},
            {Mod::kModTypeHeart, 0.01}, {Mod::kModTypeLegs, 0.01},
        };
        for (const auto &[part, perVersion] : kModBonus) {
            if (const Mod *mod = slot(part)) {
                accuracy += perVersion * (mod->version() + 1);
            }
        }
        // Adrenaline shakes the aim.
        const double adrenalineMultiplier = adrenaline_.getMultiplier();
        if (adrenalineMultiplier > 1.0) {
            accuracy -= 0.05 * (adrenalineMultiplier - 1.0);
        }
    } else {
        if (baseAccuracy_ <= 0.0) {
            baseAccuracy_ = kFallbackAccuracy;
        }
        accuracy = baseAccuracy_ * (perception_.getMultiplier() * 0.5);
    }
    out = std::clamp(accuracy, kMinAccuracy, kMaxAccuracy);
    return true;
}

} // namespace cx_knl
