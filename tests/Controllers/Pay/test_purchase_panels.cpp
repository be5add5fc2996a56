// The purchase panels and banner: the coupon chooser, the pay-password
// entry and the discount campaign's count-down.
#include "Controllers/Common/TLCouponsView.h"
#include "Controllers/Common/TLDiscountView.h"
#include "Controllers/Common/TLModelPresentViewManager.h"
#include "Controllers/Common/TLPayPasswordView.h"
#include "os/ui/PanelPresenter.h"
#include "os/ui/Screen.h"
#include "os/ui/TableView.h"
#include "tests/Controllers/Pay/pay_test_support.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

// The panels are reached through one static presenter, so its state outlasts a single test. The
// helpers build coupons and campaigns, find the open chooser and tap its rows.
class PurchasePanels : public paytest::PayPageTest {
protected:
    // Closes a panel that a failed assertion may have left open, before the base fixture is torn
    // down. Otherwise it would still be up in the next test, holding a block that refers to locals
    // of the finished one.
    void TearDown() override {
        TLModelPresentViewManager::presenter().dismiss(false);
        PayPageTest::TearDown();
    }
    static std::shared_ptr<TLCouponsData> coupon(const char* code) {
        auto c = std::make_shared<TLCouponsData>();
        c->code = QString::fromLatin1(code);
        c->type = QStringLiteral("minus");
        c->rate = QStringLiteral("10");
        return c;
    }
    // Gives null when no panel is open or the open one is of another type, so the tests also use
    // it to check that the chooser has closed.
    static TLCouponsView* chooser() {
        return qobject_cast<TLCouponsView*>(TLModelPresentViewManager::presenter().panel());
    }
    // Layout comes first so that the row has a cell to tap. A failed ASSERT here only leaves this
    // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    static void tapRow(int row) {
        chooser()->tableView()->layoutIfNeeded();
        os::TableViewCell* cell = chooser()->tableView()->cellForRowAtIndexPath(os::IndexPath::forRow(row, 0));
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(os::synth::tap(cell), nullptr);
    }
    // Fixes "now" and gives a campaign ending `seconds` later.
    std::shared_ptr<TLDiscountInfoData> campaign(qint64 seconds, const QString& name = QStringLiteral("新年特惠")) {
        // Now is 10:00:00 UTC on a fixed day, so campaign(2) ends at 10:00:02 UTC, written as
        // 18:00:02+08:00. Reading the end time without its offset would be eight hours out. Each
        // call also puts the wall clock back to 10:00:00, whatever a test has advanced before.
        const QDateTime now(QDate(2026, 12, 18), QTime(10, 0), QTimeZone::utc());
        os::clock::setWallTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(now.toMSecsSinceEpoch())));
        auto discount = std::make_shared<TLDiscountInfoData>();
        discount->name = name;
        discount->status = QStringLiteral("running");
        // In the school's form, in another zone: "+08:00".
        discount->endTime = now.addSecs(seconds).toOffsetFromUtc(8 * 3600).toString(Qt::ISODate);
        return discount;
    }
};

TEST_F(PurchasePanels, CouponChooserTapsAndSubmits) {
    // Collects the submissions of all three choosers below, so the expected size grows from 1 to 3
    // and a double submission would show.
    std::vector<std::pair<std::shared_ptr<TLCouponsData>, int>> submitted;
    auto record = [&](std::shared_ptr<TLCouponsData> c, int index) { submitted.emplace_back(std::move(c), index); };

    // Opened with none chosen, submitting gives none.
    TLModelPresentViewManager::modelPresentCoupons({coupon("A"), coupon("B")}, -1, record);
    ASSERT_NE(chooser(), nullptr);
    const os::Rect screen = os::Screen::main().bounds();
    // The panel covers the lower three quarters of the screen: with a height of 800 it starts at
    // 200 and is 600 high.
    EXPECT_EQ(chooser()->frame(), os::Rect(0, screen.height() / 4, screen.width(), screen.height() * 3 / 4));
    EXPECT_EQ(chooser()->cornerRadius(), 10);
    EXPECT_EQ(chooser()->selectedIndex(), -1);
    os::synth::tap(chooser()->confirmButton());
    // The panel is checked for having gone only after pending events have run.
    toolstest::drainEvents();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].first, nullptr);
    EXPECT_EQ(submitted[0].second, -1);
    EXPECT_EQ(chooser(), nullptr);

    // The chosen row tapped twice: cleared, then chosen again; another row chooses it.
    TLModelPresentViewManager::modelPresentCoupons({coupon("A"), coupon("B")}, 1, record);
    // Opened with index 1, so the first tap on row 1 hits the chosen row and clears it to -1, and
    // the second chooses it again. Tapping row 0 then moves the choice straight over, with no
    // clearing tap between.
    ASSERT_NE(chooser(), nullptr);
    ASSERT_NO_FATAL_FAILURE(tapRow(1));
    EXPECT_EQ(chooser()->selectedIndex(), -1);
    ASSERT_NO_FATAL_FAILURE(tapRow(1));
    EXPECT_EQ(chooser()->selectedIndex(), 1);
    ASSERT_NO_FATAL_FAILURE(tapRow(0));
    EXPECT_EQ(chooser()->selectedIndex(), 0);
    os::synth::tap(chooser()->confirmButton());
    toolstest::drainEvents();
    ASSERT_EQ(submitted.size(), 2u);
    // Coupon and index must describe the same row: index 0 goes with code "A".
    ASSERT_TRUE(submitted[1].first);
    EXPECT_EQ(submitted[1].first->code, QStringLiteral("A"));
    EXPECT_EQ(submitted[1].second, 0);

    // An empty list shows no rows and submits none.
    TLModelPresentViewManager::modelPresentCoupons({}, -1, record);
    ASSERT_NE(chooser(), nullptr);
    EXPECT_EQ(chooser()->tableView()->numberOfRowsInSection(0), 0);
    os::synth::tap(chooser()->confirmButton());
    toolstest::drainEvents();
    ASSERT_EQ(submitted.size(), 3u);
    EXPECT_EQ(submitted[2].first, nullptr);
    EXPECT_EQ(submitted[2].second, -1);
}

