#pragma once

#include "kernel/peds/action.h"

namespace cx_knl {

// Markers do nothing themselves: once one has run as the current action,
// the ped's queue brings about its effect.

// Installs a new chain once the action in front of it has ended; holds the
// chain until then.
class ReplaceCurrentAction : public MovementAction {
  public:
    explicit ReplaceCurrentAction(MovementAction *action);
    // Deletes the held chain unless it was taken.
    ~ReplaceCurrentAction() override;

    MovementAction *action() const { return action_; }
    // Hands the held chain over to the caller.
    MovementAction *takeAction();

  protected:
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

    MovementAction *action_;
};

// Restarts a scripted chain: the default one for source 1, the alternative
// one otherwise.
class ResetScriptedAction : public MovementAction {
  public:
    explicit ResetScriptedAction(ActionSource chain);
    ~ResetScriptedAction() override;

    ActionSource chainSource() const { return chain_; }
    bool restartsDefaultChain() const { return chain_ == kActionSourceDefault; }

  protected:
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;

    ActionSource chain_;
};

// Hands the ped over to wandering: every chain is dropped.
class ReleaseToWanderAction : public MovementAction {
  public:
    ReleaseToWanderAction();
    ~ReleaseToWanderAction() override;

  protected:
    bool doExecute(unsigned int elapsedMs, Mission *mission, PedInstance *ped) override;
};

// Deletes an unlinked chain: the action and everything behind it.
void deleteActionChain(MovementAction *head);

} // namespace cx_knl
