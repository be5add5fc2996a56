#pragma once

#include "halvic/sdk/live/chat/HVPChatMessage.h"
#include "os/ui/View.h"

class HVPPlayerManager;

// The live chat panel. Placeholder until the live panels land: exactly the
// operations the player manager and its sink call, doing nothing yet.
class HVPChatView : public os::View {
public:
    using os::View::View;

    virtual void setPlayerManager(HVPPlayerManager* manager) { (void)manager; }
    virtual void receiveMessage(const HVPChatMessage& message) { (void)message; }
    virtual void setIsChatEnabled(bool enabled) { (void)enabled; }
};
