#pragma once

#include "Controllers/Chat/TLChatViewController.h"

// The chat page of the second screen generation: a conversation, or the
// group chat of a course or classroom; the caller pushes it.
//
// Placeholder, as TLChatViewController.
class V9TLChatViewController : public TLChatViewController {
    Q_OBJECT
public:
    explicit V9TLChatViewController(std::shared_ptr<TLConversation> conversation);
    explicit V9TLChatViewController(std::shared_ptr<TLChatRoomData> chatRoom);
};
