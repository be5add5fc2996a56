/*
 * Registers entries for the pay page, a coupon list, the pay password panel and the discount
 * banner. The pay pages come from one builder that varies the coin flag and the account balance,
 * so they differ in nothing else. The banner entries likewise share a builder that takes the end
 * time as an offset from now. Controllers are loaded inside a navigation controller with
 * animations off.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Common/TLCouponsView.h"
#include "Controllers/Common/TLDiscountView.h"
#include "Controllers/Common/TLPayPasswordView.h"
#include "Controllers/Pay/TLPayViewController.h"
#include "os/foundation/Locale.h"
#include "os/ui/Animation.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"

#include <QDateTime>

namespace pay_gallery {

std::shared_ptr<TLOrderInfoData> orderInfo(bool coin, const QString& cash) {
    auto info = std::make_shared<TLOrderInfoData>();
    info->targetType = QStringLiteral("course");
    info->targetId = QStringLiteral("2");
    info->title = QString::fromUtf8("摄影构图精讲");
    info->cashRate = QStringLiteral("10");
    info->coinName = QString::fromUtf8("金币");
    // The flag is the one field that tells coin from cash here; the coin name, rate and account
    // are filled in either way.
    info->fullCoinPayable = coin;
    info->account = std::make_shared<TLCashData>();
    info->account->cash = cash;
    return info;
}

gallery::Built payPage(bool coin, const QString& cash) {
    os::AnimationsEnabledScope animationsOff(false);
    auto* page = TLPayViewController::initWithOrderInfoData(orderInfo(coin, cash), nullptr, QStringLiteral("19.90"));
    auto* navigation = new os::NavigationController(page);
    navigation->navigationBar()->setTranslucent(false);
    page->loadViewIfNeeded();
    return gallery::ofController(navigation);
}

const bool payCashRegistered = gallery::add(QStringLiteral("pay/pay-page-cash"), [] {
    return payPage(false, QStringLiteral("1000.00"));
});
const bool payCoinRegistered = gallery::add(QStringLiteral("pay/pay-page-coin"), [] {
    return payPage(true, QStringLiteral("1000.00"));
});
// The price of 19.90 times the rate of 10 is 199, which lies above this balance of 99.99 and below
// the 1000.00 of the entry before. Keep that order if the price, rate or balances change.
const bool payCoinShortRegistered = gallery::add(QStringLiteral("pay/pay-page-coin-short"), [] {
    return payPage(true, QStringLiteral("99.99"));
});

const bool payCouponsRegistered = gallery::add(QStringLiteral("pay/coupon-chooser-none-chosen"), [] {
    QList<std::shared_ptr<TLCouponsData>> coupons;
    for (const char* rate : {"10", "20"}) {
        auto coupon = std::make_shared<TLCouponsData>();
        coupon->code = QStringLiteral("MINUS") + QString::fromLatin1(rate);
        coupon->type = QStringLiteral("minus");
        coupon->rate = QString::fromLatin1(rate);
        coupon->targetId = QStringLiteral("0");
        coupon->deadline = QStringLiteral("2027-01-31T23:59:59+08:00");
        coupons.append(coupon);
    }
    auto* chooser = new TLCouponsView(os::Rect(0, 0, 375, 500));
    chooser->setCoupons(coupons);
    // No coupon has index -1, so the list is shown with none chosen.
    chooser->setSelectedIndex(-1);
    return gallery::of(chooser);
});

const bool payPasswordRegistered = gallery::add(QStringLiteral("pay/pay-password-panel"), [] {
    auto* panel = new TLPayPasswordView(os::Rect(0, 0, 375, 386));
    panel->passwordTF()->insertText(QStringLiteral("5839"));
    return gallery::of(panel);
});

// Seconds count from now, and a negative value puts the end in the past. The status says "running"
// in both cases, so the end time is all that separates an ended discount from a live one.
gallery::Built discountBanner(qint64 seconds) {
    auto discount = std::make_shared<TLDiscountInfoData>();
    discount->name = QString::fromUtf8("新年特惠");
    discount->status = QStringLiteral("running");
    // The conversion keeps the moment and changes only how it is written: 04:00 UTC becomes 12:00
    // with +08:00 behind it. The ISO form drops fractions of a second.
    discount->endTime = os::locale::wallDateTime().addSecs(seconds).toOffsetFromUtc(8 * 3600).toString(Qt::ISODate);
    auto* banner = new TLDiscountView(os::Rect(0, 0, 375, 40));
    banner->setDiscountData(discount);
    // Paused once the data is in, so that the figures do not run on before the banner is drawn.
    banner->pauseTimer();
    return gallery::of(banner);
}

const bool payDiscountRegistered = gallery::add(QStringLiteral("pay/discount-banner"), [] {
    // Three days, 4 hours, 5 minutes and 6 seconds, 273906 in all. The four figures differ, so a
    // mix-up of units would show.
    return discountBanner(3 * 86400 + 4 * 3600 + 5 * 60 + 6);
});
const bool payDiscountEndedRegistered = gallery::add(QStringLiteral("pay/discount-banner-ended"), [] {
    return discountBanner(-60);
});

}  // namespace pay_gallery
