#include "kernel/peds/path_orders.h"

#include <algorithm>

#include "kernel/missions/mission.h"
#include "kernel/peds/ped_instance.h"

namespace cx_knl {

PathOrders::Ticket PathOrders::order(Mission &mission, PedInstance &ped, const TilePoint &goal,
                                     const TilePoint *fallback, int *answer) {
    Order o;
    o.ticket = next_++;
    if (next_ == kNoTicket) {
        next_ = 1;
    }
    o.ped = &ped;
    o.goals[0] = goal;
    if (fallback != nullptr) {
        o.goals[1] = *fallback;
        o.goalCount = 2;
    }
    if (waiting() == 0 && serve(mission, o)) {
        *answer = o.answer;
        return kNoTicket;
    }
    orders_.push_back(o);
    return o.ticket;
}

PathOrders::Order *PathOrders::find(Ticket ticket) {
    const auto it = std::find_if(orders_.begin(), orders_.end(),
                                 [ticket](const Order &o) { return o.ticket == ticket; });
    return it != orders_.end() ? &*it : nullptr;
}

bool PathOrders::answered(Ticket ticket, int *answer) {
    const Order *o = find(ticket);
    if (o == nullptr) {
        *answer = kNoPath;
        return true;
    }
    if (!o->served) {
        return false;
    }
    *answer = o->answer;
    cancel(ticket);
    return true;
}

void PathOrders::cancel(Ticket ticket) {
    const auto it = std::find_if(orders_.begin(), orders_.end(),
                                 [ticket](const Order &o) { return o.ticket == ticket; });
    if (it != orders_.end()) {
        orders_.erase(it);
    }
}

size_t PathOrders::waiting() const {
    return static_cast<size_t>(
        std::count_if(orders_.begin(), orders_.end(), [](const Order &o) { return !o.served; }));
}

void PathOrders::clear() {
    orders_.clear();
    spent_ = 0;
    buildWorkPerStep_ = kBuildWorkPerStep;
}

namespace {

// Labels loose after a gate shut let every search that will fail flood its
// side of the gate, while orders kept waiting leave peds standing: the
// labels are made afresh with at most half a tick's work before the orders
// (enough for the largest map a file may name), so that the orders go on
// however often gates shut, and with what the orders leave.
constexpr size_t kRelabelFirstWork = PathOrders::kWorkPerTick / 2;

} // namespace

void PathOrders::newTick(Mission &mission) {
    spent_ = 0;
    spent_ += mission.refreshNavigationLabels(kRelabelFirstWork);
    for (Order &o : orders_) {
        if (o.served) {
            continue;
        }
        if (!serve(mission, o)) {
            break;
        }
    }
    if (workLeft() > 0) {
        spent_ += mission.refreshNavigationLabels(workLeft());
    }
}

bool PathOrders::searchFor(Mission &mission, Order &o, bool *found) {
    FloodSearch &search = mission.floodSearch();
    // Another search took the scratch grid meanwhile, or the graph was
    // rebuilt under it: it begins again, from the same answer. Gates that
    // open or shut meanwhile leave it going: the path built after it
    // answers for them.
    if (search.owner() != o.ticket || !search.running() ||
        mission.navigationIndexAsIs().version() != o.navVersion) {
        o.searching = false;
        return false;
    }
    const size_t before = search.work();
    const bool done = search.run(mission.floodWorkGrid().cells().data(),
                                 workLeft() / FloodSearch::kExpandWork, found);
    spent_ += search.work() - before;
    return done;
}

bool PathOrders::labelsKept(Mission &mission, const Order &o) const {
    const FloodSearch &search = mission.floodSearch();
    return search.owner() == o.ticket && !search.running() &&
           mission.navigationIndexAsIs().version() == o.navVersion;
}

bool PathOrders::serve(Mission &mission, Order &o) {
    FloodSearch &search = mission.floodSearch();
    while (o.tried < o.goalCount) {
        PedInstance &ped = *o.ped;
        if (!o.searched) {
            if (workLeft() < FloodSearch::kExpandWork) {
                return false;
            }
            if (!o.searching) {
                const size_t before = search.work();
                const PedInstance::PathStart start =
                    ped.beginPathTo(&mission, o.goals[o.tried], o.ticket, &o.resolved);
                spent_ += search.work() - before;
                if (start == PedInstance::kPathSet) {
                    break;
                }
                if (start == PedInstance::kPathNone) {
                    ++o.tried;
                    continue;
                }
                o.searching = true;
                o.from = ped.position();
                o.navVersion = mission.navigationIndexAsIs().version();
            }
            bool found = false;
            if (!searchFor(mission, o, &found)) {
                if (!o.searching) {
                    // Lost its search: begin it again.
                    continue;
                }
                return false;
            }
            o.searching = false;
            if (!found && search.missedWay()) {
                // A gate opened beside cells the search had passed: the way
                // it may have missed is looked for again.
                continue;
            }
            o.searched = true;
            o.found = found;
        }
        if (o.found && !o.buildWaited &&
            workLeft() < std::min(kWorkPerTick, size_t{search.walkSteps()} * buildWorkPerStep_)) {
            // Built first thing at the next tick, whatever it takes then.
            o.buildWaited = true;
            return false;
        }
        o.searched = false;
        o.buildWaited = false;
        if (!labelsKept(mission, o)) {
            // Another search took the scratch grid meanwhile: search again.
            continue;
        }
        const size_t before = search.work();
        const size_t steps = std::max<size_t>(search.walkSteps(), 1);
        const PedInstance::PathBuild build =
            ped.finishPathTo(&mission, o.resolved, o.found, o.from);
        const size_t built = search.work() - before;
        spent_ += built;
        if (o.found) {
            const size_t perStep = (built + steps - 1) / steps;
            buildWorkPerStep_ =
                std::max({kBuildWorkPerStep, perStep, buildWorkPerStep_ - buildWorkPerStep_ / 8});
        }
        if (build == PedInstance::kPathBuilt) {
            break;
        }
        if (build == PedInstance::kPathSearchAgain) {
            // From where the ped stands now, in its turn and within the
            // budget.
            continue;
        }
        ++o.tried;
    }
    o.served = true;
    o.answer = o.tried < o.goalCount ? o.tried : kNoPath;
    return true;
}

} // namespace cx_knl
