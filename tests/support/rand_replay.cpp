/*
 * Records the first draws of std::rand after seeding, then seeds again so the code under test
 * starts from the same first draw. next and drewAsReplayed step a shared position through the
 * recording, and restart reseeds and rewinds it.
 */
#include "support/rand_replay.h"

#include <cstdlib>
#include <stdexcept>

namespace cx_test {

RandReplay::RandReplay(unsigned int seed, size_t count) : seed_(seed) {
    std::srand(seed_);
    draws_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        draws_.push_back(std::rand());
    }
    std::srand(seed_);
}

int RandReplay::next() {
    return at(pos_++);
}

int RandReplay::at(size_t index) const {
    if (index >= draws_.size()) {
        // Asking past the recorded count throws instead of reading outside the vector.
        throw std::out_of_range("RandReplay: more draws than recorded");
    }
    return draws_[index];
}

void RandReplay::restart() {
    std::srand(seed_);
    pos_ = 0;
}

bool RandReplay::drewAsReplayed() {
    const int drawn = std::rand();
    return drawn == at(pos_++);
}

} // namespace cx_test
