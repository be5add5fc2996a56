/*
 * Exercises the two list bases: the recorded one, which reads its rows from page files on disk,
 * and the live one, whose rows are added as they come. The text tests cover splitting messages at
 * emoji codes, laying the pieces out and writing the headers. The paging tests write three pages
 * first, then move by position or pull down for an older page. They watch three pieces of state
 * that must move together: the rows, the highlight marks, which number one more than the rows, and
 * sum, the count of prepended rows.
 */
#include "LumbrixClassroom/BaseTableViewController.h"
#include "LumbrixClassroom/LumbrixPageCache.h"
#include "LumbrixClassroom/RootTableViewController.h"
#include "list_support.h"
#include "os/foundation/Clock.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/foundation/Paths.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"
#include "tests/support/TimeZoneScope.h"

#include <QDir>
#include <cmath>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace lumbrixlists;

namespace {

// A recorded list as the chat tab uses the base: fixed row heights, and a
// count of the recalculations.
class PagedList : public BaseTableViewController {
public:
    // Lets a test tell a call that rebuilt the list from one that left it alone.
    int recalculations = 0;
    // The base's work comes first, then its heights are replaced by 44 for each row. The array is
    // cleared before it is filled so that it keeps one entry per row, and the table is reloaded
    // last, when the heights are complete.
    void recalculateCellHeight() override {
        BaseTableViewController::recalculateCellHeight();
        ++recalculations;
        heightArray().clear();
        for (qsizetype i = 0; i < dataSource()->size(); ++i)
            heightArray().append(44);
        tableView()->reloadData();
    }
    // Table row 0 is a 10-point row above the data, so data row i is table row i + 1.
    std::optional<double> heightForRowAtIndexPath(os::TableView*, const os::IndexPath& path) override {
        return path.row == 0 ? 10.0 : 44.0;
    }
};

// Row i has starttime start + i, so pageOf(600, 20) runs from 600 to 619. The message is the same
// number as text.
QByteArray pageOf(int start, int rows) {
    QJsonArray page;
    for (int i = 0; i < rows; ++i)
        page.append(QJsonObject{{"starttime", start + i}, {"nickname", "n"}, {"message", QString::number(start + i)}});
    return QJsonDocument(page).toJson(QJsonDocument::Compact);
}

QList<int> startTimes(const LumbrixRows& rows) {
    QList<int> times;
    for (const QJsonObject& row : rows)
        times.append(row.value("starttime").toInt());
    return times;
}

// Each test starts with pages 30, 600 and 1200 of 20 rows on disk, and a loaded list that shows
// none of them yet.
class ListBases : public tltest::DataRootTest {
protected:
    void SetUp() override {
        clock_.emplace();
        // A page's age is judged from the time it was written, so the wall time is set to the
        // present before the pages are saved. With a time far ahead they would count as too old.
        os::clock::setWallTime(std::chrono::system_clock::now());
        folder_ = LumbrixPageCache::chatFolder();
        // A page is named after the starttime of its first row; paging relies on this to find the
        // page before the one shown.
        for (int start : {30, 600, 1200})
            ASSERT_TRUE(list_.saveData(pageOf(start, 20), QString::number(start), folder_));
        list_.loadViewIfNeeded();
        list_.attachPaging(folder_, "starttime");
    }
    os::AnimationsEnabledScope noAnimations_{false};
    std::optional<tltest::ManualClockScope> clock_;
    QString folder_;
    PagedList list_;
};

TEST(ListBasesText, PiecesSplitAtCodes) {
    struct Case {
        QString text;
        QStringList pieces;
    };
    // A closing bracket with no opening one before it is plain text, and so is an opening bracket
    // that is not closed.
    const Case cases[] = {
        {"ab[fd]c", {"ab", "[fd]", "c"}},
        {"[fd][gz]", {"[fd]", "[gz]"}},
        {"a] [fd]", {"a] ", "[fd]"}},
        {"[fd]x", {"[fd]", "x"}},
        {"a[b", {"a[b"}},
    };
    for (const Case& c : cases) {
        // Both bases have their own function for this, and they have to split alike.
        QStringList live, recorded;
        RootTableViewController::getImageRange(c.text, live);
        BaseTableViewController::getImageRange(c.text, recorded);
        EXPECT_EQ(live, c.pieces) << c.text.toStdString();
        EXPECT_EQ(recorded, c.pieces) << c.text.toStdString();
    }
}

TEST(ListBasesText, EmojiViewWrapsAt335InA375PointList) {
    os::AnimationsEnabledScope noAnimations(false);
    RootTableViewController live;
    live.tableView()->setFrame(os::Rect(0, 0, 375, 600));
    // The assembled view comes back as a plain pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<os::View> oneLine(live.assembleMessageAtIndex("hi[aha]"));
    EXPECT_EQ(oneLine->frame().origin.x, 20);
    EXPECT_EQ(oneLine->frame().origin.y, 27);

    // Twenty letters followed by a long run of 18-point pictures cannot fit into 335 points, so a
    // second line is needed.
    std::unique_ptr<os::View> wrapped(live.assembleMessageAtIndex(QString(20, 'w') + "[aha][aha][aha][aha][aha][aha][aha][aha][aha][aha][aha][aha][aha][aha][aha][aha][aha][aha]"));
    EXPECT_EQ(wrapped->frame().width(), 150);
    bool secondLine = false;  // wrapped lines are 18 points apart
    for (os::View* piece : wrapped->subviews())
        secondLine = secondLine || piece->frame().origin.y == 18;
    EXPECT_TRUE(secondLine);
    // The wrap point limits where a piece starts, not where it ends: a picture placed at 330 would
    // reach to 348.
    for (os::View* piece : wrapped->subviews()) {
        EXPECT_LT(piece->frame().origin.x, 335) << "a piece starts at or past the wrap point";
        if (qobject_cast<os::ImageView*>(piece)) {
            EXPECT_EQ(piece->frame().width(), 18);
            EXPECT_EQ(piece->frame().height(), 18);
        }
    }
    // Live characters are left-aligned, recorded ones centred.
    BaseTableViewController recorded;
    recorded.tableView()->setFrame(os::Rect(0, 0, 375, 600));
    std::unique_ptr<os::View> centred(recorded.assembleMessageAtIndex("ab"));
    // A recorded message sits 5 points higher than a live one, at 22 instead of 27.
    EXPECT_EQ(centred->frame().origin.y, 22);
    const auto labels = descendants<os::Label>(centred.get());
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->textAlignment(), os::TextAlignment::Center);
    const auto liveLabels = descendants<os::Label>(oneLine.get());
    ASSERT_FALSE(liveLabels.isEmpty());
    EXPECT_EQ(liveLabels.first()->textAlignment(), os::TextAlignment::Left);
}

