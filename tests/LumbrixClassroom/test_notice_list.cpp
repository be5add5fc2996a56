/*
 * Checks a one-row notice table that is driven through the default notification center. Posting
 * "notice" with a "mess" map fills the time and content labels, sets the row height and is
 * answered by "noticeMessageCome", which the fixture counts. The row height is 75 points plus the
 * height of the text, wrapped at the table width less 10. The tests check right after posting,
 * without running an event loop, so all of this has to finish before post() returns.
 */
#include "LumbrixClassroom/NoticeTableViewController.h"
#include "list_support.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Animation.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

#include <gtest/gtest.h>

using namespace lumbrixlists;

namespace {

class NoticeList : public ::testing::Test {
protected:
    void SetUp() override {
        list_.loadViewIfNeeded();
        // The table width decides the wrapping: 375 leaves 365 for the text.
        list_.tableView()->setFrame(os::Rect(0, 0, 375, 600));
        token_ = os::NotificationCenter::defaultCenter().addObserver(
            "noticeMessageCome", [this](const os::Notification&) { ++comes_; });
    }
    // The center outlives the fixture, and the observer captures this; left registered, it would
    // count into a destroyed object at the next notice.
    void TearDown() override { os::NotificationCenter::defaultCenter().removeObserver(token_); }
    void post(const char* notice) { os::NotificationCenter::defaultCenter().post("notice", {}, {{"mess", map(notice)}}); }
    // Repeats the height calculation expected of the list. The height of 9999 leaves the width as
    // the one limit that shapes the text.
    static double measured(const QString& text, double width) {
        return os::boundingRectOfText(text, {width, 9999}, os::systemFont(14)).height();
    }

    os::AnimationsEnabledScope noAnimations_{false};
    NoticeTableViewController list_;
    os::NotificationCenter::Token token_ = 0;
    int comes_ = 0;
};

TEST_F(NoticeList, ANoticeShowsJoinedLinesAndSizesTheRow) {
    EXPECT_EQ(list_.tableView()->numberOfRowsInSection(0), 1);
    post(R"({"time":"2026-12-19 10:00","content":"one\ntwo\nthree"})");
    EXPECT_EQ(comes_, 1);
    EXPECT_EQ(list_.timeLabelView()->text(), "2026-12-19 10:00");
    EXPECT_EQ(list_.gongGaoLabelView()->text(), "公告:");
    // Line breaks in the content become spaces, so this notice wraps by width alone.
    EXPECT_EQ(list_.contentLabel()->text(), "one two three");
    EXPECT_EQ(list_.contentLabel()->numberOfLines(), 0);
    EXPECT_EQ(list_.contentLabel()->frame().origin.y, 75);
    EXPECT_EQ(list_.tableView()->rowHeight(), 75 + measured("one two three", 365));
    // The row's cell holds the list's three labels.
    os::TableViewCell* cell = shownCell(list_.tableView(), 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(labelTexts(cell->contentView()), (QStringList{"2026-12-19 10:00", "公告:", "one two three"}));

    // A shorter notice makes the row shorter.
    const QString longText = QString("很长的公告内容").repeated(20);
    post(qPrintable(QString(R"({"time":"t2","content":"%1"})").arg(longText)));
    const double tall = list_.tableView()->rowHeight();
    post(R"({"time":"t3","content":"short"})");
    EXPECT_LT(list_.tableView()->rowHeight(), tall);
    EXPECT_EQ(list_.timeLabelView()->text(), "t3");
    EXPECT_EQ(comes_, 3);
}

TEST_F(NoticeList, NullAndMissingContent) {
    post(R"({"time":"t1","content":"first notice"})");
    // One line of text makes this taller than the bare 75, so the checks below can tell a kept
    // height from a recalculated one.
    const double height = list_.tableView()->rowHeight();
    post(R"({"time":"t2","content":null})");
    EXPECT_EQ(list_.timeLabelView()->text(), "t2");
    EXPECT_EQ(list_.contentLabel()->text(), "");
    EXPECT_EQ(list_.tableView()->rowHeight(), height);  // the previous height stays

    // A missing content key differs from an explicit null: both empty the label, but here the
    // height is recalculated for no text, 75 + 0. Both still announce themselves, which brings the
    // count to 3.
    post(R"({"time":"t3"})");
    EXPECT_EQ(list_.contentLabel()->text(), "");
    EXPECT_EQ(list_.tableView()->rowHeight(), 75);
    EXPECT_EQ(comes_, 3);
}

TEST_F(NoticeList, ANewWidthRewrapsTheText) {
    const QString text = QString("公告内容很长").repeated(12);
    post(qPrintable(QString(R"({"time":"t","content":"%1"})").arg(text)));
    const double portrait = list_.tableView()->rowHeight();
    list_.tableView()->setFrame(os::Rect(0, 0, 667, 300));
    // Works from the notice already held, so a resize needs no new post. The text width is now 667
    // - 10 = 657.
    list_.recalculateCellHeight();
    // The label is as wide as the wrapped text measures, which may be less than the 657 available.
    EXPECT_EQ(list_.contentLabel()->frame().width(), os::boundingRectOfText(text, {657, 9999}, os::systemFont(14)).width());
    EXPECT_EQ(list_.tableView()->rowHeight(), 75 + measured(text, 657));
    EXPECT_LT(list_.tableView()->rowHeight(), portrait);
    // "clear" leaves the notice.
    os::NotificationCenter::defaultCenter().post("clear");
    EXPECT_EQ(list_.contentLabel()->text(), text);
    EXPECT_EQ(list_.tableView()->numberOfRowsInSection(0), 1);
}

}  // namespace
