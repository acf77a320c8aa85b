#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cx_knl {

class PedInstance;
struct TilePoint;

// The player's squad in a mission: up to four agents in fixed slots.
class Squad {
  public:
    static constexpr size_t kMaxSlot = 4;
    static constexpr size_t kSlot1 = 0;
    static constexpr size_t kSlot2 = 1;
    static constexpr size_t kSlot3 = 2;
    static constexpr size_t kSlot4 = 3;

    // Walks the occupied slots, or only those whose ped is alive.
    class SquadIterator {
      public:
        SquadIterator(PedInstance *const *current, PedInstance *const *end, bool liveOnly)
            : current_(current), end_(end), liveOnly_(liveOnly) {}

        // Skips empty slots, and with the live-only flag dead members.
        void advanceIfNeeded();

        PedInstance *operator*() const { return *current_; }
        SquadIterator &operator++() {
            ++current_;
            advanceIfNeeded();
            return *this;
        }
        bool operator==(const SquadIterator &o) const { return current_ == o.current_; }

      private:
        PedInstance *const *current_;
        PedInstance *const *end_;
        bool liveOnly_;
    };

    struct Walk {
        SquadIterator first;
        SquadIterator last;
        SquadIterator begin() const { return first; }
        SquadIterator end() const { return last; }
    };

    Squad() { clear(); }

    void clear();
    // The slot must be below kMaxSlot.
    void setMember(size_t slot, PedInstance *ped);
    PedInstance *member(size_t slot) const { return slots_.at(slot); }
    size_t size() const { return count_; }

    // True when no occupied slot holds a live ped; an empty squad counts.
    bool isAllDead() const;
    // True when a live member holds a scanner.
    bool hasScanner() const;
    // Writes the slot's place in the 2 x 2 formation into the offsets x and y.
    void getPositionInSquadFormation(size_t slot, TilePoint *p) const;

    Walk members(bool liveOnly = false) const;
    Walk aliveMembers() const { return members(true); }

  private:
    std::array<PedInstance *, kMaxSlot> slots_{}; // not owned
    uint64_t count_ = 0;
};

} // namespace cx_knl
