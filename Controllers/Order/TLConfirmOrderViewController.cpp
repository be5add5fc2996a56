/*
 * Builds the page in code, then lets each change run down one chain of setters: the order
 * information yields the coupons, the coupons a selected index, the index a coupon, and the coupon
 * a price. The chain ends in configOrderOriginaPrice, which writes the total label and m_realPay
 * together, so the amount handed to the pay screen is the one displayed. The coupon chooser enters
 * the same chain at the index. The submit button stays disabled from the request until its reply
 * has passed through the chain.
 */
#include "Controllers/Order/TLConfirmOrderViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLModelPresentViewManager.h"
#include "Controllers/Common/TLPageRootView.h"
#include "Controllers/Common/UILabel+Extension.h"
#include "Controllers/Common/routes/PayRoutes.h"
#include "Controllers/Order/TLOrderMoney.h"
#include "Helpers/NSString+Extensions.h"
#include "Helpers/TLConfig.h"
#include "Models/TLUserData.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"

#include <QUrl>

namespace {

const QColor kOrderAccent = os::rgb(255, 114, 0);
const QColor kOrderText = os::rgb(43, 51, 59);
const QColor kOrderSecondaryText = os::rgb(113, 119, 125);
const QColor kOrderSeparator = os::rgb(216, 216, 216);
const QColor kOrderPageBackground = os::rgb(246, 246, 246);

// Takes the view off the screen at once but deletes it only when control is back in the event
// loop; the QPointer outlets turn null at that later moment, not on return.
void removeOutlet(os::View* view) {
    if (!view)
        return;
    view->removeFromSuperview();
    view->deleteLater();
}

}  // namespace

TLConfirmOrderViewController::TLConfirmOrderViewController(std::shared_ptr<TLCProjectData> projectData,
                                                           std::shared_ptr<TLCourseInfoData> courseInfoData,
                                                           std::shared_ptr<TLClassroomData> classroomData)
    : m_projectData(std::move(projectData)), m_courseInfoData(std::move(courseInfoData)),
      m_classroomData(std::move(classroomData)) {}

// Leaves the classroom null. The item getters and requestOrderInfo treat a non-null plan as the
// sign of a plan order, so the two factories must never set both.
TLConfirmOrderViewController* TLConfirmOrderViewController::initWithProjectData(
    std::shared_ptr<TLCProjectData> projectData, std::shared_ptr<TLCourseInfoData> courseInfoData) {
    return new TLConfirmOrderViewController(std::move(projectData), std::move(courseInfoData), nullptr);
}

TLConfirmOrderViewController* TLConfirmOrderViewController::initWithClassroomData(
    std::shared_ptr<TLClassroomData> classroomData) {
    return new TLConfirmOrderViewController(nullptr, nullptr, std::move(classroomData));
}

// ---- Interface ---------------------------------------------------------------------

void TLConfirmOrderViewController::loadView() {
    os::View* root = tl_page_root::loadRootView(this, kOrderPageBackground);
    const double width = root->bounds().width();

    // The item: picture, title and price, then the course set it comes from.
    os::View* itemView = tl_page_root::addWhiteBand(root, os::Rect(0, 10, width, 146));
    // The left column ends at 135 and the texts start at 145. Their width of width - 160 leaves a
    // right margin of 15: on a page 375 wide they span 145 to 360.
    m_orderImage = new os::ImageView(os::Rect(15, 15, 120, 68));
    m_orderImage->setContentMode(os::ContentMode::ScaleAspectFill);
    m_orderImage->setMasksToBounds(true);
    itemView->addSubview(m_orderImage);
    m_orderNmae = UILabelExtension::addLabel(itemView, os::Rect(145, 15, width - 160, 40), 15, kOrderText);
    m_orderNmae->setNumberOfLines(2);
    m_orderPrice = UILabelExtension::addLabel(itemView, os::Rect(145, 61, width - 160, 22), 15, kOrderAccent);
    m_fromLine = new os::View(os::Rect(15, 98, width - 30, 0.5));
    m_fromLine->setBackgroundColor(kOrderSeparator);
    itemView->addSubview(m_fromLine);
    m_fromTitle = UILabelExtension::addLabel(itemView, os::Rect(15, 108, 70, 28), 14, kOrderSecondaryText);
    m_fromTitle->setText(QStringLiteral("来自课程"));
    m_coureseName = UILabelExtension::addLabel(itemView, os::Rect(85, 108, width - 100, 28), 14, kOrderText);
    m_coureseName->setTextAlignment(os::TextAlignment::Right);

    // The coupon row, shown once coupons are offered.
    m_couponView = new os::View(os::Rect(0, 166, width, 48));
    // The item band ends at 156 (10 + 146), so starting at 166 keeps the same gap of 10 as above
    // the item.
    m_couponView->setBackgroundColor(os::white());
    m_couponView->setHidden(true);
    root->addSubview(m_couponView);
    auto* couponTitle = UILabelExtension::addLabel(m_couponView, os::Rect(15, 0, 80, 48), 14, kOrderText);
    couponTitle->setText(QStringLiteral("优惠券"));
    m_coupons = new os::Button(os::ButtonType::Custom, os::Rect(95, 0, width - 110, 48));
    m_coupons->setContentHorizontalAlignment(os::ContentHorizontalAlignment::Right);
    m_coupons->setTitleColor(kOrderAccent);
    m_coupons->titleLabel()->setFont(os::systemFont(14));
    m_coupons->addTarget([this](os::Control& sender) { selectCoupons(qobject_cast<os::Button*>(&sender)); },
                         os::ControlEventTouchUpInside);
    m_couponView->addSubview(m_coupons);

    // The bottom bar: struck list price, total and submit.
    os::View* bar = tl_page_root::addBottomBar(root, 50);
    m_originalPrice = UILabelExtension::addLabel(bar, os::Rect(15, 0, 80, 50), 12, os::rgb(189, 194, 198));
    // Ends 10 before the submit button: at width 375 it runs from 95 to 255, and the button starts
    // at 265.
    m_currentPrice = UILabelExtension::addLabel(bar, os::Rect(95, 0, width - 215, 50), 15, kOrderText);
    m_currentPrice->setTextAlignment(os::TextAlignment::Right);
    m_submitButton = new os::Button(os::ButtonType::Custom, os::Rect(width - 110, 0, 110, 50));
    m_submitButton->setTitle(QStringLiteral("提交订单"));
    m_submitButton->setTitleColor(os::white());
    m_submitButton->titleLabel()->setFont(os::systemFont(16, os::FontWeight::Medium));
    m_submitButton->setBackgroundColor(kOrderAccent);
    m_submitButton->addTarget([this](os::Control& sender) { submitOrder(qobject_cast<os::Button*>(&sender)); },
                              os::ControlEventTouchUpInside);
    bar->addSubview(m_submitButton);
}

