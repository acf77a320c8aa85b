#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace cx_test {

// Damages copies of a valid file for the robustness tests of decoders. `hot`
// leading bytes (a header or an index) take half of the damage, since that is
// where lengths and offsets live.
class Mutator {
  public:
    using Bytes = std::vector<uint8_t>;

    explicit Mutator(uint32_t seed) : rng_(seed) {}

    size_t below(size_t n) { return n == 0 ? 0 : rng_() % n; }
    uint8_t byte() { return static_cast<uint8_t>(rng_() & 0xFF); }

    Bytes mutate(Bytes file, size_t hot = 0) {
        switch (rng_() % 6) {
        case 0:
            flip(file, hot, 1 + below(8));
            break;
        case 1:
            file.resize(below(file.size() + 1));
            break;
        case 2: {
            const size_t extra = 1 + below(96);
            const uint8_t fill = rng_() % 2 ? 0xFF : byte();
            for (size_t i = 0; i < extra; ++i) {
                file.push_back(rng_() % 4 ? fill : byte());
            }
            break;
        }
        case 3:
            setField(file, hot);
            setField(file, hot);
            break;
        case 4:
            flip(file, hot, 1 + below(4));
            file.resize(below(file.size() + 1));
            break;
        default:
            if (file.size() > 8) {
                // A run of bytes copied from elsewhere: plausible but wrong values.
                const size_t len = 1 + below(std::min<size_t>(64, file.size() / 2));
                const size_t from = below(file.size() - len);
                const size_t to = below(file.size() - len);
                std::copy_n(Bytes(file.begin() + from, file.begin() + from + len).begin(), len,
                            file.begin() + to);
            }
            setField(file, hot);
            break;
        }
        return file;
    }

  private:
    size_t at(const Bytes &file, size_t hot) {
        if (hot > 0 && rng_() % 2 == 0) {
            return below(std::min(hot, file.size()));
        }
        return below(file.size());
    }
    void flip(Bytes &file, size_t hot, size_t count) {
        for (size_t i = 0; i < count && !file.empty(); ++i) {
            file[at(file, hot)] = byte();
        }
    }
    // A 1-, 2- or 4-byte field set to 0, all ones, the sign bit or a huge value.
    void setField(Bytes &file, size_t hot) {
        if (file.empty()) {
            return;
        }
        static constexpr uint32_t kValues[] = {0,           0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u,
                                               0x00010000u, 0x0000FFFFu, 0x00000001u, 0x00FFFFFFu};
        const uint32_t value =
            rng_() % 5 == 0 ? static_cast<uint32_t>(rng_()) : kValues[below(std::size(kValues))];
        const size_t width = size_t{1} << below(3);
        const size_t start = at(file, hot) & ~(width - 1);
        for (size_t i = 0; i < width && start + i < file.size(); ++i) {
            file[start + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }

    std::mt19937 rng_;
};

} // namespace cx_test
