#pragma once

#include <cstddef>
#include <vector>

namespace cx_test {

// Seeds the process-wide rand and knows in advance what it will return, so a
// test computes the spread, flames or bomb grid the code under test must make
// from the same draws, in the order the code takes them, without writing the
// C library's numbers into the test.
class RandReplay {
  public:
    // Records the first `count` draws after srand(seed), then seeds again so
    // the code under test sees them from the first.
    explicit RandReplay(unsigned int seed, size_t count = 1024);

    // The draw the code under test takes next after those already replayed.
    int next();
    // The draw at a position of the sequence, 0 being the first after seeding.
    int at(size_t index) const;
    // How many draws next() has handed out.
    size_t used() const { return pos_; }
    // Seeds rand again and starts replaying from the first draw.
    void restart();
    // Takes one draw from rand and tells whether it is the one after the
    // replayed ones: the code drew exactly as many values as the test replayed.
    // It uses up that draw.
    bool drewAsReplayed();

  private:
    unsigned int seed_;
    std::vector<int> draws_;
    size_t pos_ = 0;
};

} // namespace cx_test
