#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/fli_player.h"
#include "support/fake_system.h"
#include "support/fli_writer.h"

namespace {

// Decoding speed of a 320 x 200 film: a byte-run first frame, then line
// deltas, streamed to a texture as in play. Reported as frames per second.
void BM_FliDecode320x200(benchmark::State &state) {
    cx_test::FakeSystem system;
    constexpr int kFrames = 30;
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < kFrames; ++i) {
        pictures.push_back(cx_test::FliWriter::pattern(320, 200, i));
    }
    const std::vector<uint8_t> film =
        cx_test::FliWriter::film(320, 200, pictures, cx_test::FliWriter::rampPalette());
    cx_eng::FliPlayer player;
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<uint8_t[]>(film.size());
        std::memcpy(data.get(), film.data(), film.size());
        player.startFli(std::move(data), film.size(), "bench.fli");
        state.ResumeTiming();
        int changed = 0;
        while (player.framesLeft() > 0) {
            benchmark::DoNotOptimize(player.decodeFrame(changed));
            ++frames;
        }
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FliDecode320x200)->Unit(benchmark::kMillisecond);

} // namespace
