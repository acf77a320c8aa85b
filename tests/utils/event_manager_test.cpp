#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "utils/event_manager.h"

namespace event_manager_test {

namespace {

// Event types of this test only; the bus keeps them until the program ends.
struct PingEvent {
    int value;
};
struct NeverHeardEvent {};
struct FirstFiredEvent {};
struct OrderEvent {};
struct NestedEvent {
    int depth;
};

class Listener {
  public:
    Listener(std::vector<std::string> &journal, std::string id) : journal_(journal), id_(id) {}
    void onOrder(OrderEvent *) { journal_.push_back(id_); }
    void onPing(PingEvent *e) { journal_.push_back(id_ + ":" + std::to_string(e->value)); }

    std::vector<std::string> &journal_;
    std::string id_;
};

std::vector<std::string> fireOrder(std::vector<std::string> &journal) {
    journal.clear();
    EventManager::fire<OrderEvent>();
    return journal;
}

TEST(EventManagerTest, FiringWithoutListenersRegistersTheType) {
    const uint32_t before = EventManager::s_next_event_id;
    EventManager::fire<FirstFiredEvent>();
    // The type took the next id, once: a second firing registers nothing.
    EXPECT_EQ(EventManager::s_next_event_id, before + 1);
    EventManager::fire<FirstFiredEvent>();
    EXPECT_EQ(EventManager::s_next_event_id, before + 1);
    const uint32_t id = EventManager::get_event_id<FirstFiredEvent>();
    EXPECT_EQ(id, before);
    ASSERT_LT(id, EventManager::s_callbacks.size());
    EXPECT_EQ(EventManager::s_callbacks[id].get(), &EventManager::container<FirstFiredEvent>());
    EXPECT_EQ(EventManager::container<FirstFiredEvent>().size(), 0u);
}

TEST(EventManagerTest, RemovalMovesTheLastListenerAndSlotsAreReused) {
    std::vector<std::string> journal;
    Listener l1(journal, "L1"), l2(journal, "L2"), l3(journal, "L3"), l4(journal, "L4");
    ListenerHandle h1 = EventManager::listen(&l1, &Listener::onOrder);
    ListenerHandle h2 = EventManager::listen(&l2, &Listener::onOrder);
    ListenerHandle h3 = EventManager::listen(&l3, &Listener::onOrder);
    EXPECT_EQ(h1.generation, 0u);
    EXPECT_EQ(h2.event_id, EventManager::get_event_id<OrderEvent>());
    EXPECT_EQ(fireOrder(journal), (std::vector<std::string>{"L1", "L2", "L3"}));

    EventManager::remove_callback(h2);
    EXPECT_EQ(fireOrder(journal), (std::vector<std::string>{"L1", "L3"}));
    ListenerHandle h4 = EventManager::listen(&l4, &Listener::onOrder);
    EXPECT_EQ(h4.slot, h2.slot);
    EXPECT_EQ(h4.generation, 1u);
    EXPECT_EQ(fireOrder(journal), (std::vector<std::string>{"L1", "L3", "L4"}));
    EventManager::remove_callback(h4);
    EXPECT_EQ(fireOrder(journal), (std::vector<std::string>{"L1", "L3"}));
    EventManager::remove_callback(h3);
    EXPECT_EQ(fireOrder(journal), (std::vector<std::string>{"L1"}));
    EventManager::remove_callback(h1);
    EXPECT_EQ(fireOrder(journal), std::vector<std::string>{});
}

TEST(EventManagerTest, FreedSlotsAreReusedOldestFirst) {
    CallbackContainer<PingEvent> container(99);
    std::vector<ListenerHandle> handles;
    for (int i = 0; i < 6; ++i) {
        handles.push_back(container.add_callback([](PingEvent *) {}));
    }
    container.remove_callback(handles[5]);
    container.remove_callback(handles[2]);
    EXPECT_EQ(container.add_callback([](PingEvent *) {}).slot, 5u);
    EXPECT_EQ(container.add_callback([](PingEvent *) {}).slot, 2u);
    EXPECT_EQ(container.add_callback([](PingEvent *) {}).slot, 6u);
    EXPECT_EQ(container.size(), 7u);
}

TEST(EventManagerTest, AHandleGivenBackTwiceIsIgnored) {
    std::vector<std::string> journal;
    Listener a(journal, "A"), b(journal, "B"), c(journal, "C");
    ListenerHandle ha = EventManager::listen(&a, &Listener::onPing);
    ListenerHandle hb = EventManager::listen(&b, &Listener::onPing);
    EventManager::remove_callback(ha);
    EventManager::remove_callback(ha);
    // The slot of A now serves C; A's old handle must not remove C.
    ListenerHandle hc = EventManager::listen(&c, &Listener::onPing);
    EXPECT_EQ(hc.slot, ha.slot);
    EventManager::remove_callback(ha);
    EventManager::fire<PingEvent>(3);
    EXPECT_EQ(journal, (std::vector<std::string>{"B:3", "C:3"}));

    // A handle of another type's container, or of no container, changes nothing.
    ListenerHandle foreign = hb;
    foreign.event_id = EventManager::get_event_id<NeverHeardEvent>();
    EventManager::remove_callback(foreign);
    foreign.event_id = 1u << 30;
    EventManager::remove_callback(foreign);
    journal.clear();
    EventManager::fire<PingEvent>(4);
    EXPECT_EQ(journal, (std::vector<std::string>{"B:4", "C:4"}));

    EventManager::remove_callback(hb);
    EventManager::remove_callback(hc);
    EXPECT_EQ(EventManager::container<PingEvent>().size(), 0u);
}

// A listener that gives back its own or another handle while the event fires,
// and fires a second event type from inside the first.
class Unsubscriber {
  public:
    std::vector<std::string> *journal = nullptr;
    std::string id;
    std::vector<ListenerHandle> toRemove;
    bool subscribeDuring = false;
    bool nests = false;
    Unsubscriber *late = nullptr;

