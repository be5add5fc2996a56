#include "Controllers/Chat/TLChatViewController.h"

#include "Models/TLUserData.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "TolvaneIM/TLConversation.h"

TLChatViewController::TLChatViewController(std::shared_ptr<TLConversation> conversation)
    : m_conversation(std::move(conversation)) {
    if (m_conversation && !m_conversation->targetName.isEmpty())
        setTitle(m_conversation->targetName);
}

TLChatViewController::TLChatViewController(std::shared_ptr<TLUserData> user) : m_user(std::move(user)) {
    if (m_user && !m_user->nickname.isEmpty())
        setTitle(m_user->nickname);
}

TLChatViewController::TLChatViewController(std::shared_ptr<TLChatRoomData> chatRoom)
    : m_chatRoom(std::move(chatRoom)) {
    if (m_chatRoom && !m_chatRoom->title.isEmpty())
        setTitle(m_chatRoom->title);
}
