/*
 * Points the data and user-conf folders at temporary directories, writes SOUND-0 with one
 * generated sample per index and an empty SOUND-1, then starts the sound manager on the fake
 * device.
 */
#include "support/recorded_sounds.h"

#include <vector>

#include "support/audio_writers.h"

namespace cx_test {

RecordedSounds::RecordedSounds(int samples) : saved_(cx_utl::File::folders()) {
    cx_utl::File::setOriginalDataFolder(data_.path().string());
    cx_utl::File::getOrCreateUserConfFolder(conf_.path().string());
    std::vector<std::vector<uint8_t>> bank;
    for (int k = 0; k < samples; ++k) {
        bank.push_back(bankSample(static_cast<uint8_t>(k)));
    }
    writeSoundBank(data_.path(), "SOUND-0", soundBank(bank));
    writeSoundBank(data_.path(), "SOUND-1", soundBank({}));
    // Each clock read advances now_ by one second before returning it, so consecutive plays are a
    // second apart.
    sounds_.setClock([this] { return now_ += std::chrono::seconds(1); });
    sounds_.initialize(&audio_, false, false);
}

RecordedSounds::~RecordedSounds() {
    // Puts back the folder settings that were saved before the constructor changed them.
    cx_utl::File::setFolders(saved_);
}

} // namespace cx_test