TEST_F(PurchasePanels, PayPasswordReturnHandsTheTextToTheBlockOnly) {
    QStringList entered;
    TLModelPresentViewManager::modelPresentPayPasswordViewCallBack([&](const QString& text) { entered << text; });
    auto* panel = qobject_cast<TLPayPasswordView*>(TLModelPresentViewManager::presenter().panel());
    ASSERT_NE(panel, nullptr);
    const os::Rect screen = os::Screen::main().bounds();
    // A fixed height of 386 at the bottom edge: on a screen 800 high the panel starts at 414.
    EXPECT_EQ(panel->frame(), os::Rect(0, screen.height() - 386, screen.width(), 386));
    EXPECT_EQ(panel->cornerRadius(), 10);
    // The field may be destroyed together with its panel, so a guarded pointer is held; it turns
    // null instead of dangling, and the later check is skipped in that case.
    QPointer<os::TextField> field = panel->passwordTF();
    EXPECT_TRUE(field->secureTextEntry());
    EXPECT_TRUE(field->isFirstResponder());
    ASSERT_TRUE(field->insertText(QStringLiteral("583904")));
    // Typing alone hands nothing over; the block runs on return.
    EXPECT_TRUE(entered.isEmpty());
    field->pressReturn();
    toolstest::drainEvents();
    EXPECT_EQ(entered, QStringList{QStringLiteral("583904")});
    // The field keeps no copy, and the panel has gone.
    if (field) {
        EXPECT_TRUE(field->text().isEmpty());
    }
    EXPECT_EQ(TLModelPresentViewManager::presenter().panel(), nullptr);

    // Without a block the text still leaves the field.
    TLPayPasswordView bare(os::Rect(0, 0, 375, 386));
    // This view is built directly and given no block, so return has nobody to call but must still
    // clear the text.
    bare.passwordTF()->insertText(QStringLiteral("1234"));
    bare.passwordTF()->pressReturn();
    EXPECT_TRUE(bare.passwordTF()->text().isEmpty());
}

