// The confirm-order page against the demo school: the total after each kind
// of coupon in exact cents, the coupon row, the chooser, classroom orders,
// the guest token, a failed order information and the hand-over to the pay
// screen.
#include "Controllers/Common/TLCouponsCell.h"
#include "Controllers/Common/TLCouponsView.h"
#include "Models/TLUserData.h"
#include "os/ui/Screen.h"
#include "os/ui/TableView.h"
#include "tests/Controllers/Order/order_test_support.h"

namespace {

using ordertest::coupon;
using ordertest::OrderPageTest;
using toolstest::str;

// Drives the page as a user would, with synthesized taps on the chooser's rows and buttons and on
// the submit button.
class ConfirmOrder : public OrderPageTest {
protected:
    // Null when no panel is up or when the panel is of another type, so tests also use it to check
    // that the chooser opened.
    TLCouponsView* chooser() const {
        return qobject_cast<TLCouponsView*>(TLModelPresentViewManager::presenter().panel());
    }
    void tapChooserRow(int row) {
        TLCouponsView* panel = chooser();
        ASSERT_NE(panel, nullptr);
        // Rows get their cells during layout, so it is forced before a cell is asked for and
        // tapped.
        panel->tableView()->layoutIfNeeded();
        os::TableViewCell* cell = panel->tableView()->cellForRowAtIndexPath(os::IndexPath::forRow(row, 0));
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(os::synth::tap(cell), nullptr);
    }
    void confirmChooser() {
        ASSERT_NE(chooser(), nullptr);
        ASSERT_NE(os::synth::tap(chooser()->confirmButton()), nullptr);
        // The events are drained so that the page has taken over the choice before the caller
        // reads it.
        toolstest::drainEvents();
    }
    TLPayViewController* submit() {
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return
        // void.
        EXPECT_TRUE(page_->submitButton()->enabled());
        os::synth::tap(page_->submitButton());
        toolstest::drainEvents();
        // Null if the tap did not bring the pay page to the top, which callers must check.
        return qobject_cast<TLPayViewController*>(navigation_->topViewController());
    }
};

TEST_F(ConfirmOrder, TotalAfterTheFirstCouponInExactCents) {
    struct Row {
        const char* price;
        const char* type;
        const char* rate;
        const char* total;        // after "合计："
        const char* couponTitle;  // the coupon button
        bool struck;              // the list price shown struck through
    };
    // Priced totals have two decimals and a half cent rounds up: 19.9 at 9.5 tenths is 18.905, so
    // 18.91, and 2.3 at 8.5 is 1.955, so 1.96. A reduction larger than the price stops at 0.00.
    // Text that is no number counts as zero, so "abc" gives 0.00, "ten" takes nothing off 99, and
    // an empty discount rate makes the order free. The eight-digit price shows that no cent is
    // lost on large amounts.
    const Row rows[] = {
        {"99.9", "minus", "10", "89.90", "减10", true},
        {"99", "discount", "8.5", "84.15", "8.50折", true},
        {"19.9", "discount", "9.5", "18.91", "9.50折", true},
        {"2.3", "discount", "8.5", "1.96", "8.50折", true},
        {"99.9", "minus", "100", "0.00", "减100", true},
        {"12345678.91", "minus", "0.01", "12345678.90", "减0.01", true},
        {"abc", "minus", "10", "0.00", "减10", true},
        {"99", "minus", "ten", "99.00", "减ten", true},
        {"99", "discount", "", "0.00", "0.00折", true},
        // A kind the page cannot price changes nothing: the school prices it.
        {"99.9", "voucher", "5", "99.9", "", false},
    };
    // Passed to open() and then raised, so each row waits for its own request and not for one from
    // an earlier row.
    size_t requests = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.price) + " " + row.type + " " + row.rate);
        // Two coupons are offered so that the choice of the first is visible. For 99.9 with 10 off
        // the total must be 89.90; taking the second would give 98.90.
        offer(QJsonArray{coupon(QString::fromUtf8(row.type), QString::fromUtf8(row.rate), QStringLiteral("FIRST")),
                         coupon(QStringLiteral("minus"), QStringLiteral("1"), QStringLiteral("SECOND"))});
        open(TLConfirmOrderViewController::initWithProjectData(ordertest::plan(QString::fromUtf8(row.price)),
                                                               ordertest::courseSet()),
             requests++);
        ASSERT_TRUE(page_->orderInfoData());
        EXPECT_EQ(page_->selectedCouponNum(), 0);
        ASSERT_TRUE(page_->coupon());
        EXPECT_EQ(page_->coupon()->code, QStringLiteral("FIRST"));
        EXPECT_FALSE(page_->couponView()->isHidden());
        EXPECT_EQ(page_->currentPrice()->text(), QStringLiteral("合计：%1元").arg(QString::fromUtf8(row.total)));
        // realPay() holds the bare number text, without the label and the unit that currentPrice()
        // adds.
        EXPECT_EQ(page_->realPay(), QString::fromUtf8(row.total));
        EXPECT_EQ(page_->coupons()->currentTitle(), QString::fromUtf8(row.couponTitle));
        EXPECT_EQ(!page_->originalPrice()->isHidden(), row.struck);
        // The struck price is the plan's own text behind the currency sign, so even "abc" is shown
        // as written.
        if (row.struck) {
            EXPECT_EQ(page_->originalPrice()->attributedText().string(),
                      QStringLiteral("¥%1").arg(QString::fromUtf8(row.price)));
        }
        // Any coupon, priced here or not, goes on to the pay screen.
        TLPayViewController* pay = submit();
        ASSERT_NE(pay, nullptr);
        ASSERT_TRUE(pay->couponsData());
        EXPECT_EQ(pay->couponsData()->code, QStringLiteral("FIRST"));
        EXPECT_EQ(pay->realPay(), QString::fromUtf8(row.total));
        // The pay page must get the very same order object, not an equal one; the pointers are
        // compared.
        EXPECT_EQ(pay->orderInfoData(), page_->orderInfoData());
        // Back to the root, so that the next row pushes its page onto a clean stack.
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(ConfirmOrder, WithoutCouponsTheServersPriceTextStands) {
    offer(QJsonArray{});
    // Holding the reply keeps the page in its loading state until releaseHeld(), so the checks in
    // between cannot race with the answer.
    server_.setReply("POST", "/api/order_info", demo::Reply::held(demo::Reply::json(200, ordertest::orderInfoBody({}))));
    auto* page = TLConfirmOrderViewController::initWithProjectData(ordertest::plan(QStringLiteral("88.8")),
                                                                   ordertest::courseSet());
    page_ = page;
    // Pushed by hand, because open() would wait for the order information that is being held back.
    navigation_->pushViewController(page, false);
    page->loadViewIfNeeded();
    ASSERT_TRUE(waitForRequests(server_, "POST", "/api/order_info"));
    // Loading: the item and its plain price, nothing to submit yet.
    EXPECT_EQ(page->title(), QStringLiteral("确认订单"));
    // Submitting needs the order information, so the button stays disabled until it is there.
    EXPECT_FALSE(page->submitButton()->enabled());
    EXPECT_EQ(page->orderPrice()->text(), QStringLiteral("¥88.8"));
    EXPECT_EQ(page->orderNmae()->text(), QStringLiteral("零基础学摄影 · 标准班"));
    EXPECT_EQ(page->coureseName()->text(), QStringLiteral("零基础学摄影"));
    EXPECT_EQ(page->orderImage()->image().name(), QStringLiteral("placeholder"));
    server_.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return page->orderInfoData() != nullptr; }, 10000));
    EXPECT_TRUE(page->submitButton()->enabled());
    EXPECT_TRUE(page->couponView()->isHidden());
    EXPECT_TRUE(page->originalPrice()->isHidden());
    // With no coupon the price text is passed through and not reformatted: 88.8 does not become
    // 88.80.
    EXPECT_EQ(page->currentPrice()->text(), QStringLiteral("合计：88.8元"));
    EXPECT_EQ(page->realPay(), QStringLiteral("88.8"));
    EXPECT_EQ(page->coupon(), nullptr);
    // A negative index means that no coupon is selected.
    EXPECT_LT(page->selectedCouponNum(), 0);

    const demo::RecordedRequest request = orderInfoRequests().back();
    EXPECT_EQ(request.formValue("targetType"), "course");
    // The id is the plan's courseId, not the "7" of the course set.
    EXPECT_EQ(request.formValue("targetId"), "1");
    EXPECT_EQ(request.header("Accept"), "application/vnd.tolvane.v2+json");
}

