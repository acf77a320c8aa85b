#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "utils/model_listener.h"

// An observable list shown by list boxes. Listeners are told synchronously,
// inside the changing call.
class SequenceModel {
  public:
    SequenceModel() = default;
    SequenceModel(const SequenceModel &) = delete;
    SequenceModel &operator=(const SequenceModel &) = delete;
    // Tells every listener that the list is going away.
    virtual ~SequenceModel();

    virtual void getLabels(std::list<std::string> &labels) = 0;
    virtual void *getElement(uint32_t index) = 0;
    virtual int32_t getLineForElement(void *element) = 0;
    virtual uint32_t size() = 0;
    virtual void clear() = 0;

    // The same listener may be added more than once; it is then told once per
    // subscription.
    void addModelListener(ModelListener *listener);
    // Removes the first subscription of the listener, if any.
    void removeModelListener(ModelListener *listener);
    void fireModelChanged();

  private:
    std::list<ModelListener *> listeners_;
};
