#pragma once

#include "Controllers/Chat/TLChatViewController.h"

// The chat screen for schools of version "8.0.13" and older: the same
// screen with the second generation's texts, look and pages
// (TLChatGeneration::second()).
class V9TLChatViewController : public TLChatViewController {
    Q_OBJECT
public:
    explicit V9TLChatViewController(std::shared_ptr<TLConversation> conversation);
    explicit V9TLChatViewController(std::shared_ptr<TLUserData> user);
    explicit V9TLChatViewController(std::shared_ptr<TLSchoolAppData> schoolApp);
    explicit V9TLChatViewController(std::shared_ptr<TLChatRoomData> chatRoom);
};
