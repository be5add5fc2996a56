/*
 * Registers gallery entries that show order, coupon, plan and account pages filled with made-up
 * data. Each namespace-scope constant is initialised by a gallery::add call, so registration
 * happens during static initialisation and the lambda holds the building code. Controllers are
 * wrapped in a navigation controller, loaded with animations off, filled, and handed over through
 * gallery::ofController, while bare views go through gallery::of. The plan entry writes to the
 * shared TLConfig and the code page entry switches the os clock, so those two reach beyond their
 * own objects.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Common/TLCJoinView.h"
#include "Controllers/Common/TLCouponsView.h"
#include "Controllers/Login/TLEnterAccountController.h"
#include "Controllers/Login/TLPhonePasswordController.h"
#include "Controllers/Order/TLConfirmOrderViewController.h"
#include "Helpers/TLConfig.h"
#include "Models/TLVipLevelData.h"
#include "os/foundation/Clock.h"
#include "os/ui/Animation.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"

#include <QBuffer>
#include <QImage>

namespace order_gallery {

// The code is type and rate joined, so "minus" and "10" give "minus10". Two coupons with the same
// type and rate would share a code even if targetId differs, so keep the pairs distinct within a
// list.
std::shared_ptr<TLCouponsData> coupon(const QString& type, const QString& rate, const QString& targetId) {
    auto data = std::make_shared<TLCouponsData>();
    data->code = type + rate;
    data->type = type;
    data->rate = rate;
    data->targetId = targetId;
    data->deadline = QStringLiteral("2027-01-31T23:59:59+08:00");
    return data;
}

// Only title and price vary; callers overwrite other fields on the returned object. Each call
// allocates its own expiry object, so changing one plan's expiry leaves the others alone.
std::shared_ptr<TLCProjectData> plan(const QString& title, const QString& price) {
    auto project = std::make_shared<TLCProjectData>();
    project->courseId = QStringLiteral("1");
    project->title = title;
    project->price = price;
    project->originPrice = QStringLiteral("199.00");
    project->isFree = QStringLiteral("0");
    project->publishedTaskNum = QStringLiteral("24");
    project->vipLevelId = QStringLiteral("0");
    project->learningExpiryDate = std::make_shared<TLExpiryDateData>();
    // The mode and expiryDays belong together: a term of 365 days is expressed by both fields.
    project->learningExpiryDate->expiryMode = TLExpiryDateData::ExpiryModeDays;
    project->learningExpiryDate->expiryDays = QStringLiteral("365");
    return project;
}

std::shared_ptr<TLCourseInfoData> courseSet() {
    auto info = std::make_shared<TLCourseInfoData>();
    info->title = QString::fromUtf8("零基础学摄影");
    info->discount = QStringLiteral("8");
    return info;
}

gallery::Built confirmPage(bool withCoupon) {
    // Lives until the function returns, so it spans both the view load and the hand-over of the
    // order data.
    os::AnimationsEnabledScope animationsOff(false);
    auto* page = TLConfirmOrderViewController::initWithProjectData(
        plan(QString::fromUtf8("零基础学摄影 · 周末班"), QStringLiteral("99.9")), courseSet());
    auto* navigation = new os::NavigationController(page);
    navigation->navigationBar()->setTranslucent(false);
    page->loadViewIfNeeded();
    auto info = std::make_shared<TLOrderInfoData>();
    // Both variants pass an info object and take the same path; without coupons its list simply
    // stays as constructed.
    if (withCoupon)
        info->availableCoupons = {coupon(QStringLiteral("minus"), QStringLiteral("10"), QStringLiteral("0")),
                                  coupon(QStringLiteral("discount"), QStringLiteral("8.5"), QStringLiteral("1"))};
    page->setOrderInfoData(info);
    return gallery::ofController(navigation);
}

const bool orderConfirmRegistered = gallery::add(QStringLiteral("order/confirm-with-coupon"), [] { return confirmPage(true); });
const bool orderPlainRegistered = gallery::add(QStringLiteral("order/confirm-without-coupon"), [] { return confirmPage(false); });

const bool orderCouponsRegistered = gallery::add(QStringLiteral("order/coupon-chooser"), [] {
    auto* chooser = new TLCouponsView(os::Rect(0, 0, 375, 500));
    chooser->setCoupons({coupon(QStringLiteral("minus"), QStringLiteral("10"), QStringLiteral("0")),
                             coupon(QStringLiteral("discount"), QStringLiteral("8.5"), QStringLiteral("1")),
                             coupon(QStringLiteral("minus"), QStringLiteral("30"), QStringLiteral("1"))});
    chooser->setSelectedIndex(1);
    return gallery::of(chooser);
});

const bool orderJoinRegistered = gallery::add(QStringLiteral("order/plan-chooser"), [] {
    auto level = std::make_shared<TLVipLevelData>();
    level->vipLevelIdentifier = QStringLiteral("2");
    level->name = QString::fromUtf8("黄金");
    // The level's identifier "2" is the one plans[0] gets as vipLevelId below, so change the two
    // together. It is set before the view is made and filled.
    TLConfig::sharedConfig()->setVipLevels({level});
    QList<std::shared_ptr<TLCProjectData>> plans;
    const char* titles[] = {"周末精品班", "零基础入门体验班", "进阶提高班（含作业批改）", "VIP 一对一", "夜间班"};
    for (const char* title : titles)
        plans.append(plan(QString::fromUtf8(title), QStringLiteral("99.00")));
    // The changes to single plans come before displayProjects. Plan 0 gets the lock mode, a level
    // and a service, plan 2 is marked hot, and the other three keep the values from plan().
    plans[0]->learnMode = TLCProjectData::LearnModeLock;
    plans[0]->vipLevelId = QStringLiteral("2");
    auto service = std::make_shared<TLPServiceData>();
    service->fullName = QString::fromUtf8("24小时答疑");
    plans[0]->services = {service};
    plans[2]->isHot = true;
    auto* view = new TLCJoinView(os::Rect(0, 0, 375, 536));
    view->displayProjects(plans, courseSet());
    return gallery::of(view);
});

const bool orderEntryRegistered = gallery::add(QStringLiteral("order/entry-picture-check"), [] {
    os::AnimationsEnabledScope animationsOff(false);
    auto* entry = TLEnterAccountController::initWithType(TLEnterAccountController::PasswordRecovery);
    auto* navigation = new os::NavigationController(entry);
    navigation->navigationBar()->setTranslucent(false);
    entry->loadViewIfNeeded();
    entry->accountTextField()->setText(QStringLiteral("13900000009"));
    // A picture like the school's: grey bars on white, as Base64 PNG.
    QImage pixels(60, 24, QImage::Format_RGB32);
    pixels.fill(QColor(230, 230, 230));
    // Bars start at x = 0, 12, 24, 36 and 48 and are 6 pixels wide, so the last ends at 53 and
    // stays inside the 60 pixel width. They cover rows 7 to 17.
    for (int x = 0; x < 60; x += 12)
        for (int y = 7; y < 18; ++y)
            for (int dx = 0; dx < 6; ++dx)
                pixels.setPixelColor(x + dx, y, QColor(90, 90, 90));
    QByteArray png;
    // The buffer writes straight into png, which therefore has to outlive it, and it must be open
    // for writing before save() can use it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "PNG");
    entry->showVerificationViewWithImage(QString::fromLatin1(png.toBase64()));
    return gallery::ofController(navigation);
});

const bool orderCodeRegistered = gallery::add(QStringLiteral("order/code-page-counting"), [] {
    os::AnimationsEnabledScope animationsOff(false);
    // Remembered so that the system clock is put back only if this entry was the one to leave it.
    // If the clock was manual already, it stays manual, three seconds further on.
    const bool wasManual = os::clock::isManual();
    // Switched before the page is made and loaded, so that advance() can move time on by three
    // seconds at once instead of waiting for them.
    os::clock::useManualClock();
    auto* code = TLPhonePasswordController::initWithPhoneNumber(QStringLiteral("13812345678"), QString(), 0);
    auto* navigation = new os::NavigationController(code);
    navigation->navigationBar()->setTranslucent(false);
    code->loadViewIfNeeded();
    os::clock::advance(os::seconds(3));
    // The picture keeps the title; the count-down ends with the page.
    if (code->countdownTimer())
        code->countdownTimer()->cancel();
    // The timer is cancelled before the clock changes back; otherwise it could go on counting in
    // real time and alter the title before the page is drawn.
    if (!wasManual)
        os::clock::useSystemClock();
    return gallery::ofController(navigation);
});

}  // namespace order_gallery