void TLConfirmOrderViewController::viewDidLoad() {
    setTitle(QStringLiteral("确认订单"));
    // Runs before the classroom branch because it writes m_coureseName without a null check, and
    // that outlet becomes null once its label is deleted.
    congfigView();
    // Shows the plain price as the total until the reply arrives; the null first argument hides
    // the struck price.
    configOrderOriginaPrice(QString(), itemPrice());
    // A classroom comes from no course set.
    if (m_classroomData) {
        removeOutlet(m_fromLine);
        removeOutlet(m_fromTitle);
        removeOutlet(m_coureseName);
    }
    requestOrderInfo();
}

void TLConfirmOrderViewController::congfigView() {
    m_orderPrice->setText(QStringLiteral("¥%1").arg(itemPrice()));
    m_orderNmae->setText(itemTitle());
    m_coureseName->setText(m_courseInfoData ? m_courseInfoData->title : QString());
    m_orderImage->setImageWithURL(QUrl(itemPicture()), os::Image::named(QStringLiteral("placeholder")));
}

// The plan wins over the classroom. With neither, the result is a null string, which
// configOrderOriginaPrice takes as "no struck price" when it is passed as the original.
QString TLConfirmOrderViewController::itemPrice() const {
    if (m_projectData)
        return m_projectData->price;
    return m_classroomData ? m_classroomData->price : QString();
}

QString TLConfirmOrderViewController::itemTitle() const {
    if (m_projectData)
        return m_projectData->title;
    return m_classroomData ? m_classroomData->title : QString();
}

// A plan order takes its picture from the course set, not from the plan. A missing or empty cover
// falls through to the classroom's, and without one the result is a null string.
QString TLConfirmOrderViewController::itemPicture() const {
    if (m_courseInfoData && !m_courseInfoData->coverLarge.isEmpty())
        return m_courseInfoData->coverLarge;
    return m_classroomData ? m_classroomData->coverLarge : QString();
}

// ---- Order information ---------------------------------------------------------

void TLConfirmOrderViewController::requestOrderInfo() {
    // Only a successful reply enables the button again; after a failure it stays disabled while
    // the message shows.
    m_submitButton->setEnabled(false);
    QString targetId;
    if (m_projectData)
        targetId = m_projectData->courseId;
    if (targetId.isNull() && m_classroomData)
        targetId = m_classroomData->classroomIdentifier;
    // The type follows the same m_projectData test as the id above, so a plan order sends "course"
    // with the plan's courseId, and a classroom order sends "classroom" with the classroom's
    // identifier.
    const QVariantMap params{
        {QStringLiteral("targetType"), m_projectData ? QStringLiteral("course") : QStringLiteral("classroom")},
        {QStringLiteral("targetId"), targetId},
    };
    // The reply can outlive the page, so the callbacks hold a guarded pointer and test it instead
    // of capturing this.
    QPointer<TLConfirmOrderViewController> page(this);
    TLOrderInfoData::requestOrderInfoParams(
        params, TLConfig::sharedConfig()->userOrGuestToken(), [page](std::shared_ptr<TLOrderInfoData> orderInfo, std::optional<os::Error> error) {
            if (!page)
                return;
            if (!orderInfo) {
                // Without the order information there is nothing to pay: the
                // page leaves once the message has gone.
                const os::Error shown = error ? *error : os::Error(QStringLiteral("TLConfirmOrder"), -1, {});
                // A reply may bring neither a record nor an error; the generic error with code -1
                // then gives the message something to show.
                TLHUDView::sharedInstance()->showError(shown, [page] {
                    // Tested again because the page can be closed or destroyed while the message
                    // is still up.
                    if (page && page->navigationController())
                        page->navigationController()->popViewControllerAnimated(true);
                });
                return;
            }
            // Storing comes before enabling, so a tap cannot submit without the order information
            // or with a total that misses the first coupon.
            page->setOrderInfoData(std::move(orderInfo));
            page->m_submitButton->setEnabled(true);
        });
}

