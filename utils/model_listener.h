#pragma once

// Observer of a SequenceModel: told when the list changes and when it dies.
class ModelListener {
  public:
    virtual ~ModelListener();
    virtual void handleModelChanged() = 0;
    // The list is being destroyed: forget it.
    virtual void handleModelDestroyed() = 0;
};