TEST(ListBasesText, Headers) {
    // The recorded header counts seconds from the start: 3725 = 1 × 3600 + 2 × 60 + 5, written
    // 01:02:05.
    EXPECT_EQ(BaseTableViewController::getUserNameAndTimeWith(object(R"({"nickname":"Tom","starttime":3725})")),
              "Tom:(01:02:05)");
    // The other spelling, startTime, is read as well, and a number written as a string is
    // accepted.
    EXPECT_EQ(BaseTableViewController::getUserNameAndTimeWith(object(R"({"nickname":"Tom","startTime":"3725"})")),
              "Tom:(01:02:05)");
    // With both spellings present starttime wins: 61 seconds give 00:01:01.
    EXPECT_EQ(BaseTableViewController::getUserNameAndTimeWith(
                  object(R"({"nickname":"Tom","starttime":61,"startTime":3725})")),
              "Tom:(00:01:01)");
    {
        // A live header shows a time of day in the local zone, so the zone is fixed. In UTC, 37500
        // seconds are 10 × 3600 + 25 × 60, which is 10:25.
        tltest::TimeZoneScope utc("UTC");
        EXPECT_EQ(RootTableViewController::getUserNameAndTimeWith(object(R"({"nickname":"Tom","time":0})")),
                  "Tom:(00:00)");
        EXPECT_EQ(RootTableViewController::getUserNameAndTimeWith(object(R"({"nickname":"Tom","time":"37500"})")),
                  "Tom:(10:25)");
    }
    // Eight hours ahead of UTC, so second 0 reads 08:00.
    tltest::TimeZoneScope shanghai("Asia/Shanghai");
    EXPECT_EQ(RootTableViewController::getUserNameAndTimeWith(object(R"({"nickname":"Tom","time":0})")),
              "Tom:(08:00)");
}

TEST_F(ListBases, PositionsShowTheirPagesAndARepeatChangesNothing) {
    struct Case {
        double position;
        QString page;
    };
    // A position belongs to the last page starting at or before it: 1199.5 still falls in page
    // 600, and 30 in page 30. Position 10 lies before the first page and gets that one.
    const Case cases[] = {{700, "600"}, {1500, "1200"}, {10, "30"}, {30, "30"}, {1199.5, "600"}};
    for (const Case& c : cases) {
        list_.dataWithDuration(c.position, folder_);
        EXPECT_EQ(list_.numberStr, c.page) << c.position;
        ASSERT_EQ(list_.dataSource()->size(), 20);
        EXPECT_EQ(list_.dataSource()->first().value("starttime").toInt(), c.page.toInt());
        // Twenty rows and one mark more, for the row above the data.
        EXPECT_EQ(list_.selectedArray().size(), 21);
        EXPECT_EQ(list_.sum, 0);
    }
    const int before = list_.recalculations;
    // The mark is a probe: a rebuilt list would have fresh marks. The last case above left page
    // 600 showing, so 650 asks for the same page.
    list_.selectedArray()[3] = 1;
    list_.dataWithDuration(650, folder_);  // page 600 again
    EXPECT_EQ(list_.recalculations, before);
    EXPECT_EQ(list_.selectedArray().value(3), 1);
}

