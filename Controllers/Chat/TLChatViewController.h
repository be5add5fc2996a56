#pragma once

#include "os/ui/ViewController.h"

#include <QString>

#include <memory>

class TLConversation;
class TLUserData;
class TLChatRoomData;

// The chat page of a conversation (one-to-one, course or classroom group,
// notice centre, global notices) or of a user; the caller pushes it.
//
// Placeholder: a screen titled with the other side's name (the
// conversation's targetName, the user's nickname) that keeps what it was
// opened with until the chat screens are built.
class TLChatViewController : public os::ViewController {
    Q_OBJECT
public:
    explicit TLChatViewController(std::shared_ptr<TLConversation> conversation);
    explicit TLChatViewController(std::shared_ptr<TLUserData> user);

    const std::shared_ptr<TLConversation>& conversation() const { return m_conversation; }
    const std::shared_ptr<TLUserData>& user() const { return m_user; }
    const std::shared_ptr<TLChatRoomData>& chatRoom() const { return m_chatRoom; }

protected:
    // The group chat of a course or classroom (second screen generation).
    explicit TLChatViewController(std::shared_ptr<TLChatRoomData> chatRoom);

private:
    std::shared_ptr<TLConversation> m_conversation;
    std::shared_ptr<TLUserData> m_user;
    std::shared_ptr<TLChatRoomData> m_chatRoom;
};
