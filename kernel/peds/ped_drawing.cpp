#include <cmath>

#include "engine/system.h"
#include "kernel/missions/ped_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

namespace {

// Left edge of the map view at the normal zoom: a ped further left would sit
// under the control panel.
constexpr int kMinDrawX = 110;
// How far off the view a ped is still drawn, so that its sprite slides in.
constexpr int kDrawMargin = -64;
constexpr double kZoomTolerance = 0.01;

// A sector of the direction, 0..n-1.
int sector(const MapObject &o, int n) {
    return o.getDiscreteDirection(n) % n;
}

} // namespace

void PedInstance::draw(const cx_eng::Point2D &screenPos) {
    drawAt(addOffs(screenPos), true);
}

void PedInstance::drawSelectorAnim(const cx_eng::Point2D &pos) {
    drawAt(pos, false);
}

void PedInstance::drawAt(const cx_eng::Point2D &pos, bool checkLimits) {
    if (!player_) {
        return;
    }
    if (checkLimits) {
        const bool zoomed = std::fabs(cx_eng::g_mapZoom - 1.0) > kZoomTolerance;
        if (pos.x < (zoomed ? kDrawMargin : kMinDrawX) || pos.y < kDrawMargin || !isOnMap()) {
            return;
        }
    }
    int colour = 0;
    if (selectedWeapon_ != nullptr &&
        selectedWeapon_->isInstanceOf(Weapon::kWeaponTypeCloneShield)) {
        // A disguise shows its own colours.
        colour = -1;
    } else if (faction_ >= 0) {
        colour = faction_;
    } else if (type_ == kPedTypeAgent && ourAgent_ == 0 && !isPersuaded()) {
        colour = id_ / 8;
    }
    int offset = 0;
    if (isPlayingDirectionalSlot()) {
        offset = sector(*this, 8);
    } else if (isPlayingSlot(kSlotHit) || isPlayingSlot(kSlotVaporize)) {
        offset = sector(*this, 4);
    }
    player_->draw(pos, static_cast<uint16_t>(offset), colour);
}

uint16_t PedInstance::getDrawAnimation() const {
    uint16_t id = player_ ? player_->currentAnimation() : 0;
    if (id == 0) {
        id = baseAnimation_ != 0 ? baseAnimation_ : PedManager::getDefaultBaseAnim(type_);
    }
    int offset = 0;
    if (isPlayingDirectionalSlot()) {
        offset = sector(*this, 8);
    } else if (isPlayingSlot(kSlotHit) || isPlayingSlot(kSlotVaporize)) {
        offset = sector(*this, 4);
    } else if (isPlayingSlot(kSlotPickupOrDrop) || isPlayingSlot(kSlotPersuaded) ||
               isPlayingSlot(kSlotSink) || isPlayingSlot(kSlotDead) ||
               isPlayingSlot(kSlotDeadAgent) || isPlayingSlot(kSlotDeadBurnt)) {
        offset = 0;
    } else if (health_ > 0) {
        offset = sector(*this, 8);
    }
    return static_cast<uint16_t>(id + offset);
}

uint8_t PedInstance::getDrawFrame() const {
    return player_ ? player_->currentFrame() : 0;
}

} // namespace cx_knl