TEST_F(ListBases, PullDownPrependsTheOlderPageThenOnlyEndsTheSpinner) {
    list_.dataWithDuration(700, folder_);
    // Kept to show later that the older rows go in front and these stay as they were.
    const QList<int> page600 = startTimes(*list_.dataSource());
    list_.refreshHeader()->beginRefreshing();  // the header's action pages in
    EXPECT_FALSE(list_.refreshHeader()->isRefreshing());
    ASSERT_EQ(list_.dataSource()->size(), 40);
    EXPECT_EQ(list_.dataSource()->first().value("starttime").toInt(), 30);
    EXPECT_EQ(startTimes(*list_.dataSource()).mid(20), page600);
    // Counts the rows put in front of the page, which is what removeExtraData later takes away.
    EXPECT_EQ(list_.sum, 20);
    EXPECT_EQ(list_.selectedArray().size(), 41);

    // The last prepended row (table row 20) comes to the middle a moment later.
    list_.tableView()->setContentOffset({0, 0});
    // The list was put back to the top by hand, so the scroll that brings row 20 to the middle has
    // to come from the delayed step.
    clock_->advanceSeconds(0.02);
    tltest::drainEvents();
    // Table row 20 is data row 19, the last of the older page, because table row 0 comes before
    // the data.
    const os::Rect row20 = list_.tableView()->rectForRowAtIndexPath(os::IndexPath::forRow(20, 0));
    const double middle = list_.tableView()->contentOffset().y + list_.tableView()->frame().height() / 2;
    EXPECT_NEAR(row20.center().y, middle, 1);

    // Page 30 is the oldest, so this pull finds nothing to add, but the spinner must still end.
    list_.refreshHeader()->beginRefreshing();
    EXPECT_FALSE(list_.refreshHeader()->isRefreshing());
    EXPECT_EQ(list_.dataSource()->size(), 40);
    EXPECT_EQ(list_.sum, 20);

    // With 20 rows taken off the front, mark 25 moves to 25 - 20 = 5 and stays on the same
    // message.
    list_.selectedArray()[25] = 1;  // a row of page 600 highlighted
    list_.removeExtraData();
    EXPECT_EQ(startTimes(*list_.dataSource()), page600);
    EXPECT_EQ(list_.selectedArray().size(), 21);
    EXPECT_EQ(list_.selectedArray().value(5), 1);
    EXPECT_EQ(list_.sum, 0);
    // Nothing is prepended any more, so a second removal must not rebuild the list.
    const int before = list_.recalculations;
    list_.removeExtraData();
    EXPECT_EQ(list_.recalculations, before);
}

TEST_F(ListBases, AFirstRowNamingNoPagePrependsTheNewest) {
    // The row is added by hand, and no page is called 999. Its mark is added too, to keep one mark
    // more than there are rows.
    list_.dataSource()->append(object(R"({"starttime":999})"));
    list_.selectedArray().append(0);
    list_.getDataWithFilePath(folder_, "starttime");
    ASSERT_EQ(list_.dataSource()->size(), 21);
    // With no page to step back from, the newest one, 1200, is put in front.
    EXPECT_EQ(list_.dataSource()->first().value("starttime").toInt(), 1200);
    EXPECT_EQ(list_.dataSource()->last().value("starttime").toInt(), 999);
}

TEST_F(ListBases, APageOverTenHoursOldIsAbsent) {
    const auto written = list_.calculateTimeIntervalWithString("600", folder_);
    ASSERT_TRUE(written);
    // Ten hours are 36000 seconds. At exactly that age the page is still given; two seconds later
    // it is not.
    os::clock::setWallTime(*written + std::chrono::seconds(36000));
    EXPECT_TRUE(list_.getDataWithUrlStringAndParams("600", LumbrixPageCache::kFreshness, folder_));
    os::clock::setWallTime(*written + std::chrono::seconds(36002));
    EXPECT_FALSE(list_.getDataWithUrlStringAndParams("600", LumbrixPageCache::kFreshness, folder_));
    list_.dataWithDuration(700, folder_);
    // The page name is taken over even though the page cannot be read. The rows are emptied and
    // the marks shrink to the single one for the row above the data.
    EXPECT_EQ(list_.numberStr, "600");
    EXPECT_TRUE(list_.dataSource()->isEmpty());
    EXPECT_EQ(list_.selectedArray(), QList<int>{0});
    // No page 31 was saved, so there is no time to give.
    EXPECT_FALSE(list_.calculateTimeIntervalWithString("31", folder_));
}