TEST_F(ConfirmOrder, TheChooserChangesAndRemovesTheCoupon) {
    // The second coupon is bound to target 1, the others in this file to the default "0"; both
    // kinds must be selectable.
    offer(QJsonArray{coupon(QStringLiteral("minus"), QStringLiteral("10"), QStringLiteral("MINUS10")),
                     coupon(QStringLiteral("discount"), QStringLiteral("8.5"), QStringLiteral("DISC85"), "1")});
    openPlan(QStringLiteral("99"));
    // The first coupon applies without the user doing anything: 99 minus 10 is 89.00.
    EXPECT_EQ(page_->realPay(), QStringLiteral("89.00"));

    // The chooser opens with the applied coupon ticked.
    page_->selectCoupons();
    ASSERT_NE(chooser(), nullptr);
    EXPECT_EQ(chooser()->selectedIndex(), 0);
    EXPECT_EQ(chooser()->coupons().size(), 2);
    const os::Rect screen = os::Screen::main().bounds();
    EXPECT_EQ(chooser()->frame().height(), screen.height() * 3 / 4);

    // Another coupon.
    tapChooserRow(1);
    // The tick moves inside the chooser; the page's own selection is read only after the confirm
    // button hands it over.
    EXPECT_EQ(chooser()->selectedIndex(), 1);
    confirmChooser();
    EXPECT_EQ(page_->selectedCouponNum(), 1);
    EXPECT_EQ(page_->coupon()->code, QStringLiteral("DISC85"));
    // Each coupon is priced from the list price and not from the last total: 99 times 0.85 is
    // 84.15, while starting from 89.00 would give 75.65.
    EXPECT_EQ(page_->currentPrice()->text(), QStringLiteral("合计：84.15元"));

    // Unticking the applied coupon: no coupon at all.
    page_->selectCoupons();
    EXPECT_EQ(chooser()->selectedIndex(), 1);
    // A tap on the ticked row clears it, which leaves the index at -1; confirming then removes the
    // coupon from the page.
    tapChooserRow(1);
    EXPECT_EQ(chooser()->selectedIndex(), -1);
    confirmChooser();
    EXPECT_EQ(page_->selectedCouponNum(), -1);
    EXPECT_EQ(page_->coupon(), nullptr);
    EXPECT_TRUE(page_->originalPrice()->isHidden());
    EXPECT_EQ(page_->coupons()->currentTitle(), QString());
    // The plan's own text returns, 99 and not 99.00, as on a page that never had a coupon.
    EXPECT_EQ(page_->currentPrice()->text(), QStringLiteral("合计：99元"));
    TLPayViewController* pay = submit();
    ASSERT_NE(pay, nullptr);
    // The removed coupon must not reach the pay page either.
    EXPECT_EQ(pay->couponsData(), nullptr);
    EXPECT_EQ(pay->realPay(), QStringLiteral("99"));
}