// ---- Coupons -----------------------------------------------------------------------

void TLConfirmOrderViewController::setOrderInfoData(std::shared_ptr<TLOrderInfoData> orderInfoData) {
    m_orderInfoData = std::move(orderInfoData);
    setCouponsData(m_orderInfoData ? m_orderInfoData->availableCoupons : QList<std::shared_ptr<TLCouponsData>>());
}

void TLConfirmOrderViewController::setCouponsData(QList<std::shared_ptr<TLCouponsData>> couponsData) {
    m_couponsData = std::move(couponsData);
    // An order that accepts no coupons stops here: the row stays hidden and the plain price from
    // viewDidLoad stands.
    if (m_couponsData.isEmpty())
        return;
    setSelectedCouponNum(0);
    loadViewIfNeeded();
    m_couponView->setHidden(false);
}

void TLConfirmOrderViewController::setSelectedCouponNum(int selectedCouponNum) {
    m_selectedCouponNum = selectedCouponNum;
    // QList::value gives a null coupon for an index past the end instead of failing. With two
    // coupons, 1 picks the second, while -1 and 5 both end as no coupon.
    setCoupon(selectedCouponNum < 0 ? nullptr : m_couponsData.value(selectedCouponNum));
}

void TLConfirmOrderViewController::setCoupon(std::shared_ptr<TLCouponsData> coupon) {
    m_coupon = std::move(coupon);
    // Loading must come first: m_coupons is null before it, and viewDidLoad writes the plain
    // price, which has to happen before the coupon's price is set.
    loadViewIfNeeded();
    const QString price = itemPrice();
    const QString type = m_coupon ? m_coupon->type : QString();
    if (type == QLatin1String("minus")) {
        // Price "99.9" with rate "10" gives 8990 cents: the row reads 减10, the struck price ¥99.9
        // and the total 89.90.
        m_coupons->setTitle(QStringLiteral("减%1").arg(m_coupon->rate));
        configOrderOriginaPrice(price, TLOrderMoney::centsText(TLOrderMoney::minusCents(price, m_coupon->rate)));
    } else if (type == QLatin1String("discount")) {
        // The rate is in tenths of the price: "50" at "8" gives 4000 cents, so the row reads 8.00折
        // and the total 40.00.
        m_coupons->setTitle(QStringLiteral("%1折").arg(TLOrderMoney::twoDecimals(m_coupon->rate)));
        configOrderOriginaPrice(price, TLOrderMoney::centsText(TLOrderMoney::discountCents(price, m_coupon->rate)));
    } else {
        // No coupon, or one of a kind this page cannot price: the plain
        // price (the pay screen still gets the coupon; the school prices it).
        m_coupons->setTitle(QString());
        configOrderOriginaPrice(QString(), price);
    }
}

void TLConfirmOrderViewController::configOrderOriginaPrice(const QString& originalPrice, const QString& currenPrice) {
    loadViewIfNeeded();
    // Tests for null, not for empty: an empty but non-null text would still show the label with a
    // bare ¥.
    if (originalPrice.isNull()) {
        m_originalPrice->setHidden(true);
    } else {
        m_originalPrice->setHidden(false);
        m_originalPrice->setAttributedText(
            NSStringExtensions::underlineTextColor(QStringLiteral("¥%1").arg(originalPrice), os::rgb(189, 194, 198)));
    }
    m_currentPrice->setText(QStringLiteral("合计：%1元").arg(currenPrice));
    // Keeps the bare number, without the label's prefix and unit, because this text goes to the
    // pay screen.
    m_realPay = currenPrice;
}

void TLConfirmOrderViewController::selectCoupons(os::Button*) {
    QPointer<TLConfirmOrderViewController> page(this);
    // The current index goes in so the chooser knows the present choice. Of the reply only the
    // index is used; setSelectedCouponNum looks the coupon up again, which keeps index and coupon
    // in step.
    TLModelPresentViewManager::modelPresentCoupons(m_couponsData, m_selectedCouponNum,
                                                   [page](std::shared_ptr<TLCouponsData>, int index) {
                                                       if (page)
                                                           page->setSelectedCouponNum(index);
                                                   });
}

void TLConfirmOrderViewController::submitOrder(os::Button*) {
    // The pay screen belongs to another feature: its routes make it.
    PayRoutes::pushPayPage(navigationController(), m_orderInfoData, m_coupon, m_realPay);
}
