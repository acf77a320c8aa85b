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
// budget stops where it is and goes on at the next tick; a path whose
// building may not fit in what is left of the tick is built first thing at
// the next. So no tick does more than its budget of path work, however many
// orders there are, unless one path's building alone takes more.
//
// An answer holds for where the ped stands when it is given. A ped moved
// while its order waited (pushed, or stepping aside from a car) joins the
// walk its search found by one straight leg, else is searched for again; a
// gate that shut across that walk since sends the order back to searching,
// as does a failure that a gate opening beside the search may have caused.
// Gates that change elsewhere cost a waiting search nothing.
class PathOrders {
  public:
    using Ticket = uint32_t;
    static constexpr Ticket kNoTicket = 0;
    // In FloodSearch's units of about 4 ns: some 6 ms of one core, which
    // leaves most of a 10 ms tick's time to the path work when a crowd is
    // ordered at once.
    static constexpr size_t kWorkPerTick = 1400000;
    // About the most that building a path (reading the steps back, turning
    // them into points, straightening) takes per step on winding ways: a
    // path is built only when this much is left of the tick, else first
    // thing at the next. On open ground straightening tests long legs and
    // takes more: the estimate rises to what the builds of this mission
    // took, and eases back slowly.
    static constexpr size_t kBuildWorkPerStep = 16;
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
        // It has answered (`found`), and its path is yet to be built; the
        // building waited for the next tick once.
        bool searched = false;
        bool found = false;
        bool buildWaited = false;
        TilePoint resolved;
        // Where the ped stood when its search began.
        TilePoint from;
        uint32_t navVersion = 0;
        bool served = false;
        int answer = kNoPath;
    };

    // Serves the order as far as the budget allows; true once answered.
    bool serve(Mission &mission, Order &order);
    // The search of an order that stopped short goes on.
    bool searchFor(Mission &mission, Order &order, bool *found);
    // Whether the labels of the order's finished search are still there.
    bool labelsKept(Mission &mission, const Order &order) const;
    Order *find(Ticket ticket);

    // The work a path's building is expected to take, per step.
    size_t buildWorkPerStep() const { return buildWorkPerStep_; }

    std::deque<Order> orders_;
    Ticket next_ = 1;
    size_t spent_ = 0;
    size_t buildWorkPerStep_ = kBuildWorkPerStep;
};

} // namespace cx_knl
