/*
 * Checks which in-game sounds weapon items play. A RecordedSounds base builds a sound manager over
 * a bank of samples whose fake audio device records each play. played() maps each recorded play
 * back to its index in the bank, so tests compare plain sound numbers. The tests cover an armed
 * time bomb's periodic beep and the shield's activation sound.
 */
#include <chrono>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app_context.h"
#include "engine/sound_manager.h"
#include "kernel/peds/ped_instance.h"
#include "kernel/world/weapon.h"
#include "kernel/world/weapon_instance.h"
#include "support/audio_writers.h"
#include "support/fake_audio.h"
#include "support/fake_system.h"
#include "support/recorded_sounds.h"
#include "support/temp_dir.h"
#include "support/weapon_table.h"
#include "utils/file.h"

namespace {

using cx_knl::Weapon;
using cx_knl::WeaponInstance;

// A sound manager over a bank of 40 samples whose plays the fake device keeps.
class WeaponSoundTest : public ::testing::Test, protected cx_test::RecordedSounds {
  protected:
    // 40 samples are enough to cover every sound number the weapon table uses.
    WeaponSoundTest() : RecordedSounds(40) {}

    // The sound numbers played so far.
    std::vector<int> played() const {
        std::vector<int> ids;
        for (const auto &p : audio_.plays) {
            // Linear search: the index in the bank is the sound number, and plays of samples
            // outside the bank add nothing.
            for (size_t i = 0; i < sounds_.inGameSounds().size(); ++i) {
                if (sounds_.inGameSounds()[i].get() == p.sound) {
                    ids.push_back(static_cast<int>(i));
                    // Every weapon sound is expected on any free channel (-1) and played once,
                    // without looping.
                    EXPECT_EQ(p.channel, -1);
                    EXPECT_EQ(p.loops, 0);
                }
            }
        }
        return ids;
    }
};

// Period 1000 ms: exactly 1000 elapsed gives no beep, 1001 gives one, and the following 999 + 2 ms
// give a second, so two beeps of the same sound are expected.
TEST_F(WeaponSoundTest, AnArmedBombBeepsOncePerPeriodStrictlyPast) {
    std::unique_ptr<Weapon> bomb = cx_test::buildWeapon(
        Weapon::kWeaponTypeTimeBomb, {{"reloadtime", "1000"}, {"bomb.explosiondelay", "10000"}});
    WeaponInstance item(bomb.get(), 0, nullptr);
    item.doUpdateState(2000);
    EXPECT_TRUE(played().empty()) << "not armed";
    item.activate();
    EXPECT_TRUE(played().empty()) << "arming is silent";
    item.doUpdateState(1000);
    EXPECT_TRUE(played().empty());
    item.doUpdateState(1);
    item.doUpdateState(999);
    item.doUpdateState(2);
    EXPECT_EQ(played(), std::vector<int>({17, 17}));
}

// Switching a shield on is heard only when a ped holds it; playSound on the pistol marks the end
// of the recording.
TEST_F(WeaponSoundTest, AShieldSoundsWhenAPedSwitchesItOn) {
    std::unique_ptr<Weapon> shield = cx_test::buildWeapon(Weapon::kWeaponTypeEnergyShield);
    std::unique_ptr<Weapon> pistol = cx_test::buildWeapon(Weapon::kWeaponTypePistol);
    cx_knl::PedInstance ped(0, nullptr, cx_knl::PedInstance::kPedTypeAgent, true, 256);
    WeaponInstance loose(shield.get(), 0, nullptr);
    loose.activate();
    EXPECT_TRUE(played().empty()) << "no one holds it";

    WeaponInstance held(shield.get(), 1, nullptr);
    held.setOwner(&ped);
    held.rateTimer().advance(40);
    held.activate();
    // Activation also restarts the rate timer after the 40 ms advance.
    EXPECT_EQ(held.rateTimer().elapsed, 0u);
    WeaponInstance gun(pistol.get(), 2, nullptr);
    gun.playSound();
    // The shield's row has no sound; the pistol's is 1.
    EXPECT_EQ(played(), std::vector<int>({1}));
}

} // namespace
