#include "utils/sequence_model.h"

#include <algorithm>
#include <vector>

SequenceModel::~SequenceModel() {
    // A listener told of the end may unsubscribe itself; walk a copy.
    const std::vector<ModelListener *> listeners(listeners_.begin(), listeners_.end());
    for (ModelListener *listener : listeners) {
        if (listener != nullptr) {
            listener->handleModelDestroyed();
        }
    }
}

void SequenceModel::addModelListener(ModelListener *listener) {
    listeners_.push_back(listener);
}

void SequenceModel::removeModelListener(ModelListener *listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) {
        listeners_.erase(it);
    }
}

void SequenceModel::fireModelChanged() {
    // A listener may unsubscribe while being told; the copy keeps the walk valid.
    const std::vector<ModelListener *> listeners(listeners_.begin(), listeners_.end());
    for (ModelListener *listener : listeners) {
        listener->handleModelChanged();
    }
}
