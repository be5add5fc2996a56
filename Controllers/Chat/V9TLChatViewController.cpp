#include "Controllers/Chat/V9TLChatViewController.h"

V9TLChatViewController::V9TLChatViewController(std::shared_ptr<TLConversation> conversation)
    : TLChatViewController(std::move(conversation)) {}

V9TLChatViewController::V9TLChatViewController(std::shared_ptr<TLChatRoomData> chatRoom)
    : TLChatViewController(std::move(chatRoom)) {}
