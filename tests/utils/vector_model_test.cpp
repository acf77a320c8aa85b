/*
 * Tests VectorModel<T>, a vector-backed list model. Labels come from each element's `name` field
 * or its getName(), with null giving an empty label. Elements and lines are looked up, and bad
 * indexes throw std::range_error. Registered ModelListeners hear every change and the model's
 * destruction, in the order they subscribed.
 */
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "utils/vector_model.h"

namespace {

struct Agent {
    std::string name;
};

struct Named {
    std::string getName() const { return "named"; }
};

// Records what it heard in a shared journal, so that order across listeners shows.
class Recorder : public ModelListener {
  public:
    // The journal is held by reference, so it must outlive the recorder.
    Recorder(std::vector<std::string> &journal, std::string id) : journal_(journal), id_(id) {}
    void handleModelChanged() override { journal_.push_back(id_ + " changed"); }
    void handleModelDestroyed() override { journal_.push_back(id_ + " destroyed"); }

  private:
    std::vector<std::string> &journal_;
    std::string id_;
};

// Returns the what() text of a std::range_error thrown by the call, or "no error". Any other
// exception passes through.
std::string rangeErrorText(auto &&call) {
    try {
        call();
    } catch (const std::range_error &e) {
        return e.what();
    }
    return "no error";
}

TEST(VectorModelTest, LabelsAndLookups) {
    Agent a{"Alice"}, b{"Bob"}, other{"X"};
    VectorModel<Agent *> model;
    model.add(&a);
    model.add(nullptr);
    model.add(&b);

    // getLabels appends to the list rather than replacing it, and the null element gives an empty
    // label.
    std::list<std::string> labels{"kept"};
    model.getLabels(labels);
    EXPECT_EQ(labels, (std::list<std::string>{"kept", "Alice", "", "Bob"}));
    EXPECT_EQ(model.size(), 3u);
    EXPECT_EQ(model.getLineForElement(&b), 2);
    EXPECT_EQ(model.getLineForElement(&other), -1);
    EXPECT_EQ(model.getElement(0), &a);
    EXPECT_EQ(model.at(1), nullptr);
    // getElement and at both reject index == size, with the same message.
    EXPECT_EQ(rangeErrorText([&] { model.getElement(model.size()); }), "Erreur");
    EXPECT_EQ(rangeErrorText([&] { model.at(3); }), "Erreur");

    Named n;
    VectorModel<Named *> named;
    named.add(&n);
    std::list<std::string> namedLabels;
    named.getLabels(namedLabels);
    EXPECT_EQ(namedLabels.front(), "named");
}

TEST(VectorModelTest, InsertOnlyBeforeAnExistingElement) {
    Agent a{"a"}, b{"b"}, x{"x"};
    VectorModel<Agent *> model;
    // insertAt needs an element already at the index, so index == size is refused; here that means
    // inserting into an empty model fails.
    EXPECT_EQ(rangeErrorText([&] { model.insertAt(0, &x); }), "Index");
    EXPECT_EQ(model.size(), 0u);
    model.add(&a);
    model.add(&b);
    model.insertAt(1, &x);
    EXPECT_EQ(model.at(1), &x);
    EXPECT_EQ(model.at(2), &b);
    EXPECT_EQ(rangeErrorText([&] { model.insertAt(3, &x); }), "Index");
    EXPECT_EQ(model.size(), 3u);
}

// A listener subscribed twice hears each change twice, and each removal drops only one of its
// subscriptions.
TEST(VectorModelTest, ListenersHearEveryChangeOncePerSubscription) {
    std::vector<std::string> journal;
    Recorder first(journal, "1"), second(journal, "2");
    Agent a{"a"};
    auto model = std::make_unique<VectorModel<Agent *>>();
    model->addModelListener(&first);
    model->addModelListener(&second);
    model->addModelListener(&first);
    model->add(&a);
    EXPECT_EQ(journal, (std::vector<std::string>{"1 changed", "2 changed", "1 changed"}));

    journal.clear();
    model->removeModelListener(&first);
    model->clear();
    // Clearing an already empty model still notifies the listeners.
    model->clear(); // an empty list still tells
    EXPECT_EQ(journal,
              (std::vector<std::string>{"2 changed", "1 changed", "2 changed", "1 changed"}));

    journal.clear();
    model->removeModelListener(&first);
    // The second removal above dropped first's last subscription, so this removal finds nothing.
    model->removeModelListener(&first); // absent: nothing happens
    // Destroying the model tells each remaining listener with handleModelDestroyed.
    model.reset();
    EXPECT_EQ(journal, (std::vector<std::string>{"2 destroyed"}));
}

TEST(VectorModelTest, DestructionTellsListenersInOrder) {
    std::vector<std::string> journal;
    Recorder first(journal, "1"), second(journal, "2");
    {
        VectorModel<Agent *> model;
        model.addModelListener(&first);
        // A null listener is accepted and skipped on destruction, and the listeners after it are
        // still told, in order.
        model.addModelListener(nullptr);
        model.addModelListener(&second);
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"1 destroyed", "2 destroyed"}));
}

} // namespace
