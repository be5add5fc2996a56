// The pay screen: the ways offered, the price in cash or coin in exact
// decimals, the pay button against the balance, and paying at the demo
// school (forms, tokens, one order per tap, errors, success).
#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Common/routes/PayRoutes.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Pay/PayRoutes.h"
#include "os/foundation/Xxtea.h"
#include "tests/Controllers/Pay/pay_test_support.h"
#include "tests/support/XxteaReference.h"

namespace {

using paytest::orderInfo;
using paytest::orderJson;
using paytest::PayPageTest;
using toolstest::PostedNotifications;

// Opens the pay screen on order records with a chosen currency, rate and balance and pays at the
// demo school. The way, 0 for Alipay and 1 for coin, sets the price shown and whether the balance
// can block the button. A payment sends two requests, first the order and then the pay centre's
// with the new order's id, and ends in a message. After a success that message must run out before
// the notification is posted and the screen returns to the course page.
class PayPage : public PayPageTest {};

// Tells a field that was not sent from one sent empty, which the value alone may not show.
bool hasField(const demo::RecordedRequest& request, const char* name) {
    return std::any_of(request.form.begin(), request.form.end(), [&](const auto& item) { return item.first == name; });
}

TEST_F(PayPage, TheAppsRoutesOpenThePayScreenWithTheOrder) {
    // Installed routes outlive the test. The old ones are kept and put back before the first
    // ASSERT, which could return early and leave the app's routes in place for other tests.
    const PayRoutes before = PayRoutes::installed();
    installPayRoutes();
    auto info = orderInfo(orderJson(false));
    auto coupon = std::make_shared<TLCouponsData>();
    coupon->code = QStringLiteral("MINUS20");
    PayRoutes::pushPayPage(navigation_, info, coupon, QStringLiteral("9.90"));
    toolstest::drainEvents();
    PayRoutes::install(before);
    auto* page = qobject_cast<TLPayViewController*>(navigation_->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->orderInfoData(), info);
    EXPECT_EQ(page->couponsData(), coupon);
    EXPECT_EQ(page->realPay(), QStringLiteral("9.90"));
    EXPECT_EQ(page->realPayLabel()->text(), QStringLiteral("¥9.90"));
}

TEST_F(PayPage, PriceAndPayButtonForEachWay) {
    struct Row {
        const char* name;
        bool coin;
        const char* realPay;
        const char* cashRate;
        const char* cash;     // null: no account
        const char* price;    // the price label
        bool enabled;         // the pay button
        const char* balance;  // the coin balance, null: hidden
    };
    // The coin price is the pay amount times the cash rate, to two decimals: 10.00 at rate 10 is
    // 100.00, which a balance of 100.00 covers and 99.99 does not. 0.125 gives 0.13, where
    // rounding half to even would give 0.12. In single precision 1234567.88 and 1234567.89 are the
    // same number, so the large rows would fail with floats. Cash ignores the balance and shows
    // the price text unpadded.
    const Row rows[] = {
        {"cash", false, "99.00", "10", "1000.00", "¥99.00", true, nullptr},
        {"cash, price text as given", false, "99.9", "10", "0", "¥99.9", true, nullptr},
        {"coin, balance equal", true, "10.00", "10", "100.00", "100.00金币", true, "100.00"},
        {"coin, a cent short", true, "10.00", "10", "99.99", "100.00金币", false, "99.99"},
        {"coin, exact large amount", true, "1234567.89", "1", "1234567.89", "1234567.89金币", true, "1234567.89"},
        {"coin, large amount a cent short", true, "1234567.89", "1", "1234567.88", "1234567.89金币", false,
         "1234567.88"},
        {"coin, rounds half away from zero", true, "0.125", "1", "0.13", "0.13金币", true, "0.13"},
        {"coin, no account", true, "10.00", "10", nullptr, "100.00金币", false, "0.00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QJsonObject json = orderJson(row.coin, QString::fromLatin1(row.cash ? row.cash : ""),
                                     QString::fromLatin1(row.cashRate));
        // An order without an account counts as a balance of 0.00, so paying in coin is blocked.
        if (!row.cash)
            json.remove("account");
        TLPayViewController* page = open(orderInfo(json), nullptr, QString::fromLatin1(row.realPay));
        EXPECT_EQ(page->title(), QStringLiteral("支付"));
        EXPECT_EQ(page->way(), row.coin ? 1u : 0u);
        EXPECT_EQ(page->realPayLabel()->text(), QString::fromUtf8(row.price));
        EXPECT_EQ(page->confirmButton()->enabled(), row.enabled);
        EXPECT_EQ(page->confirmButton()->currentTitle(),
                  row.enabled ? QStringLiteral("去支付") : QStringLiteral("余额不足，请及时到设置中心充值"));
        EXPECT_EQ(page->virtualButton()->isHidden(), !row.coin);
        EXPECT_EQ(page->coinTitleLabel()->isHidden(), !row.coin);
        EXPECT_EQ(page->coinNum()->isHidden(), !row.coin);
        if (row.balance) {
            EXPECT_EQ(page->coinNum()->text(), QString::fromLatin1(row.balance));
            EXPECT_EQ(page->coinTitleLabel()->text(), QStringLiteral("金币余额:"));
            EXPECT_EQ(page->virtualButton()->currentTitle(), QStringLiteral("金币"));
            EXPECT_TRUE(page->virtualButton()->selected());
            EXPECT_FALSE(page->aliPayButton()->selected());
        } else {
            EXPECT_TRUE(page->aliPayButton()->selected());
        }
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(PayPage, SwitchingWaysRepricesAndMarksTheChosenButton) {
    TLPayViewController* page = open(orderInfo(orderJson(true, QStringLiteral("99.99"))), nullptr,
                                     QStringLiteral("10.00"));
    // 100.00 coin against a balance of 99.99 keeps the button off, so its turning on below is due
    // to the change of way.
    ASSERT_FALSE(page->confirmButton()->enabled());
    ASSERT_NE(os::synth::tap(page->aliPayButton()), nullptr);
    EXPECT_EQ(page->way(), 0u);
    EXPECT_EQ(page->realPayLabel()->text(), QStringLiteral("¥10.00"));
    EXPECT_TRUE(page->confirmButton()->enabled());
    EXPECT_TRUE(page->aliPayButton()->selected());
    // The chosen button has a background image and no border, the other a border and no image.
    // Both must change on a switch, or two ways would look chosen.
    EXPECT_FALSE(page->aliPayButton()->currentBackgroundImage().isNull());
    EXPECT_EQ(page->aliPayButton()->borderWidth(), 0);
    EXPECT_TRUE(page->virtualButton()->currentBackgroundImage().isNull());
    EXPECT_EQ(page->virtualButton()->borderWidth(), 1);
    ASSERT_NE(os::synth::tap(page->virtualButton()), nullptr);
    EXPECT_EQ(page->way(), 1u);
    EXPECT_EQ(page->coinRealPay(), QStringLiteral("100.00"));
    EXPECT_EQ(page->realPayLabel()->text(), QStringLiteral("100.00金币"));
    EXPECT_FALSE(page->confirmButton()->enabled());
    EXPECT_EQ(page->aliPayButton()->borderWidth(), 1);
    EXPECT_EQ(page->virtualButton()->borderWidth(), 0);
    // Any other way is only kept.
    page->setWay(7);
    EXPECT_EQ(page->way(), 7u);
    // Way 7 is stored, but the label stays as the coin way drew it.
    EXPECT_EQ(page->realPayLabel()->text(), QStringLiteral("100.00金币"));
}

TEST_F(PayPage, TheOrderFormCarriesCouponAndCoinFields) {
    auto coupon = std::make_shared<TLCouponsData>();
    coupon->code = QStringLiteral("MINUS20");
    struct Row {
        const char* name;
        bool coin;
        bool withCoupon;
    };
    const Row rows[] = {{"cash", false, false}, {"cash, coupon", false, true},
                        {"coin", true, false},  {"coin, coupon", true, true}};
    logIn();
    QList<tltest::XxteaReferenceCase> sentPasswords;
    size_t count = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // 19.90 at the default rate of 10 gives the 199.00 coin expected in the form below.
        open(orderInfo(orderJson(row.coin)), row.withCoupon ? coupon : nullptr, QStringLiteral("19.90"));
        pay();
        const auto created = requestsTo("POST", "/api/orders");
        // The count rises once per row inside this assertion and is used again for the pay centre,
        // so each row must add exactly one order and one payment.
        ASSERT_EQ(created.size(), ++count);
        const demo::RecordedRequest& form = created.back();
        EXPECT_EQ(form.formValue("targetType"), "course");
        EXPECT_EQ(form.formValue("targetId"), "2");
        EXPECT_EQ(hasField(form, "couponCode"), row.withCoupon);
        if (row.withCoupon) {
            EXPECT_EQ(form.formValue("couponCode"), "MINUS20");
        }
        EXPECT_EQ(hasField(form, "coinPayAmount"), row.coin);
        EXPECT_EQ(hasField(form, "payPassword"), row.coin);
        if (row.coin) {
            EXPECT_EQ(form.formValue("coinPayAmount"), "199.00");
            sentPasswords.append({QStringLiteral("583904"), QStringLiteral("Tolvane"),
                                  QString::fromStdString(form.formValue("payPassword"))});
        }
        const auto paid = requestsTo("POST", "/api/pay_center");
        ASSERT_EQ(paid.size(), count);
        EXPECT_EQ(paid.back().formValue("orderId"), orders().orders().back().id);
        EXPECT_EQ(paid.back().formValue("targetType"), "course");
        EXPECT_EQ(paid.back().formValue("payment"), row.coin ? "coin" : "alipay");
        EXPECT_EQ(paid.back().header("X-Auth-Token"), "demo-user-3-token");
        // The message has to run out before the screen is left, since its end sets off the
        // notification and the way back.
        dismissHUD();
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
    // The reference XXTEA reads the fixed pay password back.
    QString error;
    const auto answers = tltest::runXxteaReference(sentPasswords, &error);
    ASSERT_TRUE(answers) << error.toStdString();
    // Two of the four rows pay in coin, and just those send a password.
    ASSERT_EQ(answers->size(), 2);
    for (const auto& answer : *answers) {
        EXPECT_EQ(answer.decrypted, std::optional<QString>(QStringLiteral("583904")));
        // The check goes both ways: the reference decrypts what was sent, and the answer's cipher
        // text must equal the one the page computes.
        EXPECT_EQ(answer.cipherText, TLPayViewController::encryptedPayPassword());
    }
}

TEST_F(PayPage, NobodyLoggedInPaysWithTheGuestToken) {
    // No user is logged in here, so this stored token is the one both requests have to carry.
    os::UserDefaults::standard().setValue(TLConfig::kGuestUserTokenKey, QStringLiteral("demo-guest-token"));
    open(orderInfo(orderJson(true)), nullptr, QStringLiteral("1.00"));
    pay();
    ASSERT_EQ(requestsTo("POST", "/api/orders").size(), 1u);
    EXPECT_EQ(requestsTo("POST", "/api/orders")[0].header("X-Auth-Token"), "demo-guest-token");
    ASSERT_EQ(requestsTo("POST", "/api/pay_center").size(), 1u);
    EXPECT_EQ(requestsTo("POST", "/api/pay_center")[0].header("X-Auth-Token"), "demo-guest-token");
}

TEST_F(PayPage, ADoubleTapMakesOneOrder) {
    logIn();
    open(orderInfo(orderJson(true)), nullptr, QStringLiteral("1.00"));
    ASSERT_NE(os::synth::tap(page_->confirmButton()), nullptr);
    EXPECT_TRUE(page_->isPaying());
    EXPECT_FALSE(page_->confirmButton()->enabled());
    os::synth::tap(page_->confirmButton());
    // The second tap meets a disabled button, but this call goes past the button, so
    // confirmPayment itself must refuse while a payment runs.
    page_->confirmPayment();
    ASSERT_TRUE(tltest::waitUntil([&] { return !page_->isPaying(); }, 10000));
    toolstest::drainEvents();
    EXPECT_EQ(shownHUDText(), QStringLiteral("购买成功"));
    // A second order could arrive late; settling first lets it be counted.
    toolstest::settle();
    EXPECT_EQ(requestsTo("POST", "/api/orders").size(), 1u);
    EXPECT_EQ(requestsTo("POST", "/api/pay_center").size(), 1u);
}

TEST_F(PayPage, PayCentreErrorsShowAndThePageMayPayAgain) {
    struct Row {
        const char* name;
        // The lambdas get the fixture as a PayPage reference, through which protected members are
        // out of reach, so orders() has to stay public.
        std::function<void(PayPage&)> arrange;
        const char* message;
    };
    // The order record gives a balance of 1000.00, so the button is on in each case and the
    // refusal comes from the school. In the last row the school holds 50 cents of coin against the
    // 1000 needed for 1.00 at rate 10.
    const Row rows[] = {
        {"wrong pay password",
         [](PayPage&) {
             os::UserDefaults::standard().setValue(TLPayViewController::kCoinPayPasswordKey, QStringLiteral("000000"));
         },
         "支付密码错误"},
        {"coin switched off", [](PayPage& t) { t.orders().setPaymentEnabled("coin", false); },
         "支付方式未开启, 请先开启"},
        {"not enough coin at the school", [](PayPage& t) { t.orders().setCoinBalanceCents(50); }, "余额不足"},
    };
    logIn();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange(*this);
        PostedNotifications posted(TLNotificationNames::kPaySucceedNotification);
        open(orderInfo(orderJson(true)), nullptr, QStringLiteral("1.00"));
        // Read after arrange, which may itself change the balance; a refused payment must leave
        // this value alone.
        const long long balance = orders().coinBalanceCents();
        pay();
        EXPECT_EQ(shownHUDText(), QString::fromUtf8(row.message));
        EXPECT_EQ(orders().coinBalanceCents(), balance);
        dismissHUD();
        EXPECT_EQ(navigation_->topViewController(), page_.data());
        EXPECT_TRUE(page_->confirmButton()->enabled());
        EXPECT_TRUE(posted.posted.empty());
        // Put right, the same page pays.
        os::UserDefaults::standard().remove(TLPayViewController::kCoinPayPasswordKey);
        // Password, payment switch and balance are all reset, whichever one the row changed, so
        // the next row starts from a working school.
        orders().setPaymentEnabled("coin", true);
        orders().setCoinBalanceCents(100000);
        pay();
        EXPECT_EQ(shownHUDText(), QStringLiteral("购买成功"));
        // 1.00 at rate 10 costs 10.00 coin, or 1000 cents, which leaves 99000.
        EXPECT_EQ(orders().coinBalanceCents(), 100000 - 1000);
        dismissHUD();
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(PayPage, PaidInCoinPostsTheNotificationAndReturnsToTheCoursePage) {
    logIn();
    auto* course = TLCourseViewController::initWithCourseId(QStringLiteral("1"));
    navigation_->pushViewController(course, false);
    auto* confirm = new os::ViewController;
    // The stack becomes root, course page, this plain page and then the pay screen, so the way
    // back has to pass over the plain one.
    navigation_->pushViewController(confirm, false);
    open(orderInfo(orderJson(true)), nullptr, QStringLiteral("19.90"));
    // -1 means nothing was posted; the observer sets 1 if the pay screen was still on top and 0 if
    // it was already gone.
    int postedWhileShown = -1;
    PostedNotifications posted(TLNotificationNames::kPaySucceedNotification, [&](const os::Notification& n) {
        EXPECT_FALSE(n.object.isValid());
        postedWhileShown = navigation_->topViewController() == page_.data();
    });
    pay();
    EXPECT_EQ(shownHUDText(), QStringLiteral("购买成功"));
    // The success message alone posts nothing yet; the notification comes once dismissHUD lets the
    // message run out.
    EXPECT_TRUE(posted.posted.empty());
    EXPECT_EQ(orders().coinBalanceCents(), 100000 - 19900);
    dismissHUD();
    ASSERT_EQ(posted.posted.size(), 1u);
    EXPECT_EQ(postedWhileShown, 1);
    EXPECT_EQ(navigation_->topViewController(), course);
}

TEST_F(PayPage, PaidWithoutACoursePageLeavesTheStack) {
    logIn();
    open(orderInfo(orderJson(true)), nullptr, QStringLiteral("1.00"));
    PostedNotifications posted(TLNotificationNames::kPaySucceedNotification);
    pay();
    dismissHUD();
    EXPECT_EQ(posted.posted.size(), 1u);
    // With no course page on the stack there is nowhere to return to: the screen stays, but the
    // notification is still posted once.
    EXPECT_EQ(navigation_->topViewController(), page_.data());
}

}  // namespace
