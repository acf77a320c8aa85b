// Fuzz target over the sample decoders: Creative Voice parsing, the WAV chunk
// guard, loading a sample into an SDL device on the dummy driver (which
// converts it to the device format), and reading a sound bank.
//
// Every input is tried both ways:
// - as one sample;
// - as a bank: a 16-bit little-endian .tab length, the .tab (cut to what
//   follows), then the rest as the .dat; each of its samples is loaded.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <SDL3/SDL.h>

#include "engine/sdl/sdl_mixer_audio.h"
#include "engine/sdl/sdl_mixer_sound.h"
#include "engine/sound_manager.h"
#include "engine/sound_sample.h"

namespace {

// Opened once for the whole run: samples are converted to its format.
cx_eng::SdlMixerAudio &device() {
    static cx_eng::SdlMixerAudio audio;
    static const bool opened = [] {
        SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
        return audio.init(cx_eng::Audio::kFrequencyDefault, cx_eng::Audio::kFormatDefault,
                          cx_eng::Audio::kChannelDefault, 1024);
    }();
    (void)opened;
    return audio;
}

void loadSample(std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    cx_eng::SampleData voc;
    cx_eng::parseVoc(bytes, voc);
    cx_eng::wavWithChunksInside(bytes);

    // loadSound takes a mutable buffer; it must not rely on any byte after it.
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    cx_eng::SdlMixerSound sound(&device());
    sound.loadSound(copy.data(), static_cast<unsigned>(copy.size()));
}

void loadBank(std::span<const uint8_t> data) {
    if (data.size() < 2) {
        return;
    }
    const size_t tabLength = std::min<size_t>(data[0] | (data[1] << 8), data.size() - 2);
    const auto tab = data.subspan(2, tabLength);
    const auto dat = data.subspan(2 + tabLength);
    for (const cx_eng::BankSample &sample : cx_eng::soundBankSamples(tab, dat)) {
        loadSample(sample.bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    loadSample(bytes);
    loadBank(bytes);
    return 0;
}
