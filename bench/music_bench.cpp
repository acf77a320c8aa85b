#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/sdl/adl_midi.h"
#include "support/audio_writers.h"

namespace {

constexpr long kRate = 44100;
constexpr int kFramesPerCall = 1024; // about what SDL asks for at a time

// A dense song: chords on six channels, a new one every quarter second, for 20 s.
std::vector<uint8_t> busySong() {
    cx_test::XmiSong song;
    for (uint8_t c = 0; c < 6; ++c) {
        song.program(0, c, static_cast<uint8_t>(c * 8));
    }
    for (uint32_t t = 0; t < 20 * 120; t += 30) {
        for (uint8_t c = 0; c < 6; ++c) {
            song.note(t, c, static_cast<uint8_t>(48 + c * 4 + (t / 30) % 12), 100, 28);
        }
    }
    return cx_test::xmiFile({song});
}

// Music rendering speed: the "realtime_factor" counter is seconds of 44.1 kHz
// stereo music rendered per CPU second.
void BM_RenderMusic(benchmark::State &state) {
    const auto xmi = busySong();
    ADL_MIDIPlayer *player = adl_init(kRate);
    adl_openData(player, xmi.data(), xmi.size());
    adl_setLoopEnabled(player, 1);
    adl_selectSongNum(player, 0);
    const ADLMIDI_AudioFormat format{ADLMIDI_SampleType_S16, 2, 4};
    std::vector<int16_t> buffer(kFramesPerCall * 2);
    auto *bytes = reinterpret_cast<ADL_UInt8 *>(buffer.data());
    int64_t frames = 0;
    for (auto _ : state) {
        int written = adl_playFormat(player, kFramesPerCall * 2, bytes, bytes + 2, &format);
        benchmark::DoNotOptimize(buffer.data());
        frames += written / 2;
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
    adl_close(player);
}
BENCHMARK(BM_RenderMusic);

} // namespace
