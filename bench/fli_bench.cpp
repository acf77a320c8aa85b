/*
 * Measures decoding of a generated 30-frame 320 x 200 FLI film: by the decoder alone, through the
 * player streaming to a fake-platform texture, and against a plain copy of a frame-sized buffer.
 * The film is built once, lazily, and shared. The player is given a fresh copy of it on every
 * iteration, since it takes ownership of the buffer. Opening the film is done with the timer
 * paused, so only frame decoding is counted.
 */
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/fli_decoder.h"
#include "engine/fli_player.h"
#include "support/fake_system.h"
#include "support/fli_writer.h"

namespace {

constexpr uint16_t kWidth = 320;
constexpr uint16_t kHeight = 200;
// 320 x 200 = 64,000 bytes.
constexpr size_t kFramePixels = size_t(kWidth) * kHeight;
constexpr int kFrames = 30;

// A 320 x 200 film: a byte-run first frame with the palette, then line deltas.
const std::vector<uint8_t> &benchFilm() {
    // The lambda runs only on first use, so every benchmark decodes the same bytes.
    static const std::vector<uint8_t> film = [] {
        std::vector<std::vector<uint8_t>> pictures;
        for (int i = 0; i < kFrames; ++i) {
            pictures.push_back(cx_test::FliWriter::pattern(kWidth, kHeight, i));
        }
        return cx_test::FliWriter::film(kWidth, kHeight, pictures,
                                        cx_test::FliWriter::rampPalette());
    }();
    return film;
}

// startFli takes ownership of a unique_ptr buffer, so each run needs its own copy.
std::unique_ptr<uint8_t[]> copyOfFilm() {
    const auto &film = benchFilm();
    auto data = std::make_unique<uint8_t[]>(film.size());
    std::memcpy(data.get(), film.data(), film.size());
    return data;
}

// Seconds for one copy of a frame-sized buffer, the yardstick of the decoder.
double frameCopySeconds() {
    std::vector<uint8_t> from(kFramePixels, 7);
    std::vector<uint8_t> to(kFramePixels);
    constexpr int kCopies = 20000;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCopies; ++i) {
        // Changing one byte before each copy and clobbering memory afterwards keep the copies from
        // being merged or dropped.
        from[size_t(i) % kFramePixels] = uint8_t(i);
        std::memcpy(to.data(), from.data(), kFramePixels);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / kCopies;
}

// Film decoding alone: the decoder, with no platform and no texture.
// `memcpy_ratio` is the time of one 64,000-byte memcpy over the time of one
// decoded frame: 1 would be a decoder as fast as copying a frame.
void BM_FliDecodeOnly320x200(benchmark::State &state) {
    const std::vector<uint8_t> &film = benchFilm();
    cx_eng::FliDecoder decoder;
    int64_t frames = 0;
    double decodeSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        decoder.open(film);
        state.ResumeTiming();
        // The clock starts after ResumeTiming, so decodeSeconds also excludes open().
        auto start = std::chrono::steady_clock::now();
        int changed = 0;
        while (decoder.framesLeft() > 0) {
            benchmark::DoNotOptimize(decoder.decodeFrame(changed));
            decoder.clearChangedLines();
            ++frames;
        }
        decodeSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    if (frames > 0 && decodeSeconds > 0) {
        // For example, a 5 µs copy against 50 µs per frame gives 0.1. The copy timing runs after
        // the loop, outside the benchmark's measured time.
        state.counters["memcpy_ratio"] = frameCopySeconds() / (decodeSeconds / double(frames));
    }
}
BENCHMARK(BM_FliDecodeOnly320x200)->Unit(benchmark::kMillisecond);

// Decoding as in play: every frame is streamed to a texture.
void BM_FliDecode320x200(benchmark::State &state) {
    cx_test::FakeSystem system;
    const size_t length = benchFilm().size();
    cx_eng::FliPlayer player;
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The film copy and player start-up happen with the timer paused.
        player.startFli(copyOfFilm(), length, "bench.fli");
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

void BM_FrameMemcpy64000(benchmark::State &state) {
    std::vector<uint8_t> from(kFramePixels, 7);
    std::vector<uint8_t> to(kFramePixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFramePixels);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    // Reports iterations x 64,000 bytes, so the output shows copy bandwidth.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFramePixels));
}
BENCHMARK(BM_FrameMemcpy64000);

} // namespace
