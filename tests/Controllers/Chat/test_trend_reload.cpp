// The messages tab's reloads fill its rows again: what a row shows stays,
// and nothing it shows is asked for or made again.
#include "os/ui/Font.h"
#include "os/ui/ImageCache.h"
#include "tests/Controllers/Chat/trend_test_support.h"
#include "tests/support/Pictures.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace trendtest {
namespace {

// The visible row of conversation `convNo`, or null.
TLTrendListCell* rowOf(TLTrendViewController* tab, const QString& convNo) {
    // Layout runs first, so the lookup sees the cells of the latest reload. A row that has no
    // cell, or a cell of another class, is skipped rather than taken for a mismatch.
    tab->tableView()->layoutIfNeeded();
    for (int row = 0; row < tab->tableView()->numberOfRowsInSection(0); ++row) {
        auto* cell = qobject_cast<TLTrendListCell*>(tab->tableView()->cellForRowAtIndexPath({0, row}));
        if (cell && cell->tlCellData() && cell->tlCellData()->convNo == convNo)
            return cell;
    }
    return nullptr;
}

}  // namespace

TEST_F(TrendTest, ReloadsAskForEachAvatarOnceAndAChangedOneOnceMore) {
    // The request counts below hold only from an empty cache: a picture already in the shared one
    // could be shown without any request.
    os::ImageCache::resetShared();
    // The two pictures differ in size, 8x8 and 10x10, so the pixel size alone tells which one a
    // row shows.
    server_.setReply("GET", "/files/user/7.png", 200, tltest::pngOf(8, 8, Qt::red).toStdString(), "image/png");
    server_.setReply("GET", "/files/user/8.png", 200, tltest::pngOf(10, 10, Qt::green).toStdString(), "image/png");
    struct Row {
        const char* type;
        const char* convNo;
        const char* avatar;
        size_t asks;  // requests for the avatar after every reload
        const char* shown;  // the image's name; null: the picture loaded
    };
    // One row per outcome: a picture that loads, one that has no reply set and leaves the default
    // after a single request, and a notice, whose avatar is never requested although its address
    // is set.
    const Row rows[] = {
        {"teacher", "conv-a", "/files/user/7.png", 1, nullptr},
        {"course", "conv-b", "/files/missing/1.png", 1, "courseDefault"},
        {"notice", "conv-c", "/files/user/notice.png", 0, "icon"},
    };
    for (const Row& row : rows) {
        auto c = conversation(QString::fromLatin1(row.type), QString::fromLatin1(row.convNo));
        // The leading slash is cut for urlString, while the request log is searched with it:
        // "/files/user/7.png" is stored from "files/user/7.png".
        c->avatar = server_.urlString(QString::fromLatin1(row.avatar).mid(1));
        c->unRead = 1;
        ASSERT_TRUE(TLIMDBManager::sharedManager()->insertConversation(*c));
    }
    TLTrendViewController* tab = show();
    quiet();
    for (int reload = 0; reload < 3; ++reload) {
        SCOPED_TRACE(reload);
        tab->loadMessages();
        quiet();
        for (const Row& row : rows) {
            SCOPED_TRACE(row.convNo);
            TLTrendListCell* cell = rowOf(tab, QString::fromLatin1(row.convNo));
            ASSERT_TRUE(cell);
            // The log is not cleared between rounds, so a total that is still 1 in the third round
            // means the later reloads asked for nothing.
            EXPECT_EQ(server_.requestsTo("GET", row.avatar).size(), row.asks);
            if (row.shown)
                EXPECT_EQ(str(cell->tCellImage()->image().name()), row.shown);
            else
                EXPECT_EQ(cell->tCellImage()->image().pixels().size(), QSize(8, 8));
        }
    }

    // A new address is asked for once, and its picture replaces the old.
    auto changed = conversation(QStringLiteral("teacher"), QStringLiteral("conv-a"));
    // Same convNo, other address: the row stays the same conversation and only its avatar has to
    // be fetched.
    changed->avatar = server_.urlString(QStringLiteral("files/user/8.png"));
    changed->unRead = 1;
    ASSERT_TRUE(TLIMDBManager::sharedManager()->updateConversation(*changed));
    for (int reload = 0; reload < 2; ++reload) {
        tab->loadMessages();
        // The reload's store answer, then the picture it asks for.
        EXPECT_TRUE(tltest::waitUntil([&] {
            // The cell is looked up again at each poll, since a reload may give the row another
            // one, and null just means not yet.
            TLTrendListCell* shown = rowOf(tab, QStringLiteral("conv-a"));
            return shown && shown->tCellImage()->image().pixels().size() == QSize(10, 10);
        }));
        // Waiting on after the picture has arrived lets a surplus request reach the log before the
        // totals are compared.
        quiet();
        TLTrendListCell* cell = rowOf(tab, QStringLiteral("conv-a"));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->tCellImage()->image().pixels().size(), QSize(10, 10));
    }
    EXPECT_EQ(server_.requestsTo("GET", "/files/user/8.png").size(), 1u);
    EXPECT_EQ(server_.requestsTo("GET", "/files/user/7.png").size(), 1u);
    EXPECT_EQ(server_.requestsTo("GET", "/files/missing/1.png").size(), 1u);
    navigation_->popToRootViewControllerAnimated(false);
}

TEST_F(TrendTest, ARowKeepsOneBadgeThroughItsCounts) {
    // No table is involved: the cell gets its size by hand, because the badge's place is measured
    // against the laid-out avatar area.
    TLTrendListCell cell;
    cell.setFrame({0, 0, 375, 65});
    cell.layoutIfNeeded();
    struct Step {
        qint64 count;
        const char* text;  // null: no badge shows
    };
    // The repeated 5 must change nothing, 12 must widen the badge, and 3 after 0 must bring the
    // hidden one back. 120 is written out in full; a row has no cut-off at 100 as the tab's badge
    // has.
    const Step steps[] = {{0, nullptr}, {5, "5"}, {5, "5"}, {12, "12"}, {0, nullptr}, {3, "3"}, {120, "120"}};
    // A QPointer turns null when its object is deleted, so a badge destroyed and made anew is
    // noticed even if the new one lands at the same address.
    QPointer<os::BadgeView> first;
    bool made = false;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.count);
        cell.setMarkAsRead(step.count);
        cell.layoutIfNeeded();
        EXPECT_EQ(cell.markAsRead(), step.count);
        os::BadgeView* badge = cell.unreadBadge();
        // unreadBadge() gives null for a count of 0 even when a badge object exists; that object
        // is then checked through `first`.
        ASSERT_EQ(badge != nullptr, step.text != nullptr);
        if (!made && badge) {
            first = badge;
            made = true;
        }
        // The first badge made is the only one, shown or hidden.
        EXPECT_LE(cell.unReadCountView()->subviews().size(), 1);
        if (made) {
            ASSERT_TRUE(first);
            ASSERT_EQ(first->superview(), cell.unReadCountView());
            EXPECT_EQ(first->hidden(), step.text == nullptr);
        }
        if (!badge)
            continue;
        EXPECT_EQ(badge, first.data());
        EXPECT_EQ(str(badge->text()), step.text);
        EXPECT_EQ(badge->font(), os::systemFont(12));
        // Sized to its text, at the avatar's top right.
        EXPECT_EQ(badge->frame().size, badge->sizeThatFits({}));
        EXPECT_EQ(badge->frame().y(), 0);
        // The right edge is fixed, so a longer text makes the badge grow to the left.
        EXPECT_DOUBLE_EQ(badge->frame().maxX(), cell.unReadCountView()->bounds().width());
    }
}

}  // namespace trendtest
