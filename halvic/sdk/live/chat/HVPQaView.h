#pragma once

#include "halvic/sdk/live/chat/HVPQaData.h"
#include "os/ui/View.h"

#include <QList>

class HVPPlayerManager;

// The live question panel. Placeholder until the live panels land: exactly
// the operations the player manager and its sink call, doing nothing yet.
class HVPQaView : public os::View {
public:
    using os::View::View;

    virtual void setPlayerManager(HVPPlayerManager* manager) { (void)manager; }
    virtual void receiveQuestion(const QList<HVPQaData>& records) { (void)records; }
    virtual void setIsQaEnabled(bool enabled) { (void)enabled; }
    virtual void clearAllQaData() {}
};