// Days are written without padding, while hours, minutes and seconds take two digits. 90061 is
// 86400 + 3600 + 60 + 1, hence 1 day 01:01:01.
TEST_F(PurchasePanels, RemainTimeTexts) {
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {
        {90061, "剩余 1 天 01 时 01 分 01 秒"},
        {59, "剩余 0 天 00 时 00 分 59 秒"},
        {86400, "剩余 1 天 00 时 00 分 00 秒"},
        {0, "剩余 0 天 00 时 00 分 00 秒"},
        {12 * 86400 + 23 * 3600 + 59 * 60 + 58, "剩余 12 天 23 时 59 分 58 秒"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLDiscountView::remainTime(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST_F(PurchasePanels, DiscountBannerCountsDownToZeroAndStops) {
    TLDiscountView banner(os::Rect(0, 0, 375, 40));
    // The campaign is built first, which fixes the clock, and the banner then works out 2 seconds
    // from it.
    banner.setDiscountData(campaign(2));
    EXPECT_EQ(banner.nameLabel()->text(), QStringLiteral("【新年特惠】"));
    EXPECT_EQ(banner.timeLabel()->text(), QStringLiteral("剩余 0 天 00 时 00 分 02 秒"));
    // The label frames are compared below, so layout has to run before they are read.
    banner.layoutIfNeeded();
    // The count-down follows the name.
    EXPECT_EQ(banner.timeLabel()->frame().x(), banner.nameLabel()->frame().maxX() + 5);
    EXPECT_EQ(banner.timeLabel()->frame().y(), banner.nameLabel()->frame().y() - 1);
    clock_.advanceSeconds(1);
    toolstest::drainEvents();
    EXPECT_EQ(banner.timeLabel()->text(), QStringLiteral("剩余 0 天 00 时 00 分 01 秒"));
    EXPECT_TRUE(banner.isCounting());
    clock_.advanceSeconds(1);
    toolstest::drainEvents();
    EXPECT_EQ(banner.remain(), 0);
    EXPECT_EQ(banner.timeLabel()->text(), QStringLiteral("剩余 0 天 00 时 00 分 00 秒"));
    // At zero the banner no longer counts, yet its timer still exists. The two states are
    // separate: isCounting() turns false here while hasTimer() stays true.
    EXPECT_FALSE(banner.isCounting());
    EXPECT_TRUE(banner.hasTimer());
    // Five more seconds with the timer still there must not take the remainder below zero.
    clock_.advanceSeconds(5);
    toolstest::drainEvents();
    EXPECT_EQ(banner.remain(), 0);
    EXPECT_EQ(banner.timeLabel()->text(), QStringLiteral("剩余 0 天 00 时 00 分 00 秒"));
}

// Three kinds of end time share one result: an hour in the past, a text that isn't an ISO date,
// and an empty one. Each gives a remainder of 0 with no counting, not a negative time.
TEST_F(PurchasePanels, EndedOrUnreadableCampaignsShowZeros) {
    const char* ends[] = {"ended", "unreadable", "empty"};
    for (const char* which : ends) {
        SCOPED_TRACE(which);
        auto discount = campaign(-3600);
        if (QByteArray(which) == "unreadable")
            discount->endTime = QStringLiteral("1767196800");
        else if (QByteArray(which) == "empty")
            discount->endTime.clear();
        TLDiscountView banner(os::Rect(0, 0, 375, 40));
        banner.setDiscountData(discount);
        EXPECT_EQ(banner.remain(), 0);
        EXPECT_EQ(banner.timeLabel()->text(), QStringLiteral("剩余 0 天 00 时 00 分 00 秒"));
        EXPECT_FALSE(banner.isCounting());
        clock_.advanceSeconds(3);
        toolstest::drainEvents();
        EXPECT_EQ(banner.timeLabel()->text(), QStringLiteral("剩余 0 天 00 时 00 分 00 秒"));
    }
}

TEST_F(PurchasePanels, RenameKeepsTheCountDownAndRestartReadsTheClock) {
    // The banner gets a superview so that its removal can be tested at the end.
    os::View host(os::Rect(0, 0, 375, 100));
    auto* banner = new TLDiscountView(os::Rect(0, 0, 375, 40));
    host.addSubview(banner);
    banner->setDiscountData(campaign(100));
    clock_.advanceSeconds(10);
    toolstest::drainEvents();
    EXPECT_EQ(banner->remain(), 90);
    // Renamed while running: the count-down goes on.
    auto renamed = campaign(500, QStringLiteral("双十二"));
    // Building the second campaign set the clock back to 10:00:00 and put its end 500 seconds
    // later. A running count-down takes over the new name but keeps its own remainder, so it stays
    // at 90 and doesn't jump to 500.
    banner->setDiscountData(renamed);
    EXPECT_EQ(banner->nameLabel()->text(), QStringLiteral("【双十二】"));
    EXPECT_EQ(banner->remain(), 90);
    // Paused, time passes unseen; a restart counts from the clock again.
    banner->pauseTimer();
    EXPECT_FALSE(banner->hasTimer());
    clock_.advanceSeconds(30);
    toolstest::drainEvents();
    // The remainder is a stored number that only moves with the timer, so 30 seconds of pause
    // leave it at 90.
    EXPECT_EQ(banner->remain(), 90);
    banner->startTimer();
    // The restart works from the renamed campaign's end time. The clock has moved 30 seconds since
    // that campaign was built, so 500 - 30 = 470 remain; the 10 seconds advanced earlier don't
    // count, as the clock was reset in between.
    EXPECT_EQ(banner->remain(), 500 - 30);
    EXPECT_EQ(banner->timeLabel()->text(), TLDiscountView::remainTime(470));
    // Taken out of its superview, it stops.
    banner->removeFromSuperview();
    EXPECT_FALSE(banner->hasTimer());
    clock_.advanceSeconds(5);
    toolstest::drainEvents();
    EXPECT_EQ(banner->remain(), 470);
    // Removal from the superview leaves the object alive, as the checks above rely on, so the test
    // deletes it itself.
    delete banner;
}

}  // namespace
