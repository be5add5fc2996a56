/*
 * Fixes the chat screen to the second generation: each constructor hands
 * TLChatGeneration::second() and its moved shared pointer to the base, so the argument's type
 * selects the matching base constructor and no behaviour is added here.
 */
#include "Controllers/Chat/V9TLChatViewController.h"

V9TLChatViewController::V9TLChatViewController(std::shared_ptr<TLConversation> conversation)
    : TLChatViewController(TLChatGeneration::second(), std::move(conversation)) {}
V9TLChatViewController::V9TLChatViewController(std::shared_ptr<TLUserData> user)
    : TLChatViewController(TLChatGeneration::second(), std::move(user)) {}
V9TLChatViewController::V9TLChatViewController(std::shared_ptr<TLSchoolAppData> schoolApp)
    : TLChatViewController(TLChatGeneration::second(), std::move(schoolApp)) {}
V9TLChatViewController::V9TLChatViewController(std::shared_ptr<TLChatRoomData> chatRoom)
    : TLChatViewController(TLChatGeneration::second(), std::move(chatRoom)) {}
