#pragma once

#include "halvic/sdk/live/HVPUserInfo.h"
#include "os/ui/View.h"

#include <QList>

// The chat input bar. Placeholder until the input bars land: exactly the
// operation the chat panel calls, keeping the list it was given.
class HVPChatInputToolView : public os::View {
public:
    using os::View::View;

    // The users offered as addressees of private messages.
    virtual void setUserList(const QList<HVPUserInfo>& users) { userList_ = users; }
    const QList<HVPUserInfo>& userList() const { return userList_; }

private:
    QList<HVPUserInfo> userList_;
};