TEST_F(ListBases, PageNamesOtherThanDecimalIntegersAreRefused) {
    // Names go into file paths, so separators and dots are refused. Leading zeros are refused too,
    // so a number has one name: 7, not 007.
    for (const QString& name : {QString("../evil"), QString("1/2"), QString(".."), QString("12a"), QString("-5"),
                                QString(""), QString("007")}) {
        EXPECT_FALSE(list_.saveData("[]", name, folder_)) << name.toStdString();
        EXPECT_FALSE(list_.calculateTimeIntervalWithString(name, folder_)) << name.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(os::paths::cachesDir() + "/evil"));
    // A fraction is cut off, not rounded, and a string of digits names the same page as the
    // number.
    EXPECT_EQ(LumbrixPageCache::pageNameOf(QJsonValue(42.9)), QString("42"));
    EXPECT_EQ(LumbrixPageCache::pageNameOf(QJsonValue("42")), QString("42"));
    EXPECT_FALSE(LumbrixPageCache::pageNameOf(QJsonValue("../42")));
    EXPECT_FALSE(LumbrixPageCache::pageNameOf(QJsonValue(-1)));
    // Files that are no page are not listed.
    QFile stray(folder_ + "/notes.txt");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    // The numbers are compared as numbers in rising order; sorted as text, 1200 would come before
    // 30.
    EXPECT_EQ(LumbrixPageCache::pageNumbers(folder_), (QList<qint64>{30, 600, 1200}));
}

TEST_F(ListBases, DeleteDataEmptiesTheRowsButKeepsThePagingState) {
    list_.dataWithDuration(700, folder_);
    // Prepends page 30, so that sum and the marks have something to keep.
    list_.refreshHeader()->beginRefreshing();
    list_.dataDict().insert("k", 1);
    os::NotificationCenter::defaultCenter().post("deleteData");
    EXPECT_TRUE(list_.dataSource()->isEmpty());
    EXPECT_TRUE(list_.dataDict().isEmpty());
    // The marks, sum and page name stay as they were with 40 rows, so they no longer match the
    // emptied rows.
    EXPECT_EQ(list_.selectedArray().size(), 41);
    EXPECT_EQ(list_.sum, 20);
    EXPECT_EQ(list_.numberStr, "600");
    // The row above the data remains, so an empty recorded list still has one table row.
    EXPECT_EQ(list_.tableView()->numberOfRowsInSection(0), 1);
}

TEST_F(ListBases, HighlightingMarksOneRow) {
    list_.refreshUIWithIndex(1);  // empty list: nothing
    EXPECT_EQ(list_.selectedArray(), QList<int>{0});
    list_.dataWithDuration(700, folder_);
    list_.refreshUIWithIndex(3);
    // The second highlight takes the first one away, leaving a single 1 among the marks.
    list_.refreshUIWithIndex(5);
    EXPECT_EQ(list_.selectedArray().count(1), 1);
    EXPECT_EQ(list_.selectedArray().value(5), 1);
    // Index 99 lies past the 21 marks, and the highlight already there is kept.
    list_.refreshUIWithIndex(99);  // past the rows: nothing
    EXPECT_EQ(list_.selectedArray().value(5), 1);
}

TEST(ListBasesLive, ClearEmptiesALiveList) {
    os::AnimationsEnabledScope noAnimations(false);
    RootTableViewController live;
    live.loadViewIfNeeded();
    live.dataSource()->append(object(R"({"msg":"a"})"));
    // Every container gets one entry, so that each emptiness check below has something to prove.
    live.heightArray().append(40);
    live.rankArray().append("q1");
    live.answerHeightDict().insert(0, {10});
    live.dataDict().insert("q1", 0);
    live.tableView()->reloadData();
    EXPECT_EQ(live.tableView()->numberOfRowsInSection(0), 1);
    os::NotificationCenter::defaultCenter().post("clear");
    EXPECT_TRUE(live.dataSource()->isEmpty());
    EXPECT_TRUE(live.heightArray().isEmpty());
    EXPECT_TRUE(live.rankArray().isEmpty());
    EXPECT_TRUE(live.answerHeightDict().isEmpty());
    EXPECT_TRUE(live.dataDict().isEmpty());
    // A live list has no extra row above its data, unlike the recorded one: one row before, none
    // after.
    EXPECT_EQ(live.tableView()->numberOfRowsInSection(0), 0);
}

}  // namespace