    void onNested(NestedEvent *e) {
        journal->push_back(id + ":" + std::to_string(e->depth));
        for (const ListenerHandle &h : toRemove) {
            EventManager::remove_callback(h);
        }
        toRemove.clear();
        if (subscribeDuring && late != nullptr) {
            subscribeDuring = false;
            lateHandle = EventManager::listen(late, &Unsubscriber::onNested);
        }
        if (nests && e->depth == 0) {
            EventManager::fire<NestedEvent>(1);
            EventManager::fire<PingEvent>(7);
        }
    }
    ListenerHandle lateHandle{};
};

TEST(EventManagerTest, UnsubscribingDuringAFiringIsSafe) {
    std::vector<std::string> journal;
    Unsubscriber u1, u2, u3, late;
    for (auto [u, id] : {std::pair{&u1, "U1"}, {&u2, "U2"}, {&u3, "U3"}, {&late, "LATE"}}) {
        u->journal = &journal;
        u->id = id;
    }
    ListenerHandle h1 = EventManager::listen(&u1, &Unsubscriber::onNested);
    ListenerHandle h2 = EventManager::listen(&u2, &Unsubscriber::onNested);
    ListenerHandle h3 = EventManager::listen(&u3, &Unsubscriber::onNested);
    // U1 removes itself and U3 (not yet called) during the outer firing, twice
    // over through the nested firing; U2 subscribes LATE.
    u1.toRemove = {h1, h3, h1};
    u1.nests = true;
    u2.subscribeDuring = true;
    u2.late = &late;
    EventManager::fire<NestedEvent>(0);
    // The nested firing runs inside U1, where U1 and U3 are already silent;
    // LATE joined after both firings began, so neither calls it.
    EXPECT_EQ(journal, (std::vector<std::string>{"U1:0", "U2:1", "U2:0"}));

    journal.clear();
    EventManager::fire<NestedEvent>(2);
    // The removals took effect after the firing, moving LATE into U1's place.
    EXPECT_EQ(journal, (std::vector<std::string>{"LATE:2", "U2:2"}));
    EXPECT_EQ(EventManager::container<NestedEvent>().size(), 2u);

    EventManager::remove_callback(h2);
    EventManager::remove_callback(u2.lateHandle);
    EventManager::remove_callback(h3);
    EXPECT_EQ(EventManager::container<NestedEvent>().size(), 0u);
}

// Callables small enough to be stored inside the std::function itself live in
// the container's vector: adding listeners while one runs must not move it.
TEST(EventManagerTest, SubscribingDuringAFiringDoesNotMoveTheRunningListener) {
    struct Counts {
        int adders = 0;
        int added = 0;
    } counts;
    struct Adder {
        CallbackContainer<PingEvent> *container;
        Counts *counts;
        void operator()(PingEvent *) const {
            for (int i = 0; i < 8; ++i) {
                container->add_callback([c = counts](PingEvent *) { ++c->added; });
            }
            // Read after the additions, through this callable's own state.
            ++counts->adders;
        }
    };
    static_assert(sizeof(Adder) == 16);
    CallbackContainer<PingEvent> container(7);
    container.add_callback(Adder{&container, &counts});
    PingEvent ping{1};
    container.fire(&ping);
    // The eight listeners joined after the firing: not called by it.
    EXPECT_EQ(counts.adders, 1);
    EXPECT_EQ(counts.added, 0);
    EXPECT_EQ(container.size(), 9u);

    container.fire(&ping);
    EXPECT_EQ(counts.adders, 2);
    EXPECT_EQ(counts.added, 8);
    EXPECT_EQ(container.size(), 17u);
}

// A listener that gives back its own handle and then still uses its state.
TEST(EventManagerTest, AListenerMayRemoveItselfAndCarryOn) {
    CallbackContainer<PingEvent> container(8);
    std::vector<std::string> journal;
    ListenerHandle self{};
    const std::string name(64, 'x'); // too large to be stored inline
    self = container.add_callback([&journal, &container, &self, name](PingEvent *e) {
        container.remove_callback(self);
        journal.push_back(name.substr(0, 2) + std::to_string(e->value));
    });
    container.add_callback(
        [&journal](PingEvent *e) { journal.push_back("b" + std::to_string(e->value)); });
    PingEvent ping{1};
    container.fire(&ping);
    ping.value = 2;
    container.fire(&ping);
    EXPECT_EQ(journal, (std::vector<std::string>{"xx1", "b1", "b2"}));
    EXPECT_EQ(container.size(), 1u);
}

} // namespace

} // namespace event_manager_test
