// Paging on the table as the user sees it: a long chat opens on its last
// page (and reads no more than that page), a pull past the top brings the
// page above while the row read stays in place, and a message that comes
// in while the user reads older rows leaves them where they are.
#include "ChatKit/QVMessageBubbleView.h"
#include "ChatKit/QVMessageTableViewCell.h"
#include "chat_test_support.h"

namespace chattest {
namespace {

const QString kLongConv = QStringLiteral("conv-3-7");

class ChatPagingTest : public ChatTest {
protected:
    // `count` texts m0... in one transaction.
    static void storeMany(const QString& convNo, int count) {
        ASSERT_TRUE(TLIMDBManager::sharedManager()->inTransaction([&](TLIMDBManager& store) {
            for (int i = 0; i < count; ++i)
                if (!store.insertMessage(*stored(convNo, QString::number(i), "7", "text", QStringLiteral("m%1").arg(i),
                                                 TLMessage::Received)))
                    return false;
            return true;
        }));
    }
    static os::TableView* table(TLChatViewController* page) { return page->messageTableView(); }
    // The texts of the cells in view, top to bottom.
    static QStringList shownTexts(TLChatViewController* page) {
        QStringList texts;
        for (os::TableViewCell* cell : table(page)->visibleCells()) {
            auto* row = qobject_cast<QVMessageTableViewCell*>(cell);
            texts.append(row ? row->messageBubbleView()->displayTextView()->text() : QString());
        }
        return texts;
    }
    // Where a row's top sits in the visible area.
    static double shownTop(TLChatViewController* page, int row) {
        return table(page)->rectForRowAtIndexPath(os::IndexPath::forRow(row, 0)).y() - table(page)->contentOffset().y;
    }
    static bool atBottom(TLChatViewController* page) {
        os::TableView* t = table(page);
        t->layoutIfNeeded();
        return t->contentOffset().y + t->bounds().height() >= t->contentSize().height - 1;
    }
    static void scrollTo(TLChatViewController* page, double y) {
        table(page)->setContentOffset({0, y}, false);
        table(page)->layoutIfNeeded();
    }
    // A pull past the top, as a drag makes it, until its page went in.
    static void pullPastTop(TLChatViewController* page) {
        scrollTo(page, 0);
        scrollTo(page, -20);
        EXPECT_TRUE(tltest::waitUntil(
            [&] { return !page->loadingMoreMessage() && os::backgroundBlocksInFlight() == 0; }, 10000));
        toolstest::drainEvents();
        table(page)->layoutIfNeeded();
    }
};

TEST_F(ChatPagingTest, ALongChatOpensOnItsLastPageAndReadsOnlyThatPage) {
    storeMany(kLongConv, 1000);
    auto* page = open(new TLChatViewController(conversation("teacher", kLongConv)));
    EXPECT_EQ(rowTexts(page), numbers(985, 999));
    EXPECT_EQ(page->allMessageDatas().size(), TLChatViewController::kPageSize);
    EXPECT_FALSE(page->reachedOldestMessage());
    // The newest row is in view at the bottom; the page's top is out of it.
    EXPECT_TRUE(atBottom(page));
    const QStringList shown = shownTexts(page);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), QStringLiteral("m999"));
    EXPECT_FALSE(shown.contains(QStringLiteral("m985")));
}

TEST_F(ChatPagingTest, APullPastTheTopBringsThePageAboveAndKeepsTheRowRead) {
    storeMany(kLongConv, 40);
    auto* page = open(new TLChatViewController(conversation("teacher", kLongConv)));
    struct Pull {
        int firstRow;         // the oldest row after the pull
        bool reachedOldest;   // nothing older is stored
    };
    const Pull pulls[] = {{10, false}, {0, true}, {0, true}};
    int oldest = 25;
    for (const Pull& pull : pulls) {
        SCOPED_TRACE(pull.firstRow);
        // The second row from the top (the first may lose its time line
        // once a row is above it).
        scrollTo(page, 0);
        const double readTop = shownTop(page, 1);
        pullPastTop(page);
        const int added = oldest - pull.firstRow;
        EXPECT_EQ(rowTexts(page), numbers(pull.firstRow, 39));
        EXPECT_EQ(page->allMessageDatas().size(), 40 - pull.firstRow);
        EXPECT_EQ(page->reachedOldestMessage(), pull.reachedOldest);
        // The rows read are where the pull left them, 20 points down; the
        // new page sits above them, its last row just in view.
        EXPECT_NEAR(shownTop(page, added + 1), readTop + 20, 0.5);
        const QStringList shown = shownTexts(page);
        ASSERT_GE(shown.size(), 2);
        if (added > 0) {
            EXPECT_EQ(shown.at(0), QStringLiteral("m%1").arg(oldest - 1));
            EXPECT_EQ(shown.at(1), QStringLiteral("m%1").arg(oldest));
        }
        for (int row = 0; row < page->messages().size(); ++row)
            EXPECT_EQ(QStringLiteral("m") + page->messageOfRow(row)->msgNo, page->messages().at(row)->text());
        oldest = pull.firstRow;
    }
}

TEST_F(ChatPagingTest, AMessageComingInWhileTheUserReadsAboveLeavesTheRowsInPlace) {
    struct Case {
        const char* name;
        bool scrolledUp;
    };
    const Case cases[] = {{"reading older rows", true}, {"at the bottom", false}};
    int conv = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString convNo = QStringLiteral("conv-3-%1").arg(++conv);
        storeMany(convNo, 40);
        auto* page = open(new TLChatViewController(conversation("teacher", convNo)));
        if (c.scrolledUp)
            pullPastTop(page);
        table(page)->layoutIfNeeded();
        const double offsetBefore = table(page)->contentOffset().y;
        const QStringList shownBefore = shownTexts(page);

        auto pushed = storeText(convNo, 100);
        post(TLMessageManager::kMessagePushNotification, QVariant::fromValue(pushed));
        table(page)->layoutIfNeeded();
        EXPECT_EQ(rowTexts(page).last(), QStringLiteral("m100"));
        EXPECT_EQ(page->messageOfRow(int(page->messages().size()) - 1), pushed);
        if (c.scrolledUp) {
            EXPECT_EQ(table(page)->contentOffset().y, offsetBefore);
            EXPECT_EQ(shownTexts(page), shownBefore);
            // The row is there when the user scrolls down to it.
            page->scrollToBottomAnimated(false);
            table(page)->layoutIfNeeded();
        }
        EXPECT_TRUE(atBottom(page));
        EXPECT_EQ(shownTexts(page).last(), QStringLiteral("m100"));
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

}  // namespace
}  // namespace chattest
