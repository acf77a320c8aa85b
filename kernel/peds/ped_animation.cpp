/*
 * Builds each ped's table of animation slots from a base animation id, and chooses which slot to
 * play from the ped's action state and the animation group of its weapon. The slots hold indices
 * into the ped's animation player's queue. Four tables of kNumWeaponGroups slots (stand, walk,
 * stand and shoot, walk and shoot) come first, then the single slots. Queries such as isDying
 * compare the player's current position with slot values. Every play and query needs a player,
 * which setAnimations creates.
 */
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "kernel/peds/action.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"

namespace cx_knl {

namespace {

using cx_eng::AnimationMode;
using cx_eng::kAnimationModeLoop;
using cx_eng::kAnimationModeOnce;

// Frames per second for every weapon-table and disguise animation.
constexpr uint8_t kDefaultFps = 8;

// One slot of the four weapon tables: the agents' fixed id and, for every
// other ped, an offset from its base (or a fixed id), or the index of an
// earlier slot to share, or nothing.
struct WeaponSlotAnimation {
    // kAnimation adds an animation; kSameAs copies an earlier slot's value; kUnset leaves the slot
    // as kNoAnimation.
    enum Kind { kAnimation, kSameAs, kUnset };
    Kind kind;
    uint16_t agentId;
    uint16_t other; // offset from the base, or a fixed id when `fixed`
    bool fixed;
    AnimationMode mode;
    int sameAs;
};

// Agents get agentId; any other ped gets its base plus the offset.
constexpr WeaponSlotAnimation anim(uint16_t agentId, uint16_t offset, AnimationMode mode) {
    return {WeaponSlotAnimation::kAnimation, agentId, offset, false, mode, 0};
}
// Every ped, agent or not, gets the same id.
constexpr WeaponSlotAnimation fixedAnim(uint16_t id, AnimationMode mode) {
    return {WeaponSlotAnimation::kAnimation, id, id, true, mode, 0};
}
// Slots are filled in order, so the slot copied must come earlier in the table.
constexpr WeaponSlotAnimation sameAs(int slot) {
    return {WeaponSlotAnimation::kSameAs, 0, 0, false, kAnimationModeOnce, slot};
}
constexpr WeaponSlotAnimation unset() {
    return {WeaponSlotAnimation::kUnset, 0, 0, false, kAnimationModeOnce, 0};
}

constexpr AnimationMode kOnce = kAnimationModeOnce;
constexpr AnimationMode kLoop = kAnimationModeLoop;

// Stand, walk, stand and shoot, walk and shoot, each by weapon group 0..10.
constexpr WeaponSlotAnimation kWeaponSlots[PedInstance::kNumWeaponGroups * 4] = {
    // Stand.
    anim(1, 0, kOnce),
    anim(25, 24, kOnce),
    anim(33, 24, kOnce),
    anim(41, 24, kLoop),
    anim(49, 24, kOnce),
    anim(17, 0, kLoop),
    anim(25, 24, kOnce),
    anim(25, 24, kOnce),
    anim(25, 24, kOnce),
    anim(25, 24, kOnce),
    fixedAnim(1537, kOnce),
    // Walk.
    anim(9, 8, kLoop),
    anim(65, 64, kLoop),
    anim(73, 64, kLoop),
    anim(81, 64, kLoop),
    anim(89, 64, kLoop),
    anim(57, 24, kLoop),
    anim(65, 64, kLoop),
    anim(65, 64, kLoop),
    anim(65, 64, kLoop),
    anim(65, 64, kLoop),
    fixedAnim(1545, kLoop),
    // Stand and shoot.
    sameAs(0),
    anim(105, 104, kOnce),
    anim(113, 104, kLoop),
    anim(129, 104, kLoop),
    anim(137, 104, kOnce),
    unset(),
    anim(105, 104, kLoop),
    anim(121, 104, kOnce),
    anim(105, 104, kOnce),
    anim(105, 104, kOnce),
    sameAs(10),
    // Walk and shoot.
    sameAs(11),
    anim(153, 104, kOnce),
    anim(161, 104, kOnce),
    anim(177, 104, kOnce),
    anim(185, 104, kOnce),
    unset(),
    anim(153, 104, kOnce),
    anim(169, 104, kOnce),
    anim(153, 104, kOnce),
    anim(105, 104, kOnce),
    sameAs(21),
};

// Slots 44..55, the same for every ped.
struct SingleSlotAnimation {
    uint16_t id;
    bool fromBase;
    AnimationMode mode;
    uint8_t fps;
    uint32_t duration;
};
// Entries fill the slots after the weapon tables in order, so an entry's position decides its
// slot. Those with fromBase add the ped's base to id.
constexpr SingleSlotAnimation kSingleSlots[] = {
    {192, true, kOnce, 8, 0},  // pick up or put down
    {193, true, kOnce, 6, 0},  // hit
    {205, true, kOnce, 8, 0},  // dying
    {206, true, kOnce, 2, 0},  // dead
    {197, true, kOnce, 6, 0},  // vaporise
    {201, true, kOnce, 6, 0},  // sink
    {205, false, kOnce, 2, 0}, // dead agent
    {209, false, kLoop, 8, 0}, // walk burning
    {210, false, kOnce, 6, 0}, // dying burning
    {211, false, kLoop, 8, static_cast<uint32_t>(PedInstance::kTimeToSmokeBurn)}, // smoking
    {828, false, kOnce, 2, 0},                                                    // dead burnt
    {236, false, kLoop, 12, 1500},                                                // persuaded
};
// The two tables together must fill every slot exactly.
static_assert(PedInstance::kNumWeaponGroups * 4 + std::size(kSingleSlots) ==
              PedInstance::kNumAnimationSlots);

// The animations that show a ped already dead or on its way there.
constexpr int kDeathSlots[] = {
    PedInstance::kSlotDying,     PedInstance::kSlotDyingBurning, PedInstance::kSlotSmoking,
    PedInstance::kSlotDeadBurnt, PedInstance::kSlotDead,         PedInstance::kSlotDeadAgent,
    PedInstance::kSlotVaporize,  PedInstance::kSlotSink,
};

} // namespace

// For example, a non-agent with base 1000 gets id 1024 for stand slot 1, from anim(25, 24). An
// agent gets 25. Walk-and-shoot slot 33 is sameAs(11), so it copies the walk slot of group 0.
void PedInstance::setAnimations(uint16_t base) {
    baseAnimation_ = base;
    // A new set replaces the old one: the player starts again from an empty list.
    player_ = createAnimationPlayer();
    disguiseAnimations_.clear();
    animationSlots_.fill(kNoAnimation);
    const bool agent = type_ == kPedTypeAgent;
    for (size_t slot = 0; slot < std::size(kWeaponSlots); ++slot) {
        const WeaponSlotAnimation &a = kWeaponSlots[slot];
        switch (a.kind) {
        case WeaponSlotAnimation::kUnset:
            break;
        case WeaponSlotAnimation::kSameAs:
            animationSlots_[slot] = animationSlots_[static_cast<size_t>(a.sameAs)];
            break;
        case WeaponSlotAnimation::kAnimation: {
            const uint16_t id =
                agent || a.fixed ? a.agentId : static_cast<uint16_t>(base + a.other);
            animationSlots_[slot] = player_->addAnimation(id, a.mode, kDefaultFps, 0);
            break;
        }
        }
    }
    // The single slots start right after the weapon tables, at 4 × kNumWeaponGroups.
    size_t slot = std::size(kWeaponSlots);
    for (const SingleSlotAnimation &a : kSingleSlots) {
        const uint16_t id = a.fromBase ? static_cast<uint16_t>(base + a.id) : a.id;
        animationSlots_[slot++] = player_->addAnimation(id, a.mode, a.fps, a.duration);
    }
}

int PedInstance::weaponAnimationGroup() const {
    if (selectedWeapon_ == nullptr || selectedWeapon_->getWeapon() == nullptr) {
        return 0;
    }
    // The group comes from the weapons table: one outside the slot tables
    // would index past them.
    const int group = selectedWeapon_->getWeapon()->pedAnimGroup();
    // No weapon, or a group out of range, falls back to group 0.
    return group >= 0 && group < kNumWeaponGroups ? group : 0;
}

// Disguise animations are added to the player only once, as a stand and walk pair per base, and
// are reused afterwards. A random pair then fills all four clone-shield slots. For example, pick 2
// uses entries 4 (stand) and 5 (walk).
void PedInstance::pickCloneShieldDisguise() {
    if (!player_) {
        return;
    }
    if (disguiseAnimations_.empty()) {
        for (uint16_t base : kDisguiseBases) {
            disguiseAnimations_.push_back(
                player_->addAnimation(base, kAnimationModeOnce, kDefaultFps, 0));
            disguiseAnimations_.push_back(player_->addAnimation(
                static_cast<uint16_t>(base + 8), kAnimationModeLoop, kDefaultFps, 0));
        }
    }
    const size_t pick = static_cast<size_t>(std::rand()) % kDisguiseBases.size();
    const uint16_t stand = disguiseAnimations_[2 * pick];
    const uint16_t walk = disguiseAnimations_[2 * pick + 1];
    animationSlots_[kSlotStand + kWeaponGroupCloneShield] = stand;
    animationSlots_[kSlotStandAndShoot + kWeaponGroupCloneShield] = stand;
    animationSlots_[kSlotWalk + kWeaponGroupCloneShield] = walk;
    animationSlots_[kSlotWalkAndShoot + kWeaponGroupCloneShield] = walk;
}

void PedInstance::synchDrawnAnimWithActionState() {
    if (health_ <= 0) {
        return;
    }
    switch (actionState_) {
    case kPedActionStateStand:
    case kPedActionStateWalk:
        playStandOrWalkAnimation();
        break;
    case kPedActionStateStandAndShoot:
        playStandAndShootAnimation();
        break;
    case kPedActionStateWalkAndShoot:
        playWalkAndShootAnimation();
        break;
    default:
        // Hit, pick-up and put-down actions play their own animations.
        break;
    }
}

void PedInstance::playStandOrWalkAnimation() {
    // A current action that is waiting keeps whatever animation is playing.
    if (health_ <= 0 || !player_ || (currentAction_ != nullptr && currentAction_->isWaiting())) {
        return;
    }
    // A ped stepping aside from a vehicle is drawn walking even at speed 0.
    const bool walking = speed_ != 0 || avoidingVehicle_ != 0;
    const int table = walking ? kSlotWalk : kSlotStand;
    player_->play(animationSlots_[static_cast<size_t>(table + weaponAnimationGroup())]);
}

void PedInstance::playStandAndShootAnimation() {
    if (health_ > 0 && player_) {
        player_->play(
            animationSlots_[static_cast<size_t>(kSlotStandAndShoot + weaponAnimationGroup())]);
    }
}

void PedInstance::playWalkAndShootAnimation() {
    if (health_ > 0 && player_) {
        player_->play(
            animationSlots_[static_cast<size_t>(kSlotWalkAndShoot + weaponAnimationGroup())]);
    }
}

void PedInstance::playSingleAnimation(int slot, bool stopsShooting) {
    if (stopsShooting) {
        destroyUseWeaponAction();
    }
    if (player_) {
        player_->play(animationSlots_[static_cast<size_t>(slot)], 0);
    }
}

void PedInstance::playPickupOrDropAnimation() {
    playSingleAnimation(kSlotPickupOrDrop, false);
}
void PedInstance::playHitAnimation() {
    playSingleAnimation(kSlotHit, true);
}
void PedInstance::playDyingAnimation() {
    playSingleAnimation(kSlotDying, true);
}
void PedInstance::playDeadAnimation() {
    playSingleAnimation(kSlotDead, true);
}
void PedInstance::playVaporizeAnimation() {
    playSingleAnimation(kSlotVaporize, true);
}
void PedInstance::playSinkAnimation() {
    if (animationSlots_[kSlotSink] != kNoAnimation) {
        playSingleAnimation(kSlotSink, true);
    }
}
void PedInstance::playDeadAgentAnimation() {
    playSingleAnimation(kSlotDeadAgent, true);
}
void PedInstance::playWalkBurnAnimation() {
    playSingleAnimation(kSlotWalkBurning, true);
}
void PedInstance::playDyingBurnAnimation() {
    playSingleAnimation(kSlotDyingBurning, true);
}
void PedInstance::playSmokeBurnAnimation() {
    playSingleAnimation(kSlotSmoking, true);
}
void PedInstance::playDeadBurnAnimation() {
    playSingleAnimation(kSlotDeadBurnt, true);
}
void PedInstance::playPersuadedAnimation() {
    playSingleAnimation(kSlotPersuaded, false);
}

// Any other animation ending lets waiting actions go on.
void PedInstance::handleAnimationEnded() {
    // A burning death runs on: dying, then smoking for a while, then the body.
    if (isPlayingSlot(kSlotDyingBurning)) {
        playSingleAnimation(kSlotSmoking, true);
        return;
    }
    if (isPlayingSlot(kSlotSmoking)) {
        playSingleAnimation(kSlotDeadBurnt, true);
        return;
    }
    resumeWaitingActions(false);
}

uint16_t PedInstance::playingIndex() const {
    // Returns kNoAnimation when there is no player or its position is past the queue.
    return player_ && player_->currentPosition() < player_->queueSize() ? player_->currentPosition()
                                                                        : kNoAnimation;
}

bool PedInstance::isPlayingSlot(int slot) const {
    const uint16_t playing = playingIndex();
    return playing != kNoAnimation && animationSlots_[static_cast<size_t>(slot)] == playing;
}

// Only the slots of the ped's current weapon group are checked.
bool PedInstance::isPlayingDirectionalSlot() const {
    const int group = weaponAnimationGroup();
    for (int table : {kSlotStand, kSlotWalk, kSlotStandAndShoot, kSlotWalkAndShoot}) {
        if (isPlayingSlot(table + group)) {
            return true;
        }
    }
    return false;
}

bool PedInstance::isDying() const {
    if (health_ <= 0) {
        return true;
    }
    // Asked of every ped about every other at each tick: the playing
    // animation is looked up once for all the death slots.
    const uint16_t playing = playingIndex();
    // A ped with health left still counts as dying while any death animation is current.
    return playing != kNoAnimation &&
           std::any_of(std::begin(kDeathSlots), std::end(kDeathSlots), [&](int slot) {
               return animationSlots_[static_cast<size_t>(slot)] == playing;
           });
}

bool PedInstance::isVaporizing() const {
    // The slot stays current after the animation ends, so isPlaying tells whether it is still
    // running.
    return isPlayingSlot(kSlotVaporize) && player_->isPlaying();
}

bool PedInstance::isSinking() const {
    return isPlayingSlot(kSlotSink) && player_->isPlaying();
}

} // namespace cx_knl