TEST_F(ConfirmOrder, AClassroomOrderHasNoCourseSetRow) {
    // The demo school's own order information for classroom 1: no coupons.
    open(TLConfirmOrderViewController::initWithClassroomData(ordertest::classroom()));
    // These views are never created for a classroom, so code that touches them has to expect null
    // and not just a hidden view.
    EXPECT_EQ(page_->fromLine(), nullptr);
    EXPECT_EQ(page_->fromTitle(), nullptr);
    EXPECT_EQ(page_->coureseName(), nullptr);
    EXPECT_EQ(page_->orderNmae()->text(), QStringLiteral("摄影进阶班"));
    EXPECT_EQ(page_->currentPrice()->text(), QStringLiteral("合计：199.00元"));
    const demo::RecordedRequest request = orderInfoRequests().back();
    EXPECT_EQ(request.formValue("targetType"), "classroom");
    // The target id comes from the classroom's classroomIdentifier.
    EXPECT_EQ(request.formValue("targetId"), "1");
}

TEST_F(ConfirmOrder, TheOrderRequestCarriesTheUsersOrTheGuestToken) {
    struct Row {
        const char* name;
        bool loggedIn;
        const char* guestToken;  // null: none stored
        const char* expected;    // null: no token header
    };
    // The user's token wins even when a guest token is stored. The guest token is used only when
    // nobody is logged in, and with neither the headers are left out instead of sent empty.
    const Row rows[] = {
        {"logged in", true, "demo-guest-token", "demo-user-3-token"},
        {"guest", false, "demo-guest-token", "demo-guest-token"},
        {"no guest token", false, nullptr, nullptr},
    };
    size_t requests = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The defaults and the shared config outlive a row, so each row sets or clears the guest
        // token, the user and the user token.
        os::UserDefaults& defaults = os::UserDefaults::standard();
        if (row.guestToken)
            defaults.setValue(TLConfig::kGuestUserTokenKey, QString::fromLatin1(row.guestToken));
        else
            defaults.remove(TLConfig::kGuestUserTokenKey);
        if (row.loggedIn) {
            auto user = std::make_shared<TLUserData>();
            user->userIdentifier = QStringLiteral("3");
            TLConfig::sharedConfig()->setUserData(user);
            TLConfig::sharedConfig()->setUserToken(QStringLiteral("demo-user-3-token"));
        } else {
            TLConfig::sharedConfig()->setUserData(nullptr);
            TLConfig::sharedConfig()->setUserToken(QString());
        }
        open(TLConfirmOrderViewController::initWithProjectData(ordertest::plan(QStringLiteral("10")),
                                                               ordertest::courseSet()),
             requests++);
        const demo::RecordedRequest request = orderInfoRequests().back();
        if (row.expected) {
            // The same token travels under both header names, so both are checked.
            EXPECT_EQ(request.header("Auth-Token"), row.expected);
            EXPECT_EQ(request.header("X-Auth-Token"), row.expected);
        } else {
            EXPECT_FALSE(request.hasHeader("Auth-Token"));
            EXPECT_FALSE(request.hasHeader("X-Auth-Token"));
        }
        // The page is popped before the next row changes the login, and a new page then makes a
        // new request.
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(ConfirmOrder, AFailedOrderInformationIsShownThenThePageLeaves) {
    // No order information for course 404 at the demo school.
    open(TLConfirmOrderViewController::initWithProjectData(ordertest::plan(QStringLiteral("10"), QStringLiteral("404")),
                                                           ordertest::courseSet()));
    // Taken from the demo service's own constant, so the check is that the page shows the server's
    // message and not a text of its own.
    const QString message = QString::fromUtf8(demo::OrderService::kNoSuchTargetMessage);
    ASSERT_EQ(shownHUDText(), message);
    // The page stays on top while the message is shown, but it cannot be submitted.
    EXPECT_EQ(navigation_->topViewController(), page_.data());
    EXPECT_FALSE(page_->submitButton()->enabled());
    EXPECT_EQ(page_->orderInfoData(), nullptr);
    // The display time depends on the message, so the test clock moves by that duration plus one
    // second instead of a fixed wait.
    clock_.advanceSeconds(TLHUDView::sharedInstance()->displayDurationForString(message) + 1);
    ASSERT_TRUE(tltest::waitUntil([&] { return navigation_->topViewController() != page_.data(); }, 10000));
    // Only the root is left, so the page popped itself once.
    EXPECT_EQ(navigation_->viewControllers().size(), 1);
}

TEST_F(ConfirmOrder, TheDemoSchoolsCourseOffersThreeKindsOfCoupon) {
    // No offer() before this, so the reply is the demo school's own and the coupon order checked
    // below is the order it sends.
    openPlan(QStringLiteral("99.9"));
    ASSERT_EQ(page_->couponsData().size(), 3);
    EXPECT_EQ(page_->couponsData()[0]->type, QStringLiteral("minus"));
    EXPECT_EQ(page_->couponsData()[1]->type, QStringLiteral("discount"));
    EXPECT_EQ(page_->couponsData()[2]->type, QStringLiteral("voucher"));
    EXPECT_EQ(page_->realPay(), QStringLiteral("89.90"));
    // Setting the index reprices the page without the chooser. Index 2 is the voucher, which the
    // page cannot price, so the total goes from 89.90 back to the plain 99.9 and the struck price
    // disappears.
    page_->setSelectedCouponNum(2);
    EXPECT_EQ(page_->realPay(), QStringLiteral("99.9"));
    EXPECT_TRUE(page_->originalPrice()->isHidden());
    EXPECT_EQ(page_->coupons()->currentTitle(), QString());
}

}  // namespace
