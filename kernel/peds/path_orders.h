#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "kernel/world/tile_point.h"

namespace cx_knl {

class Mission;
class PedInstance;

// The path searches that the actions of a mission's peds ask for, under one
// budget of work per tick: the cells searches expand, the cells leg checks
// visit and the points paths are built of. An order is served at once when
// none waits before it and the tick has work left; otherwise it waits its
// turn, first come first served, and the orders waiting are served at the
// start of each tick, before the peds move. A search that would overrun the
// budget stops where it is and goes on at the next tick, so no tick does
// much more than its budget of path work, however many orders there are.
class PathOrders {
  public:
    using Ticket = uint32_t;
    static constexpr Ticket kNoTicket = 0;
    // A cell a search expands takes some 30 ns, a cell a leg check visits or
    // a path point a few: about 4 ms of one core when searches take it all.
    static constexpr size_t kWorkPerTick = 150000;
    // The answer of an order: the index of the first goal that has a path,
    // which the ped then has; kNoPath when none has.
    static constexpr int kNoPath = -1;

    // Asks for a path of `ped` to `goal`, else to `fallback` when it is not
    // null. Answered at once: kNoTicket, and *answer holds the answer.
    // Otherwise the ticket of the order, which waits.
    Ticket order(Mission &mission, PedInstance &ped, const TilePoint &goal,
                 const TilePoint *fallback, int *answer);
    // Whether the order has been served; if so *answer holds the answer and
    // the ticket is spent.
    bool answered(Ticket ticket, int *answer);
    // The order is no longer wanted.
    void cancel(Ticket ticket);

    // A new tick: the budget is whole again and the orders waiting are
    // served in turn while it lasts.
    void newTick(Mission &mission);
    // Orders waiting to be served.
    size_t waiting() const;
    size_t workLeft() const { return spent_ < kWorkPerTick ? kWorkPerTick - spent_ : 0; }
    // Everything forgotten (the mission's navigation was rebuilt).
    void clear();

  private:
    struct Order {
        Ticket ticket = kNoTicket;
        PedInstance *ped = nullptr;
        TilePoint goals[2];
        int goalCount = 1;
        int tried = 0;
        // The search for goals[tried] has begun; `resolved` is its goal.
        bool searching = false;
        TilePoint resolved;
        uint32_t navVersion = 0;
        bool served = false;
        int answer = kNoPath;
    };

    // Serves the order as far as the budget allows; true once answered.
    bool serve(Mission &mission, Order &order);
    // The search of an order that stopped short goes on.
    bool searchFor(Mission &mission, Order &order, bool *found);
    Order *find(Ticket ticket);

    std::deque<Order> orders_;
    Ticket next_ = 1;
    size_t spent_ = 0;
};

} // namespace cx_knl
