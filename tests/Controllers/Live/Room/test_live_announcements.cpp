// The announcement list: rows in reply order scrolled to the last, an empty
// room, and the times in the device's zone.

#include "live_room_test_support.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Live/TLLiveNoticeTableViewCell.h"
#include "Controllers/Live/TLLiveNoticeTableViewController.h"
#include "os/ui/Label.h"
#include "tests/support/TimeZoneScope.h"

namespace {

using roomtest::RoomTest;

// Opens the announcement list on replies set beforehand and reads back its rows, scroll position
// and labels. The reply has to be in place before openList, because pushing the page sends the
// request; openList returns once the reply has taken the loading HUD away and the table is laid
// out. The time test needs no page: it fills one cell directly and changes the time zone around
// it.
class AnnouncementsTest : public RoomTest {
protected:
    TLLiveNoticeTableViewController* openList() {
        // Counted before the push, so a second call within one test waits for its own request:
        // after one list asked is 1 and the wait is for 2.
        const size_t asked = requestCount("GET", "/live/rooms/9/announcements");
        auto* list = push(new TLLiveNoticeTableViewController(room()));
        EXPECT_TRUE(waitForRequests(server_, "GET", "/live/rooms/9/announcements", asked + 1));
        tltest::drainEvents();
        // The loading HUD goes with the reply.
        EXPECT_TRUE(tltest::waitUntil([&] { return TLHUDView::sharedInstance()->hud() == nullptr; }));
        tltest::drainEvents();
        // Forces the layout now, so the cells, row rects and scroll offset the tests read are
        // current.
        list->tableView()->layoutIfNeeded();
        return list;
    }
};

TEST_F(AnnouncementsTest, FiveAnnouncementsInReplyOrderWithTheLastAtTheBottom) {
    QJsonArray notices;
    // Ten repeats make the rows tall; the scroll check below would prove little if five short rows
    // fitted on the screen.
    for (int i = 1; i <= 5; ++i)
        notices.append(QJsonObject{{"content", QStringLiteral("第%1条公告：请同学们按时完成作业并提交到平台。").arg(i).repeated(10)},
                                   {"time", QStringLiteral("2027-02-05T19:0%1:00+0800").arg(i)}});
    reply("GET", "/live/rooms/9/announcements", QJsonDocument(notices).toJson(QJsonDocument::Compact).toStdString());
    TLLiveNoticeTableViewController* list = openList();
    EXPECT_EQ(list->title(), QStringLiteral("公告"));
    ASSERT_EQ(list->noticeArray().size(), 5);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 5);
    EXPECT_EQ(requestsTo("GET", "/live/rooms/9/announcements").back().header("auth-token"), "room-token");
    const QList<os::TableViewCell*> cells = list->tableView()->visibleCells();
    ASSERT_FALSE(cells.isEmpty());
    auto* last = dynamic_cast<TLLiveNoticeTableViewCell*>(cells.last());
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->liveNoticeLabel()->text().startsWith(QStringLiteral("第5条")));
    // The last row ends at the bottom of the table.
    const os::Rect lastRow = list->tableView()->rectForRowAtIndexPath(os::IndexPath::forRow(4, 0));
    // Offset plus height is the lower edge of the visible part in content coordinates, the same
    // system as the row's rect.
    const double bottom = list->tableView()->contentOffset().y + list->tableView()->bounds().height();
    EXPECT_NEAR(lastRow.y() + lastRow.height(), bottom, 1.0);
    EXPECT_EQ(shownHUD(), nullptr);
}

TEST_F(AnnouncementsTest, ARoomWithoutAnnouncementsShowsAnEmptyListAndNoHud) {
    // The second body is an object where a list is expected; it has to end like the empty list,
    // with no rows and no HUD left.
    for (const char* body : {"[]", R"({"error":"x"})"}) {
        reply("GET", "/live/rooms/9/announcements", body);
        TLLiveNoticeTableViewController* list = openList();
        EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
        EXPECT_EQ(shownHUD(), nullptr) << body;
        navigation_->popViewControllerAnimated(false);
    }
}

TEST_F(AnnouncementsTest, TimesShowInTheDevicesZone) {
    TLLiveNoticeTableViewCell cell;
    {
        tltest::TimeZoneScope zone("Asia/Shanghai");
        cell.setNoticeInfo({{"content", "上课"}, {"time", "2027-02-05T19:05:00+0800"}});
        EXPECT_EQ(cell.liveNoticeTimeLabel()->text(), QStringLiteral("19:05"));
        EXPECT_EQ(cell.liveNoticeLabel()->text(), QStringLiteral("上课"));
    }
    {
        // The same text as above, eight hours back: 19:05 at +0800 is 11:05 in UTC.
        tltest::TimeZoneScope zone("UTC");
        cell.setNoticeInfo({{"content", "上课"}, {"time", "2027-02-05T19:05:00+0800"}});
        EXPECT_EQ(cell.liveNoticeTimeLabel()->text(), QStringLiteral("11:05"));
    }
    // No text, no date, no "T" and offset, and month 13. The cell is reused, so an empty label
    // also shows that 11:05 was cleared.
    for (const char* bad : {"", "19:05", "2027-02-05 19:05:00", "2027-13-05T19:05:00+0800"}) {
        cell.setNoticeInfo({{"content", "x"}, {"time", bad}});
        EXPECT_TRUE(cell.liveNoticeTimeLabel()->text().isEmpty()) << bad;
    }
    cell.setNoticeInfo({});
    EXPECT_TRUE(cell.liveNoticeLabel()->text().isEmpty());
}

}  // namespace
