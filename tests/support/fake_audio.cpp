/*
 * Records what the audio code asks of a device instead of playing anything. Sounds log their plays
 * on their device, volumes are clamped and stored, and opened file paths are kept. The results of
 * loading and opening follow settings held by the device.
 */
#include "support/fake_audio.h"

#include <algorithm>
#include <filesystem>

namespace cx_test {

void FakeSound::play(int channel, int loops) const {
    device_->plays.push_back({this, channel, loops});
}

void FakeSound::stop(int channel) const {
    device_->stopSound(channel);
}

bool FakeSound::setVolume(int volume) {
    volume_ = std::clamp(volume, 0, cx_eng::Audio::kMaxVolume);
    return true;
}

bool FakeSound::loadSound(unsigned char *data, unsigned int length) {
    // Fails and empties the buffer on null data, zero length, or a first byte equal to the
    // device's failing sample byte.
    if (data == nullptr || length == 0 || data[0] == device_->failingSampleByte()) {
        bytes_.clear();
        return false;
    }
    bytes_.assign(data, data + length);
    return true;
}

bool FakeAudio::init(EFrequency, EFormat, EChannel, int) {
    initialized_ = true;
    return true;
}

void FakeAudio::setMusicVolume(int volume) {
    musicVolume_ = std::clamp(volume, 0, kMaxVolume);
}

void FakeAudio::setSoundVolume(int volume, int channel) {
    // Channels at or above kNumChannels are ignored; any negative channel sets every channel.
    if (channel >= kNumChannels) {
        return;
    }
    volume = std::clamp(volume, 0, kMaxVolume);
    if (channel < 0) {
        channelVolumes_.fill(volume);
    } else {
        channelVolumes_[static_cast<size_t>(channel)] = volume;
    }
}

int FakeAudio::getSoundVolume(int channel) {
    if (!initialized_ || channel >= kNumChannels) {
        return -1;
    }
    // Any negative channel reads channel 0; the result is -1 before init or for a channel out of
    // range.
    return channelVolumes_[static_cast<size_t>(std::max(channel, 0))];
}

std::unique_ptr<cx_eng::Sound> FakeAudio::createSound() {
    // Post-increment: the first sound made is passed 0.
    return std::make_unique<FakeSound>(this, soundsCreated++);
}

bool FakeAudio::openFile(std::string path) {
    // The path is recorded even when the open then fails.
    openedFiles.push_back(path);
    if (openNeedsFile_) {
        std::error_code ec;
        // When a real file is required, a missing or non-regular path fails whatever
        // openFileResult_ holds.
        if (!std::filesystem::is_regular_file(path, ec)) {
            return false;
        }
    }
    return openFileResult_;
}

} // namespace cx_test
