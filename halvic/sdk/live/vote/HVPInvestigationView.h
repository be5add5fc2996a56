#pragma once

#include "halvic/sdk/live/vote/HVPInvestigation.h"
#include "os/ui/View.h"

class HVPPlayerManager;

// The live vote panel. Placeholder until the live panels land: exactly the
// operations the player manager and its sink call, doing nothing yet.
class HVPInvestigationView : public os::View {
public:
    using os::View::View;

    virtual void setPlayerManager(HVPPlayerManager* manager) { (void)manager; }
    virtual void receiveVote(const HVPInvestigationList& votes) { (void)votes; }
};
