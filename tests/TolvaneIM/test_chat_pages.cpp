/*
 * Builds chat pages from a conversation, a user or a chat room and checks what each page keeps and
 * which title it shows. The title comes from the conversation's target name, the user's nickname
 * or the room's title, and is empty when that name is missing. The pages are plain objects here,
 * with no server or login behind them.
 */
#include "Controllers/Chat/TLChatViewController.h"
#include "Controllers/Chat/V9TLChatViewController.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "TolvaneIM/TLConversation.h"
#include "tests/support/QtText.h"

#include <gtest/gtest.h>

namespace {

using tltest::str;

std::shared_ptr<TLConversation> conversationNamed(const QString& name) {
    auto conversation = std::make_shared<TLConversation>();
    conversation->convNo = QStringLiteral("c1");
    conversation->type = QStringLiteral("user");
    conversation->targetId = QStringLiteral("3");
    conversation->targetName = name;
    return conversation;
}

TEST(ChatPages, ConversationPagesKeepTheirConversationAndTakeItsName) {
    const auto conversation = conversationNamed(QStringLiteral("小周"));
    TLChatViewController first(conversation);
    V9TLChatViewController second(conversation);
    // The casts give both entries one pointer type, which the braced list needs, and run the same
    // checks on the V9 page through its base class.
    for (TLChatViewController* page : {static_cast<TLChatViewController*>(&first),
                                       static_cast<TLChatViewController*>(&second)}) {
        // Compares shared pointers, so the page must hold the very same object and not an equal
        // copy.
        EXPECT_EQ(page->conversation(), conversation);
        EXPECT_FALSE(page->user());
        EXPECT_FALSE(page->chatRoom());
        EXPECT_EQ(str(page->title()), "小周");
    }
}

TEST(ChatPages, AConversationWithoutANameLeavesTheTitleEmpty) {
    TLChatViewController page(conversationNamed(QString()));
    EXPECT_TRUE(page.title().isEmpty());
    // The typed null pointer picks the conversation constructor; a bare nullptr would fit the user
    // and room ones as well.
    TLChatViewController none(std::shared_ptr<TLConversation>{});
    EXPECT_TRUE(none.title().isEmpty());
}

TEST(ChatPages, TheUserChatKeepsItsUser) {
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = QStringLiteral("1");
    TLChatViewController page(user);
    EXPECT_EQ(page.user(), user);
    EXPECT_FALSE(page.conversation());
    EXPECT_TRUE(page.title().isEmpty());  // only the identifier is known yet
    // The nickname is set after the first page was built, so a second page is made to read it; the
    // title of the first is not checked again.
    user->nickname = QStringLiteral("李明");
    TLChatViewController named(user);
    EXPECT_EQ(str(named.title()), "李明");
}

TEST(ChatPages, TheGroupChatKeepsItsRoom) {
    auto room = std::make_shared<TLChatRoomData>();
    room->chatRoomIdentifier = QStringLiteral("1");
    room->type = QStringLiteral("classroom");
    room->title = QStringLiteral("摄影全能班");
    V9TLChatViewController page(room);
    EXPECT_EQ(page.chatRoom(), room);
    EXPECT_FALSE(page.conversation());
    EXPECT_EQ(str(page.title()), "摄影全能班");
}

}  // namespace
