/*
 * Builds map statics from level records and drives their animations and damage. loadInstance
 * checks the record length and picks a subclass from the subtype byte; the subclass constructor
 * registers animations on player_. Each case then sets size, health and orientation, and
 * loadInstance finally writes subtype_, animBase_, position and direction. Subclasses with several
 * states keep the positions addAnimation returns, so handleHit and handleAnimationEnded can switch
 * pictures. Windows, trees and semaphores clear their blocker flag once their health reaches zero.
 */
#include "kernel/world/static.h"

#include <algorithm>
#include <cstdlib>

#include "engine/animation_manager.h"
#include "kernel/world/door.h"
#include "kernel/world/map.h"

namespace cx_knl {

namespace {

constexpr auto kStaticOnce = cx_eng::kAnimationModeOnce;
constexpr auto kStaticLoop = cx_eng::kAnimationModeLoop;
// Statics play at this rate, apart from the breaking window and the burnt tree, which pass their
// own rates.
constexpr uint8_t kStaticFps = 8;

uint16_t readU16(std::span<const uint8_t> r, size_t offset) {
    // Little-endian: the byte at offset is the low half, so bytes 0x34, 0x12 read as 0x1234.
    return static_cast<uint16_t>(r[offset] | (r[offset + 1] << 8));
}

unsigned int randomMs(unsigned int base, unsigned int spread) {
    // The spread is a modulus and must be above zero; randomMs(15000, 5000) gives 15000 to 19999.
    return base + static_cast<unsigned int>(std::rand()) % spread;
}

// The tree picture a record asks for: its own id from 200 on, else one of
// three kinds by number.
uint16_t treeAnimation(uint16_t b, uint16_t a14) {
    // Worked order: b 250 returns 250. b 2 with a14 1 returns 227, because the first test also
    // accepts a14 1 before b's own test is reached. b 0 with a14 0 falls through to 227.
    if (b >= 200) {
        return b;
    }
    if (b == 1 || a14 == 1) {
        return 227;
    }
    if (b == 2 || a14 == 2) {
        return 230;
    }
    if (b == 3 || a14 == 3) {
        return 233;
    }
    return 227;
}

} // namespace

// ---------------------------------------------------------------- Static

Static::Static(uint16_t id, Map *map, StaticType type)
    : ShootableMapObject(id, map, kNatureStatic), staticType_(type) {}

int Static::orientationFromDirection(uint8_t d) {
    // Bit 0x40 gives east-west unless the low seven bits are exactly 0x7E. So 0x40 and 0xC1 give
    // EW, while 0x7E, 0xFE and 0x01 give NS.
    return (d & 0x40) != 0 && (d & 0x7F) != 0x7E ? kStaticOrientationEW : kStaticOrientationNS;
}

void Static::setOrientation(int orientation) {
    orientation_ = orientation;
}

void Static::drawPlain(const cx_eng::Point2D &screenPos) {
    // Semaphore::draw passes colour_ where this passes 0.
    player_->draw(addOffs(screenPos), 0, -1);
}

uint16_t Static::baseOrShownAnimation() const {
    // Orientation changes use this to find the id to turn.
    return animBase_ != 0 ? animBase_ : player_->currentAnimation();
}

std::unique_ptr<Static> Static::loadInstance(std::span<const uint8_t> record, uint16_t id,
                                             Map *map) {
    if (record.size() < kRecordSize) {
        // Callers get null for short records and unknown subtypes alike.
        return nullptr;
    }
    const uint8_t subtype = record[kRecordSubtype];
    const uint8_t dirByte = record[kRecordDirection];
    const uint16_t a14 = readU16(record, kRecordFirstAnim);
    const uint16_t a16 = readU16(record, kRecordFrameIndex);
    const uint16_t a18 = readU16(record, kRecordCurrentAnim);
    const uint16_t b = a18;
    const int orientation = orientationFromDirection(dirByte);
    const bool ew = orientation == kStaticOrientationEW;

    std::unique_ptr<Static> s;
    switch (subtype) {
    case 1:
    case 25:
    case 26: {
        s = std::make_unique<EtcObj>(id, map, b, kStaticTypePlain);
        // Subtype 1 gets extents 128 and height 128; subtypes 25 and 26 get extents 64 and height
        // 96.
        const int half = subtype == 1 ? 128 : 64;
        s->setSize(half, half, subtype == 1 ? 128 : 96);
        break;
    }
    case 31:
        s = std::make_unique<EtcObj>(id, map, b, kStaticTypeAnimated);
        s->setBlockerFlag(false);
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        // Subtypes 5 to 8 become colours 0 to 3.
        s = std::make_unique<Semaphore>(id, map, static_cast<uint16_t>(subtype - 5));
        s->setSize(48, 48, 48);
        s->setHealth(1);
        s->setStartHealth(1);
        break;
    case 10:
        s = std::make_unique<NeonSign>(id, map, b, a16);
        break;
    case 12:
    case 13:
    case 14:
    case 15: {
        uint16_t anim = a14;
        // A group animation is first brought to its group's start; east-west doors then take the
        // next id.
        if (anim >= Door::kFirstGroupAnim && anim <= Door::kLastGroupAnim - 1) {
            anim = Door::groupStart(anim);
        }
        if (ew) {
            ++anim;
        }
        // Subtypes 12 and 13 start closed; 14 and 15 start opening.
        const auto state = subtype <= 13 ? kStateDoorsClosed : kStateDoorsOpening;
        s = std::make_unique<Door>(id, map, anim, state);
        s->setOrientation(orientation);
        // The door is one unit thick, with 256 along the side its orientation picks.
        s->setSize(ew ? 1 : 256, ew ? 256 : 1, Door::kHeight);
        break;
    }
    case 18:
    case 19:
    case 21: {
        std::unique_ptr<WindowObj> w;
        if (subtype == 18) {
            // The constructor adds 2 for an open window and 6 for a broken one, so these offsets
            // make b the state picture each window starts with.
            w = std::make_unique<WindowObj>(id, map, WindowObj::kWindowStateOpen,
                                            static_cast<uint16_t>(b - 2));
        } else if (subtype == 19) {
            w = std::make_unique<WindowObj>(id, map, WindowObj::kWindowStateClosed, b);
        } else {
            w = std::make_unique<WindowObj>(id, map, WindowObj::kWindowStateBroken,
                                            static_cast<uint16_t>(b - 6));
            // A broken window starts at health 0, so its handleHit ignores every hit.
            w->setBlockerFlag(false);
            w->setHealth(0);
            w->setStartHealth(1);
        }
        w->setOrientation(orientation);
        if (subtype != 21) {
            // Closed and open windows break from a single point of damage.
            w->setHealth(1);
            w->setStartHealth(1);
        }
        s = std::move(w);
        break;
    }
    case 22:
        s = std::make_unique<Tree>(id, map, treeAnimation(b, a14));
        s->setSize(64, 64, 256);
        s->setHealth(1);
        s->setStartHealth(1);
        break;
    case 32:
    case 33:
    case 35:
    case 36:
    case 37: {
        // Bit 0x40 picks between the two ids of subtypes 35 and 36.
        const bool flag = (dirByte & 0x40) != 0;
        std::unique_ptr<AnimWindow> w;
        if (subtype == 32) {
            w = std::make_unique<AnimWindow>(id, map, b);
            w->playLightOffAnimation();
        } else if (subtype == 33) {
            w = std::make_unique<AnimWindow>(id, map, static_cast<uint16_t>(b - 2));
            w->playLightSwitchingAnimation();
        } else if (subtype == 35) {
            w = std::make_unique<AnimWindow>(id, map, flag ? 1960 : 1959);
            w->playExtraAnimation(2, randomMs(15000, 5000));
        } else if (subtype == 36) {
            w = std::make_unique<AnimWindow>(id, map, flag ? 1968 : 1967);
            w->playExtraAnimation(3, 0);
        } else {
            w = std::make_unique<AnimWindow>(id, map, b);
            // Subtype 37 starts dark for direction bytes 128 and 64, and lit otherwise.
            if (dirByte == 128 || dirByte == 64) {
                w->playLightOffAnimation();
            } else {
                w->playLightOnAnimation();
            }
        }
        s = std::move(w);
        break;
    }
    case 38: {
        // The large door is built from the raw a18, without the group step used for doors.
        s = std::make_unique<LargeDoor>(id, map, a18);
        s->setOrientation(orientation);
        s->setSize(ew ? 64 : 384, ew ? 384 : 64, LargeDoor::kHeight);
        break;
    }
    default:
        return nullptr;
    }

    s->subtype_ = subtype;
    // Overwrites the constructor's animBase_ with a14, or with a18 when a14 is 0. The
    // setOrientation calls above ran before this and before subtype_ was written.
    s->animBase_ = a14 != 0 ? a14 : a18;
    const uint16_t z = readU16(record, kRecordZ);
    // z packs level and height: z 300 gives level 2 and offset 44 (300 >> 7 and 300 & 0x7F).
    s->setPosition(TilePoint(record[kRecordTileX], record[kRecordTileY], z >> 7,
                             record[kRecordOffX], record[kRecordOffY], z & 0x7F));
    s->setDirection(dirByte);
    return s;
}

// ---------------------------------------------------------------- EtcObj

EtcObj::EtcObj(uint16_t id, Map *map, uint16_t anim, StaticType type) : Static(id, map, type) {
    animBase_ = anim;
    // Animated statics loop; plain ones play once.
    player_->play(
        player_->addAnimation(anim, type == kStaticTypeAnimated ? kStaticLoop : kStaticOnce, kStaticFps, 0));
}

void EtcObj::draw(const cx_eng::Point2D &screenPos) {
    drawPlain(screenPos);
}

void EtcObj::setOrientation(int orientation) {
    // The same orientation changes nothing, so repeated calls don't restart the animation.
    if (orientation == orientation_) {
        return;
    }
    orientation_ = orientation;
    const uint16_t e = orientation == kStaticOrientationEW ? 1 : 0;
    if (subtype_ == 31) {
        uint16_t base = 0;
        // Either id of a pair maps to its even first id, and e adds 1 for east-west, so 575 turned
        // north-south plays 574. Other ids keep their animation.
        if (animBase_ == 574 || animBase_ == 575) {
            base = 574;
        } else if (animBase_ == 572 || animBase_ == 573) {
            base = 572;
        }
        if (base != 0) {
            player_->play(player_->addAnimation(static_cast<uint16_t>(base + e), kStaticLoop, kStaticFps, 0));
        }
    } else if (subtype_ == 1) {
        // Subtype 1 plays 618 or 619, whatever it showed before.
        player_->play(player_->addAnimation(static_cast<uint16_t>(618 + e), kStaticOnce, kStaticFps, 0));
    }
}

// ---------------------------------------------------------------- Semaphore

Semaphore::Semaphore(uint16_t id, Map *map, uint16_t colour)
    : Static(id, map, kStaticTypeSemaphore), colour_(colour) {
    player_->play(player_->addAnimation(kSemaphoreAnim, kStaticOnce, kStaticFps, 0));
}

void Semaphore::draw(const cx_eng::Point2D &screenPos) {
    player_->draw(addOffs(screenPos), colour_, -1);
}

uint16_t Semaphore::getDrawAnimation() const {
    // The drawn id is the playing one plus colour_, matching draw's colour argument.
    return static_cast<uint16_t>(player_->currentAnimation() + colour_);
}

void Semaphore::doUpdateState(unsigned int ms) {
    const int t = static_cast<int>(ms);
    if (health_ > 0) {
        // The height moves by bobStep_ for each whole 4 ms of elapsed time.
        const int a = remainder_ + t;
        remainder_ = t % 4;
        if (a >= 4) {
            int oz = pos_.oz + (a / 4) * bobStep_;
            // The light bobs between heights 64 and 127 of its level.
            if (oz >= 128) {
                // Overshoots reflect back into range: oz 130 becomes 125 and the step drops by 2,
                // while oz 60 becomes 68 and the step grows by 2.
                oz = 127 - oz % 128;
                bobStep_ -= 2;
            }
            if (oz <= 63) {
                oz = 128 - oz;
                bobStep_ += 2;
            }
            pos_.oz = oz;
        }
        colourElapsed_ += ms;
        // The colour cycles through kSemaphoreMaxColorAnim values, one step each time more than
        // kColourPeriodMs has built up.
        if (colourElapsed_ > kColourPeriodMs) {
            colourElapsed_ = 0;
            colour_ = static_cast<uint16_t>((colour_ + 1) % kSemaphoreMaxColorAnim);
        }
    } else if (fallDistance_ != 0) {
        // Falls one unit per 2 ms, never past fallDistance_: with no remainder, 40 ms with 100
        // left drops 20 and leaves 80.
        const int s = (remainder_ + t) / 2;
        remainder_ = t % 2;
        const int z = pos_.tz * WorldPoint::kLevelUnits + pos_.oz - std::min(fallDistance_, s);
        // The whole height goes to setOffZ, with the level zeroed.
        pos_.tz = 0;
        setOffZ(z);
        fallDistance_ = std::max(0, fallDistance_ - s);
    }
}

void Semaphore::handleHit(DamageToInflict &damage) {
    // Only explosions and lasers harm it; bullets and hits on a dead semaphore are ignored.
    if (health_ < 1 || (damage.dtype & (kDmgTypeExplosion | kDmgTypeLaser)) == 0) {
        return;
    }
    health_ = std::max(0, health_ - damage.dvalue);
    if (health_ != 0) {
        return;
    }
    // From here, draw and getDrawAnimation use the damaged offset, and doUpdateState stops cycling
    // the colour because health is 0.
    colour_ = kSemaphoreDamagedOffset;
    fallDistance_ = 0;
    // Comes to rest on the nearest level below whose tile holds it.
    constexpr int kRestingTileType = 15;
    // Scans from the level below down to -1. With tz 3 and a resting tile on level 1, the fall is
    // oz plus one kLevelUnits. If none is found, or there is no map, fallDistance_ stays 0 and the
    // light stays in place.
    for (int level = pos_.tz - 1; map_ != nullptr && level >= -1; --level) {
        if (static_cast<int>(map_->getTileTypeAt(pos_.tx, pos_.ty, level)) == kRestingTileType) {
            fallDistance_ = pos_.oz + (pos_.tz - level - 1) * WorldPoint::kLevelUnits;
            break;
        }
    }
    blocker_ = false;
}

// ---------------------------------------------------------------- NeonSign

NeonSign::NeonSign(uint16_t id, Map *map, uint16_t anim, uint16_t frameIndex)
    : Static(id, map, kStaticTypeNeonSign) {
    animBase_ = anim;
    // Without an animation manager the start frame is 0; only the low byte is passed.
    const int frame = cx_eng::AnimationManager::exists()
                          ? cx_eng::AnimationManager::singleton()->getFrameFromFrameIndx(frameIndex)
                          : 0;
    player_->play(player_->addAnimation(anim, kStaticLoop, kStaticFps, 0), static_cast<uint8_t>(frame & 0xFF));
    blocker_ = false;
    // Thin along y until setOrientation turns it.
    setSize(32, 1, 48);
}

void NeonSign::draw(const cx_eng::Point2D &screenPos) {
    drawPlain(screenPos);
}

void NeonSign::setOrientation(int orientation) {
    if (orientation == orientation_) {
        return;
    }
    orientation_ = orientation;
    const bool ew = orientation == kStaticOrientationEW;
    setSize(ew ? 1 : 32, ew ? 32 : 1, 48);
    uint16_t anim = baseOrShownAnimation();
    if (anim == 0) {
        return;
    }
    // Even ids face north-south and odd ids east-west: 500 becomes 501 when turned east-west, and
    // 501 becomes 500 when turned back.
    anim = ew ? static_cast<uint16_t>(anim | 1) : static_cast<uint16_t>(anim & ~1);
    animBase_ = anim;
    player_->play(player_->addAnimation(anim, kStaticLoop, kStaticFps, 0));
}

// ---------------------------------------------------------------- WindowObj

WindowObj::WindowObj(uint16_t id, Map *map, StateWindows state, uint16_t anim)
    : Static(id, map, kStaticTypeWindow), windowState_(state) {
    // So that the first orientation always applies.
    orientation_ = -1;
    animBase_ = anim;
    const uint16_t stateAnim = state == kWindowStateClosed ? anim
                               : state == kWindowStateOpen ? static_cast<uint16_t>(anim + 2)
                                                           : static_cast<uint16_t>(anim + 6);
    // Here breaking and broken are anim+4 and anim+6; for a broken window the state picture is the
    // broken one too.
    registerAnimations(stateAnim, static_cast<uint16_t>(anim + 4), static_cast<uint16_t>(anim + 6));
}

void WindowObj::registerAnimations(uint16_t stateAnim, uint16_t breaking, uint16_t broken) {
    constexpr uint8_t kBreakingFps = 20;
    stateAnimPos_ = player_->addAnimation(stateAnim, kStaticOnce, kStaticFps, 0);
    breakingPos_ = player_->addAnimation(breaking, kStaticOnce, kBreakingFps, 0);
    brokenPos_ = player_->addAnimation(broken, kStaticOnce, kStaticFps, 0);
    player_->play(stateAnimPos_);
}

void WindowObj::draw(const cx_eng::Point2D &screenPos) {
    drawPlain(screenPos);
}

void WindowObj::setOrientation(int orientation) {
    if (orientation == orientation_) {
        return;
    }
    orientation_ = orientation;
    const bool ew = orientation == kStaticOrientationEW;
    setSize(ew ? 4 : 96, ew ? 96 : 4, 96);
    const int e = ew ? 1 : 0;
    // Rebuilds from fixed ids, not animBase_: a closed east-west window uses 551, 555 and 557.
    const int stateAnim = windowState_ == kWindowStateClosed ? 550
                          : windowState_ == kWindowStateOpen ? 552
                                                             : 556;
    // registerAnimations reassigns the saved positions, so later hits use the turned pictures.
    registerAnimations(static_cast<uint16_t>(stateAnim + e), static_cast<uint16_t>(554 + e),
                       static_cast<uint16_t>(556 + e));
}

void WindowObj::handleHit(DamageToInflict &damage) {
    // Bullets, lasers and explosions break it; hits on a broken window do nothing.
    if (health_ < 1 || (damage.dtype & (kDmgTypeBullet | kDmgTypeLaser | kDmgTypeExplosion)) == 0) {
        return;
    }
    health_ = std::max(0, health_ - damage.dvalue);
    if (health_ == 0) {
        blocker_ = false;
        // handleAnimationEnded swaps to the broken picture when this one ends.
        player_->play(breakingPos_);
    }
}

void WindowObj::handleAnimationEnded() {
    if (player_->currentPosition() == breakingPos_) {
        // Only the end of the breaking animation moves on; other ends are ignored.
        player_->play(brokenPos_);
    }
}

// ---------------------------------------------------------------- Tree

Tree::Tree(uint16_t id, Map *map, uint16_t anim) : Static(id, map, kStaticTypeTree) {
    constexpr uint8_t kBurntFps = 2;
    normalPos_ = player_->addAnimation(anim, kStaticOnce, kStaticFps, 0);
    // The pictures follow the tree's id, anim+1 burning and anim+2 burnt. The positions are kept
    // for handleHit and handleAnimationEnded.
    burningPos_ = player_->addAnimation(static_cast<uint16_t>(anim + 1), kStaticLoop, kStaticFps, kBurningMs);
    burntPos_ = player_->addAnimation(static_cast<uint16_t>(anim + 2), kStaticOnce, kBurntFps, 0);
    player_->play(normalPos_);
}

void Tree::draw(const cx_eng::Point2D &screenPos) {
    drawPlain(screenPos);
}

void Tree::handleHit(DamageToInflict &damage) {
    // Trees also take burn damage, unlike windows and semaphores.
    constexpr int kKinds = kDmgTypeBullet | kDmgTypeLaser | kDmgTypeBurn | kDmgTypeExplosion;
    if (health_ < 1 || (damage.dtype & kKinds) == 0) {
        return;
    }
    health_ = std::max(0, health_ - damage.dvalue);
    if (health_ == 0) {
        player_->play(burningPos_);
        blocker_ = false;
    }
}

void Tree::handleAnimationEnded() {
    if (player_->currentPosition() == burningPos_) {
        // The burnt picture follows the burning one and is not replaced afterwards.
        player_->play(burntPos_);
    }
}

// ---------------------------------------------------------------- AnimWindow

AnimWindow::AnimWindow(uint16_t id, Map *map, uint16_t anim)
    : Static(id, map, kStaticTypeAnimWindow) {
    // Even ids face east-west, the opposite parity to NeonSign.
    orientation_ = anim % 2 == 0 ? kStaticOrientationEW : kStaticOrientationNS;
    blocker_ = false;
    registerAnimations(anim);
}

void AnimWindow::registerAnimations(uint16_t anim) {
    // Slots 0 and 2 share anim and the others step by 2, so 1960 fills 1960, 1962, 1960, 1964,
    // 1966 and 1968.
    const uint16_t ids[kNumSlots] = {anim,
                                     static_cast<uint16_t>(anim + 2),
                                     anim,
                                     static_cast<uint16_t>(anim + 4),
                                     static_cast<uint16_t>(anim + 6),
                                     static_cast<uint16_t>(anim + 8)};
    for (int i = 0; i < kNumSlots; ++i) {
        slots_[i] = player_->addAnimation(ids[i], kStaticOnce, kStaticFps, 0);
    }
}

void AnimWindow::playLightOffAnimation() {
    // Each call restarts its slot at frame 0 with a random time: dark and lit get 30000 to 59999
    // ms, and switching gets 1000 to 1999 ms.
    player_->play(slots_[kSlotLightOff], 0, randomMs(30000, 30000));
}

void AnimWindow::playLightSwitchingAnimation() {
    player_->play(slots_[kSlotSwitching], 0, randomMs(1000, 1000));
}

void AnimWindow::playLightOnAnimation() {
    player_->play(slots_[kSlotLightOn], 0, randomMs(30000, 30000));
}

void AnimWindow::playExtraAnimation(int which, unsigned int durationMs) {
    // Any value other than 1 or 2 plays the third extra.
    const Slot slot = which == 1 ? kSlotExtra1 : which == 2 ? kSlotExtra2 : kSlotExtra3;
    player_->play(slots_[slot], 0, durationMs);
}

void AnimWindow::draw(const cx_eng::Point2D &screenPos) {
    // While lit, the window is the tile's own picture.
    if (player_->currentPosition() == slots_[kSlotLightOn]) {
        return;
    }
    drawPlain(screenPos);
}

void AnimWindow::setOrientation(int orientation) {
    if (orientation == orientation_) {
        return;
    }
    orientation_ = orientation;
    const uint16_t anim = baseOrShownAnimation();
    // Only ids 1959 to 1968 are turned; others keep their slots, though orientation_ still
    // changes.
    if (anim < 1959 || anim > 1968) {
        return;
    }
    // Odd ids round up to the even east-west id, and north-south takes the one below: 1959 gives
    // 1960 turned east-west, and 1960 gives 1959 turned north-south.
    uint16_t base = anim % 2 != 0 ? static_cast<uint16_t>(anim + 1) : anim;
    if (orientation != kStaticOrientationEW) {
        --base;
    }
    registerAnimations(base);
    playLightOffAnimation();
}

void AnimWindow::handleAnimationEnded() {
    const uint16_t ended = player_->currentPosition();
    if (ended == slots_[kSlotLightOff]) {
        // After dark, 61 in 100 draws switch the light on; the rest stay dark.
        if (std::rand() % 100 <= 60) {
            playLightSwitchingAnimation();
        } else {
            playLightOffAnimation();
        }
    } else if (ended == slots_[kSlotSwitching]) {
        playLightOnAnimation();
    } else if (ended == slots_[kSlotExtra1]) {
        // Extra 1 leads to extra 2, lasting 15000 to 19999 ms.
        playExtraAnimation(2, randomMs(15000, 5000));
    } else if (ended == slots_[kSlotExtra2]) {
        // 51 in 100 draws go on to extra 3; the rest repeat extra 2.
        if (std::rand() % 100 <= 50) {
            playExtraAnimation(3, 0);
        } else {
            playExtraAnimation(2, randomMs(15000, 5000));
        }
    } else if (ended == slots_[kSlotExtra3]) {
        playLightOnAnimation();
    } else if (ended == slots_[kSlotLightOn]) {
        // From lit, out of 100 draws: 19 stay lit, 20 play extra 1, 11 switch and 50 go dark.
        const int h = std::rand() % 100;
        if (h > 80) {
            playLightOnAnimation();
        } else if (h > 60) {
            playExtraAnimation(1, 0);
        } else if (h <= 10) {
            playLightSwitchingAnimation();
        } else {
            playLightOffAnimation();
        }
    }
}

} // namespace cx_knl
