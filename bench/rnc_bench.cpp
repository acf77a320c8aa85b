/*
 * Times the rnc packer and unpacker on one fixed mebibyte of mixed data, with a plain memcpy of
 * the same size as the baseline. mixedData builds the input once and keeps it, and packedData
 * packs it once per method and keeps both results, so the timed loops do only unpacking, packing
 * or copying. BM_RncUnpack compares its output with the input after timing. Each ratio counter is
 * packed size over raw size.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "utils/rnc.h"

namespace {

using Bytes = std::vector<unsigned char>;

// About a mebibyte shaped like the data set: text, long runs, noise, tables
// of little-endian words and repeats from further back.
const Bytes &mixedData() {
    static const Bytes data = [] {
        static const char *const kWords[] = {"agent ",  "mission ",       "the ",  "corporation ",
                                             "police ", "persuadertron ", "city ", "\n"};
        // The reserve leaves 10000 bytes of slack because the last block can run past kSize before
        // the resize trims it.
        constexpr size_t kSize = 1u << 20;
        // A fixed seed gives the same bytes on every run, so sizes and ratios can be compared
        // between runs.
        std::mt19937 rng(99);
        Bytes out;
        out.reserve(kSize + 10000);
        while (out.size() < kSize) {
            // Each block picks one of five kinds: words, a run, noise, a table or a repeat.
            switch (rng() % 5) {
            case 0:
                for (uint32_t i = 0, n = 100 + rng() % 600; i < n; ++i) {
                    const char *word = kWords[rng() % 8];
                    out.insert(out.end(), word, word + std::strlen(word));
                }
                break;
            case 1:
                // A run of 10 to 9009 copies of one random byte.
                out.insert(out.end(), 10 + rng() % 9000, static_cast<unsigned char>(rng()));
                break;
            case 2:
                for (uint32_t i = 0, n = 100 + rng() % 3000; i < n; ++i) {
                    out.push_back(static_cast<unsigned char>(rng()));
                }
                break;
            case 3:
                for (uint32_t i = 0, n = 200 + rng() % 2000; i < n; ++i) {
                    // The value climbs by 12, wraps at 65536 and is written low byte first with
                    // two zero bytes after it. For example, i = 3 gives 36 and writes 36, 0, 0, 0.
                    const uint32_t v = (i * 12) & 0xFFFF;
                    out.insert(out.end(), {static_cast<unsigned char>(v),
                                           static_cast<unsigned char>(v >> 8), 0, 0});
                }
                break;
            default:
                // A repeat needs 40000 bytes of history. Its source starts 1000 to 39999 bytes
                // back, and copying at most 302 bytes from at least 1000 back stays inside what is
                // already written.
                if (out.size() > 40000) {
                    const size_t from = out.size() - 1000 - rng() % 39000;
                    for (size_t i = 0, n = 3 + rng() % 300; i < n; ++i) {
                        out.push_back(out[from + i]);
                    }
                }
                break;
            }
        }
        out.resize(kSize);
        return out;
    }();
    return data;
}

const Bytes &packedData(int method) {
    // Both packings are built on the first call. A method of 2 picks the second, and any other
    // value picks the method 1 packing.
    static const Bytes packed[2] = {
        [] {
            Bytes out;
            rnc::pack(mixedData().data(), mixedData().size(), out, 1);
            return out;
        }(),
        [] {
            Bytes out;
            rnc::pack(mixedData().data(), mixedData().size(), out, 2);
            return out;
        }(),
    };
    return packed[method == 2 ? 1 : 0];
}

void BM_RncMemcpy(benchmark::State &state) {
    const Bytes &data = mixedData();
    // The buffer is allocated before the loop, so the timing leaves allocation out.
    Bytes out(data.size());
    for (auto _ : state) {
        std::memcpy(out.data(), data.data(), data.size());
        benchmark::DoNotOptimize(out.data());
        // Together with DoNotOptimize, this keeps the copy from being dropped as unused work.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_RncUnpack(benchmark::State &state) {
    const Bytes &packed = packedData(1);
    Bytes out(mixedData().size());
    for (auto _ : state) {
        // The returned length is never checked.
        unsigned long length = 0;
        const rnc::RncRetCode code = rnc::unpack(packed.data(), packed.size(), out.data(), length);
        // The first failing code ends the benchmark with that code's message.
        if (code != rnc::kNoError) {
            state.SkipWithError(rnc::errorString(code));
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // The mebibyte round trip the tests leave to the benchmark.
    if (out != mixedData()) {
        state.SkipWithError("unpacked data differs from the input");
        return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
    // For example, a 300000-byte packing of the 1048576-byte input gives about 0.29.
    state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(out.size());
}

// Unpacking and copying the same output side by side, timed together, so
// that the ratio of the two speeds comes from one run.
void BM_RncUnpackVsMemcpy(benchmark::State &state) {
    const Bytes &packed = packedData(1);
    const Bytes &data = mixedData();
    Bytes out(data.size());
    Bytes copy(data.size());
    // Each part is timed separately here, because the library's own timer covers both parts
    // together.
    double unpackSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        unsigned long length = 0;
        // The return code is not checked in this loop.
        rnc::unpack(packed.data(), packed.size(), out.data(), length);
        benchmark::DoNotOptimize(out.data());
        auto t1 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), data.data(), data.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        unpackSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    // This guard stops a division by zero when a timer measured no elapsed time.
    if (unpackSeconds > 0 && copySeconds > 0) {
        const double bytes = static_cast<double>(state.iterations() * data.size());
        state.counters["unpack_MBps"] = bytes / unpackSeconds / 1e6;
        state.counters["memcpy_MBps"] = bytes / copySeconds / 1e6;
        // Unpack throughput as a fraction of a plain copy of the output.
        state.counters["unpack_over_memcpy"] = copySeconds / unpackSeconds;
    }
}

void BM_RncPack(benchmark::State &state) {
    const int method = static_cast<int>(state.range(0));
    const Bytes &data = mixedData();
    Bytes out;
    for (auto _ : state) {
        const rnc::RncRetCode code = rnc::pack(data.data(), data.size(), out, method);
        if (code != rnc::kNoError) {
            state.SkipWithError(rnc::errorString(code));
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    // The ratio comes from the output of the last round.
    state.counters["ratio"] = static_cast<double>(out.size()) / static_cast<double>(data.size());
}

} // namespace

BENCHMARK(BM_RncMemcpy);
BENCHMARK(BM_RncUnpack);
BENCHMARK(BM_RncUnpackVsMemcpy);
// The arguments 1 and 2 are the packing methods passed to rnc::pack.
BENCHMARK(BM_RncPack)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
