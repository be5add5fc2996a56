// Loading the rows: the last page on open, paging older messages in, the
// flags of paged rows, pushed messages (also while a load runs) and
// history clears that name their chat.
#include "Controllers/Common/TLNotificationNames.h"
#include "chat_test_support.h"

#include <atomic>
#include <future>

namespace chattest {
namespace {

const QString kLoadConv = QStringLiteral("conv-3-7");

struct Paging {
    int stored;
    QList<std::pair<int, int>> pages;  // shown rows after open, then after each pull
};

TEST_F(ChatTest, OpeningShowsTheLastFifteenAndPullsPageOlderOnesIn) {
    const Paging cases[] = {
        {15, {{0, 14}, {0, 14}}},
        {16, {{1, 15}, {0, 15}, {0, 15}}},
        {40, {{25, 39}, {10, 39}, {0, 39}, {0, 39}}},
    };
    int conv = 0;
    for (const Paging& c : cases) {
        SCOPED_TRACE(c.stored);
        const QString convNo = QStringLiteral("conv-%1").arg(++conv);
        storeTexts(convNo, c.stored);
        auto* page = open(new TLChatViewController(conversation("teacher", convNo)));
        EXPECT_EQ(rowTexts(page), numbers(c.pages.at(0).first, c.pages.at(0).second));
        // Only the page shown is read.
        EXPECT_EQ(page->allMessageDatas().size(), page->messages().size());
        for (int i = 1; i < c.pages.size(); ++i) {
            pull(page);
            EXPECT_EQ(rowTexts(page), numbers(c.pages.at(i).first, c.pages.at(i).second));
            EXPECT_FALSE(page->loadingMoreMessage());
            EXPECT_EQ(page->allMessageDatas().size(), page->messages().size());
        }
        // Every row keeps the message it was made from.
        for (int row = 0; row < page->messages().size(); ++row)
            EXPECT_EQ(QStringLiteral("m") + page->messageOfRow(row)->msgNo, page->messages().at(row)->text());
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(ChatTest, ASecondPullWhileAPageGoesInIsIgnored) {
    storeTexts(kLoadConv, 40);
    auto* page = open(new TLChatViewController(conversation("teacher", kLoadConv)));
    page->loadMoreMessagesScrollTotop();
    pull(page);
    EXPECT_EQ(rowTexts(page), numbers(10, 39));
}

TEST_F(ChatTest, PagedRowsTakeTheirFlagsFromTheirStatusAsOnOpen) {
    // The oldest: an own message that failed, and a received voice not played.
    auto failed = stored(kLoadConv, "", "3", "text", "m0", TLMessage::Failed);
    ASSERT_TRUE(TLIMDBManager::sharedManager()->insertMessage(*failed));
    const QString voice = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"f", server_.urlString("files/im/v1.mp3")}, {"d", "2000"}}).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(TLIMDBManager::sharedManager()->insertMessage(*stored(kLoadConv, "v1", "7", "audio", voice, TLMessage::Received)));
    for (int i = 2; i < 17; ++i)
        storeText(kLoadConv, i);
    auto* page = open(new TLChatViewController(conversation("teacher", kLoadConv)));
    ASSERT_EQ(page->messages().size(), 15);
    pull(page);
    ASSERT_EQ(page->messages().size(), 17);
    EXPECT_TRUE(page->messages().at(0)->isFail());
    EXPECT_EQ(page->messages().at(0)->bubbleMessageType(), QVBubbleMessageTypeSending);
    EXPECT_FALSE(page->messages().at(1)->isRead());
    EXPECT_EQ(page->unReadMessageDatas().size(), 1);
}

TEST_F(ChatTest, PushedMessagesOfThisChatBecomeRowsOthersAreIgnored) {
    storeTexts(kLoadConv, 2);
    auto* page = open(new TLChatViewController(conversation("teacher", kLoadConv)));
    auto mine = storeText(kLoadConv, 5);
    post(TLMessageManager::kMessagePushNotification, QVariant::fromValue(mine));
    EXPECT_EQ(rowTexts(page), (QStringList{"m0", "m1", "m5"}));
    EXPECT_EQ(page->messageOfRow(2), mine);
    EXPECT_EQ(page->allMessageDatas().size(), 3);

    auto other = storeText(QStringLiteral("conv-3-8"), 6);
    post(TLMessageManager::kMessagePushNotification, QVariant::fromValue(other));
    EXPECT_EQ(page->messages().size(), 3);

    // No object: the whole chat again from the store.
    storeText(kLoadConv, 7);
    post(TLMessageManager::kMessagePushNotification);
    waitLoaded(page);
    EXPECT_EQ(rowTexts(page), (QStringList{"m0", "m1", "m5", "m7"}));
}

TEST_F(ChatTest, APushedPhotoIsInThePhotoListOnce) {
    auto* page = open(new TLChatViewController(conversation("teacher", kLoadConv)));
    auto photo = stored(kLoadConv, "9", "7", "image", server_.urlString("files/im/p.jpg"), TLMessage::Received);
    ASSERT_TRUE(TLIMDBManager::sharedManager()->insertMessage(*photo));
    post(TLMessageManager::kMessagePushNotification, QVariant::fromValue(photo));
    ASSERT_EQ(page->imageDataSource().size(), 1);
    EXPECT_EQ(page->imageDataSource().at(0).row, 0);
    toolstest::settle();
}

TEST_F(ChatTest, MessagesPushedWhileALoadRunsStayOnce) {
    storeTexts(kLoadConv, 3);
    auto* page = new TLChatViewController(conversation("teacher", kLoadConv));
    navigation_->pushViewController(page, false);
    page->view();
    ASSERT_TRUE(page->isLoading());
    // One the store holds already, and one it has not filed yet.
    auto held = storeText(kLoadConv, 8);
    auto early = stored(kLoadConv, "9", "7", "text", "m9", TLMessage::Received);
    os::NotificationCenter::defaultCenter().post(TLMessageManager::kMessagePushNotification, QVariant::fromValue(held));
    os::NotificationCenter::defaultCenter().post(TLMessageManager::kMessagePushNotification, QVariant::fromValue(early));
    waitLoaded(page);
    const QStringList rows = rowTexts(page);
    EXPECT_EQ(rows.count("m8"), 1);
    EXPECT_EQ(rows.count("m9"), 1);
    EXPECT_EQ(rows.mid(0, 3), (QStringList{"m0", "m1", "m2"}));
    EXPECT_EQ(page->messages().size(), page->messageDatas().size());
    for (int row = 0; row < page->messages().size(); ++row)
        EXPECT_EQ(QStringLiteral("m") + page->messageOfRow(row)->msgNo, page->messages().at(row)->text());
}

TEST_F(ChatTest, AClearEmptiesOnlyTheChatItNames) {
    TLIMDBManager* store = TLIMDBManager::sharedManager();
    auto teacher = conversation("teacher", kLoadConv);
    auto group = conversation("course", "course-1", "1");
    ASSERT_TRUE(store->insertConversation(*teacher));
    ASSERT_TRUE(store->insertConversation(*group));
    storeTexts(kLoadConv, 2);
    storeTexts("course-1", 3);
    auto* chat = open(new TLChatViewController(teacher));
    auto* course = open(new TLChatViewController(group));
    ASSERT_EQ(chat->messages().size(), 2);
    ASSERT_EQ(course->messages().size(), 3);

    // The group information page cleared the group's messages.
    store->deleteMessagesWithConvNo("course-1");
    post(TLNotificationNames::kClearMessagesNotification, {}, {{"targetId", "1"}, {"type", "course"}});
    EXPECT_TRUE(course->messages().isEmpty());
    EXPECT_TRUE(course->allMessageDatas().isEmpty());
    EXPECT_EQ(chat->messages().size(), 2);
    waitLoaded(course);  // the preview empties on the store's queue
    EXPECT_EQ(storeRows("select convNo, laterMsg from im_conv order by convNo;"),
              (QStringList{"conv-3-7|hi", "course-1|"}));
    // Nothing comes back on a pull, and a new message is the first row.
    pull(course);
    EXPECT_TRUE(course->messages().isEmpty());
    auto next = storeText("course-1", 9);
    post(TLMessageManager::kMessagePushNotification, QVariant::fromValue(next));
    EXPECT_EQ(rowTexts(course), QStringList{"m9"});
    EXPECT_EQ(course->messageOfRow(0), next);

    // A clear naming nothing clears nothing; one naming the number clears it.
    post(TLNotificationNames::kClearMessagesNotification);
    EXPECT_EQ(chat->messages().size(), 2);
    post(TLNotificationNames::kClearMessagesNotification, {}, {{"convNo", kLoadConv}});
    EXPECT_TRUE(chat->messages().isEmpty());
}

// The store is busy when a clear comes: the chat shows empty at once, the
// main thread never waits for the store, and the preview empties once the
// store gets to it. The store's queue is held until the main thread lets
// it go; a main thread that waited for the store would only go on when the
// hold ran out (a bound, not a wait for it).
TEST_F(ChatTest, AClearEmptiesTheChatWithoutWaitingForTheStore) {
    TLIMDBManager* store = TLIMDBManager::sharedManager();
    auto teacher = conversation("teacher", kLoadConv);
    ASSERT_TRUE(store->insertConversation(*teacher));
    storeTexts(kLoadConv, 2);
    auto* chat = open(new TLChatViewController(teacher));
    ASSERT_EQ(chat->messageTableView()->numberOfRowsInSection(0), 2);
    ASSERT_TRUE(store->deleteMessagesWithConvNo(kLoadConv));

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    enum Hold { Holding, Released, RanOut };
    auto hold = std::make_shared<std::atomic<int>>(Holding);
    store->async([released, hold] {
        *hold = released.wait_for(std::chrono::seconds(20)) == std::future_status::ready ? Released : RanOut;
    });
    os::NotificationCenter::defaultCenter().post(TLNotificationNames::kClearMessagesNotification, {},
                                                 {{"convNo", kLoadConv}});
    toolstest::drainEvents();
    EXPECT_EQ(hold->load(), Holding) << "the main thread waited for the store";
    EXPECT_TRUE(chat->messages().isEmpty());
    EXPECT_EQ(chat->messageTableView()->numberOfRowsInSection(0), 0);
    release.set_value();

    waitLoaded(chat);
    EXPECT_EQ(hold->load(), Released);
    EXPECT_EQ(storeRows("select convNo, laterMsg from im_conv;"), QStringList{"conv-3-7|"});
    EXPECT_EQ(chat->messageTableView()->numberOfRowsInSection(0), 0);
}

TEST_F(ChatTest, AnOfflineBatchReloadsTheChat) {
    auto* page = open(new TLChatViewController(conversation("teacher", kLoadConv)));
    storeTexts(kLoadConv, 2);
    post(TLNotificationNames::kOfflineMessageNotification);
    waitLoaded(page);
    EXPECT_EQ(rowTexts(page), (QStringList{"m0", "m1"}));
}

}  // namespace
}  // namespace chattest
