/*
 * Drives one payment from the choice of a way to the return to the course page. setWay works out
 * the price and the state of the buttons; confirmPayment then creates the order, and the orderId
 * from its reply goes into a second request that pays it. A "paid" status ends in paySuccess,
 * while an open cash payment shows the web payment page, whose addresses webViewShouldStartLoad
 * watches for the end. These steps share m_way and m_coinRealPay, so setWay(Coin) has to run
 * before a coin price is shown or sent.
 */
#include "Controllers/Pay/TLPayViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Common/TLPageRootView.h"
#include "Controllers/Common/UILabel+Extension.h"
#include "Helpers/TLConfig.h"
#include "os/foundation/Decimal.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UserDefaults.h"
#include "os/foundation/Xxtea.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/web/HtmlViewController.h"

namespace {

const QColor kPayAccent = os::rgb(255, 114, 0);
const QColor kPayGrey = os::rgb(246, 246, 246);
const QColor kPayText = os::rgb(43, 51, 59);
const QColor kPaySecondaryText = os::rgb(113, 119, 125);
const QColor kPaySeparator = os::rgb(216, 216, 216);

// Marks the errors made on this page, as opposed to those the requests hand over.
const QString kPayErrorDomain = QStringLiteral("TLPay");
// A cash payment left unpaid without the page to pay it on.
constexpr int kNoPaymentPageCode = -1;
const QString kNoPaymentPageMessage = QStringLiteral("未取得支付页面，请稍后重试");

// The built-in values of the coin way's pay password and key settings.
const QString kDefaultCoinPayPassword = QStringLiteral("583904");
const QString kDefaultCoinPayPasswordCipherKey = QStringLiteral("Tolvane");

// Sets only what both ways have in common. Border and background are left out because
// selectButtonStatusChange sets them on every setWay call.
os::Button* makeWayButton(os::View* parent, const os::Rect& frame, const QString& title) {
    auto* button = new os::Button(os::ButtonType::Custom, frame);
    button->setTitle(title);
    button->setTitleColor(kPayText);
    button->titleLabel()->setFont(os::systemFont(14));
    button->setCornerRadius(3);
    parent->addSubview(button);
    return button;
}

QString settingOr(const QString& key, const QString& builtIn) {
    // An empty stored text counts as not set, so the built-in value is used for it too.
    const QString value = os::UserDefaults::standard().string(key);
    return value.isEmpty() ? builtIn : value;
}

}  // namespace

TLPayViewController::TLPayViewController(std::shared_ptr<TLOrderInfoData> orderInfoData,
                                         std::shared_ptr<TLCouponsData> couponsData, const QString& realPay)
    : m_orderInfoData(std::move(orderInfoData)), m_couponData(std::move(couponsData)), m_realPay(realPay) {
    // A null order is replaced by an empty one, so the other methods can read m_orderInfoData
    // without a null check. The coupon may stay null and is checked where it is used.
    if (!m_orderInfoData)
        m_orderInfoData = std::make_shared<TLOrderInfoData>();
}

TLPayViewController* TLPayViewController::initWithOrderInfoData(std::shared_ptr<TLOrderInfoData> orderInfoData,
                                                                std::shared_ptr<TLCouponsData> couponsData,
                                                                const QString& realPay) {
    return new TLPayViewController(std::move(orderInfoData), std::move(couponsData), realPay);
}

QString TLPayViewController::encryptedPayPassword() {
    // Both settings are looked up on each call, so a changed one counts from the next payment on.
    return os::xxteaEncryptToBase64(settingOr(kCoinPayPasswordKey, kDefaultCoinPayPassword),
                                    settingOr(kCoinPayPasswordCipherKey, kDefaultCoinPayPasswordCipherKey));
}

// ---- Interface ---------------------------------------------------------------------

void TLPayViewController::loadView() {
    os::View* root = tl_page_root::loadRootView(this, kPayGrey);
    const double width = root->bounds().width();

    // The ways to pay, then the coin balance.
    os::View* wayView = tl_page_root::addWhiteBand(root, os::Rect(0, 10, width, 130));
    auto* wayTitle = UILabelExtension::addLabel(wayView, os::Rect(15, 10, width - 30, 20), 14, kPaySecondaryText);
    wayTitle->setText(QStringLiteral("支付方式"));
    m_aliPayButton = makeWayButton(wayView, os::Rect(15, 40, 120, 40), QStringLiteral("支付宝"));
    m_aliPayButton->addTarget([this](os::Control& sender) { selectAliPay(qobject_cast<os::Button*>(&sender)); },
                              os::ControlEventTouchUpInside);
    // Made without a title and hidden further down: configCoinView names and shows it, together
    // with the two balance labels, once the order turns out to be payable in coin.
    m_virtualButton = makeWayButton(wayView, os::Rect(150, 40, 120, 40), QString());
    m_virtualButton->addTarget([this](os::Control& sender) { selectVirtual(qobject_cast<os::Button*>(&sender)); },
                               os::ControlEventTouchUpInside);
    m_virtualButton->setHidden(true);
    m_coinTitleLabel = UILabelExtension::addLabel(wayView, os::Rect(15, 95, 120, 20), 14, kPayText);
    m_coinTitleLabel->setHidden(true);
    // The width keeps the 15 point margin on the right: 135 + (width - 150) = width - 15. The
    // price label in the bottom bar is worked out the same way.
    m_coinNum = UILabelExtension::addLabel(wayView, os::Rect(135, 95, width - 150, 20), 14, kPayAccent);
    m_coinNum->setHidden(true);

    // The price and the pay button at the bottom.
    os::View* bar = tl_page_root::addBottomBar(root, 100);
    auto* priceTitle = UILabelExtension::addLabel(bar, os::Rect(15, 0, 60, 44), 14, kPayText);
    priceTitle->setText(QStringLiteral("实付："));
    m_realPayLabel = UILabelExtension::addLabel(bar, os::Rect(75, 0, width - 90, 44), 17, kPayAccent);
    m_confirmButton = new os::Button(os::ButtonType::Custom, os::Rect(15, 48, width - 30, 44));
    m_confirmButton->titleLabel()->setFont(os::systemFont(16, os::FontWeight::Medium));
    m_confirmButton->setCornerRadius(4);
    m_confirmButton->addTarget([this](os::Control& sender) { confirmPayment(qobject_cast<os::Button*>(&sender)); },
                               os::ControlEventTouchUpInside);
    bar->addSubview(m_confirmButton);
}

void TLPayViewController::viewDidLoad() {
    setTitle(QStringLiteral("支付"));
    defaultPayment();
}

void TLPayViewController::defaultPayment() {
    // Coin is chosen whenever the order allows it, even if the balance is too low. The pay button
    // is then disabled with a hint, and the user can still switch to cash.
    if (m_orderInfoData->fullCoinPayable) {
        setWay(Coin);
        configCoinView();
    } else {
        setWay(Cash);
    }
}

void TLPayViewController::configCoinView() {
    // The labels and the coin button are made in loadView, so the view must be there before they
    // are touched.
    loadViewIfNeeded();
    m_coinTitleLabel->setHidden(false);
    m_coinNum->setHidden(false);
    m_virtualButton->setHidden(false);
    const auto& account = m_orderInfoData->account;
    // A missing account and a null amount both show as 0.00; an empty text that is not null is
    // shown as it is.
    m_coinNum->setText(account && !account->cash.isNull() ? account->cash : QStringLiteral("0.00"));
    m_coinTitleLabel->setText(QStringLiteral("%1余额:").arg(m_orderInfoData->coinName));
    m_virtualButton->setTitle(m_orderInfoData->coinName);
}

// ---- Ways ------------------------------------------------------------------------

void TLPayViewController::setWay(unsigned way) {
    // Must come before m_way is set. Loading the view can run viewDidLoad and with it
    // defaultPayment, which picks a way of its own and would overwrite the caller's choice.
    loadViewIfNeeded();
    m_way = way;
    if (way == Cash) {
        configPriceUseCoin(false);
        m_virtualButton->setSelected(false);
        m_aliPayButton->setSelected(true);
    } else if (way == Coin) {
        // A price of "19.90" at a rate of "10" gives 199, kept as the text "199.00". The label,
        // the balance check and the order all use this one text, so it has to be set before
        // configPriceUseCoin and updateConfirmButton run.
        const os::Decimal coins =
            os::Decimal::fromText(m_realPay) * os::Decimal::fromText(m_orderInfoData->cashRate);
        m_coinRealPay = coins.toFixed(2);
        configPriceUseCoin(true);
        m_aliPayButton->setSelected(false);
        m_virtualButton->setSelected(true);
    }
    // Also reached for an unknown way. Price and selection are then unchanged, and the two buttons
    // are just drawn again in their present state.
    updateConfirmButton();
    selectButtonStatusChange(m_aliPayButton, m_aliPayButton->selected());
    selectButtonStatusChange(m_virtualButton, m_virtualButton->selected());
}

// Compares decimals rather than texts, since as text "99.00" would rank above "100.00". A balance
// equal to the price is enough: 199.00 coins can be paid from 199.
bool TLPayViewController::coinIsEnough() const {
    const auto& account = m_orderInfoData->account;
    const os::Decimal balance = account ? os::Decimal::fromText(account->cash) : os::Decimal();
    return os::Decimal::fromText(m_coinRealPay) <= balance;
}

void TLPayViewController::updateConfirmButton() {
    // The way's state is applied first and the block last. confirmButtonStatusEnabled can enable
    // the button, so the other order would lift the block when the way is switched during a
    // payment. The block changes only the enabled flag; title and colour stay those of the way.
    if (m_way == Cash)
        confirmButtonStatusEnabled(true);
    else if (m_way == Coin)
        confirmButtonStatusEnabled(coinIsEnough());
    // A payment under way keeps the button blocked until both requests end.
    if (m_paying)
        m_confirmButton->setEnabled(false);
}

// The sender is not used here or in selectVirtual, so a call without one chooses the way just as a
// tap does.
void TLPayViewController::selectAliPay(os::Button*) { setWay(Cash); }

void TLPayViewController::selectVirtual(os::Button*) { setWay(Coin); }

void TLPayViewController::configPriceUseCoin(bool useCoin) {
    // Both values go into one arg call, which fills the places in a single pass, so a percent sign
    // in the coin's name is not taken for a place mark. The coin name follows the amount, while
    // cash has its sign in front and shows m_realPay exactly as it was passed in.
    if (useCoin)
        m_realPayLabel->setText(QStringLiteral("%1%2").arg(m_coinRealPay, m_orderInfoData->coinName));
    else
        m_realPayLabel->setText(QStringLiteral("¥%1").arg(m_realPay));
}

void TLPayViewController::confirmButtonStatusEnabled(bool enabled) {
    // The disabled text can speak of a low balance because cash always passes true: only
    // coinIsEnough leads here with false. Blocking during a payment does not go through this
    // method for that reason.
    m_confirmButton->setTitle(enabled ? QStringLiteral("去支付") : QStringLiteral("余额不足，请及时到设置中心充值"));
    m_confirmButton->setBackgroundColor(enabled ? kPayAccent : kPaySeparator);
    m_confirmButton->setTitleColor(os::white());
    m_confirmButton->setEnabled(enabled);
}

void TLPayViewController::selectButtonStatusChange(os::Button* button, bool selected) {
    // Each branch undoes what the other one set, because the same button goes back and forth
    // between the two looks.
    if (selected) {
        button->setBackgroundImage(os::Image::named(QStringLiteral("PaymentSelectIcon")));
        button->setBorderWidth(0);
    } else {
        button->setBackgroundImage(os::Image());
        button->setBorderWidth(1);
        button->setBorderColor(kPaySeparator);
    }
}

// ---- Paying ------------------------------------------------------------------------

void TLPayViewController::confirmPayment(os::Button*) {
    // The disabled button stops taps, but this method is public and can be called directly, so the
    // running payment is checked here as well.
    if (m_paying)
        return;
    QVariantMap params{
        {QStringLiteral("targetType"), m_orderInfoData->targetType},
        {QStringLiteral("targetId"), m_orderInfoData->targetId},
    };
    // Without a coupon the key is left out rather than sent empty.
    if (m_couponData)
        params.insert(QStringLiteral("couponCode"), m_couponData->code);
    if (m_way == Coin) {
        // Sends the text setWay(Coin) worked out, so the order carries the same amount as the
        // label.
        params.insert(QStringLiteral("coinPayAmount"), m_coinRealPay);
        params.insert(QStringLiteral("payPassword"), encryptedPayPassword());
    } else if (m_way != Cash) {
        // An unknown way ends before m_paying is set. Set earlier, it would stay true, since no
        // request would follow whose reply clears it.
        return;
    }
    // Set before the request goes out, so that a reply, however soon it comes, clears it
    // afterwards and not before.
    m_paying = true;
    updateConfirmButton();
    createdOrderWithParams(params);
}

void TLPayViewController::createdOrderWithParams(const QVariantMap& params) {
    // The reply can come after the page is gone. The QPointer is null by then, and the callback
    // returns without touching the page.
    QPointer<TLPayViewController> page(this);
    TLOrderData::requestCreatedOrder(
        params, TLConfig::sharedConfig()->userOrGuestToken(),
        [page](std::shared_ptr<TLOrderData> order, std::optional<os::Error> error) {
            if (!page)
                return;
            // A missing order counts as a failure even when no error came with it. A general error
            // takes its place, so that paymentEnded has something to show and the button is freed.
            if (!order) {
                page->paymentEnded(error ? error : os::Error(kPayErrorDomain, -1, {}));
                return;
            }
            // The orderId comes from the first reply, so the two requests can only run one after
            // the other. paymentEnded is not called on this path, which keeps the button blocked
            // until the second reply.
            page->payForOrderParams(QVariantMap{
                {QStringLiteral("orderId"), order->orderId},
                {QStringLiteral("targetType"), page->m_orderInfoData->targetType},
                {QStringLiteral("payment"), page->m_way == Coin ? QStringLiteral("coin") : QStringLiteral("alipay")},
            });
        });
}

void TLPayViewController::payForOrderParams(const QVariantMap& params) {
    QPointer<TLPayViewController> page(this);
    TLPaymentInfoData::requestPayForOder(
        params, TLConfig::sharedConfig()->userOrGuestToken(),
        [page](std::shared_ptr<TLPaymentInfoData> paymentInfo, std::optional<os::Error> error) {
            if (!page)
                return;
            if (!paymentInfo) {
                page->paymentEnded(error ? error : os::Error(kPayErrorDomain, -1, {}));
                return;
            }
            // Frees the button before the result is looked at, so the user can press it again
            // after leaving the payment page unpaid or when no page came.
            page->paymentEnded(std::nullopt);
            page->payFinishedWithPaymentInfoData(paymentInfo);
        });
}

void TLPayViewController::paymentEnded(const std::optional<os::Error>& error) {
    // Has to be cleared before updateConfirmButton, which would otherwise disable the button
    // again.
    m_paying = false;
    updateConfirmButton();
    if (error)
        TLHUDView::sharedInstance()->showError(*error);
}

void TLPayViewController::payFinishedWithPaymentInfoData(const std::shared_ptr<TLPaymentInfoData>& paymentInfo) {
    // Checked before the way, so a cash order that is already settled goes straight to success and
    // needs no payment page.
    if (paymentInfo->status == QLatin1String("paid")) {
        paySuccess();
        return;
    }
    if (m_way != Cash)
        return;  // coin not paid and no error: nothing to tell
    // A text of nothing but spaces or line breaks counts as no page, so the user gets a message
    // instead of a blank screen.
    if (paymentInfo->paymentHtml.trimmed().isEmpty()) {
        TLHUDView::sharedInstance()->showError(
            os::Error(kPayErrorDomain, kNoPaymentPageCode, {{QStringLiteral("message"), kNoPaymentPageMessage}}));
        return;
    }
    showPaymentPage(paymentInfo->paymentHtml);
}

void TLPayViewController::showPaymentPage(const QString& html) {
    if (!navigationController())
        return;
    auto* paymentPage = new os::web::HtmlViewController;
    paymentPage->setTitle(QStringLiteral("支付"));
    QPointer<TLPayViewController> page(this);
    // The hook only watches: it returns nothing to the web view. It is set before loadHTMLString
    // so that the first address is not missed.
    paymentPage->shouldStartLoad = [page](const QUrl& url, os::web::NavigationType type, bool isMainFrame) {
        if (page)
            page->webViewShouldStartLoad(url, type, isMainFrame);
    };
    paymentPage->loadHTMLString(html);
    // Held as a QPointer, so paymentPage() gives null once the page has been deleted.
    m_paymentPage = paymentPage;
    // The navigation bar stays, so its back button leaves the payment page.
    navigationController()->pushViewController(paymentPage, true);
}

void TLPayViewController::webViewShouldStartLoad(const QUrl& url, os::web::NavigationType, bool isMainFrame) {
    // Acted on once the web view has its answer: both ends close the page.
    QPointer<TLPayViewController> page(this);
    if (isMainFrame && url.scheme().compare(QLatin1String("objc"), Qt::CaseInsensitive) == 0 &&
        url.host().compare(QLatin1String("alipayCallback"), Qt::CaseInsensitive) == 0) {
        os::dispatchMain([page] {
            if (page)
                page->paySuccess();
        });
    }
    // This address only leads back to the pay screen; the success message and the notification
    // belong to the callback address above.
    if (url.toString().contains(QLatin1String("pay/center/success/show"))) {
        os::dispatchMain([page] {
            if (page)
                page->returnFromPaymentPage();
        });
    }
}

void TLPayViewController::returnFromPaymentPage() {
    os::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    navigation->setNavigationBarHidden(false, true);
    // Pops only when this page is in the stack with something above it. If it is already on top,
    // for instance after the user went back by hand, there is nothing to leave.
    if (navigation->viewControllers().contains(this) && navigation->topViewController() != this)
        navigation->popToViewController(this, true);
}

void TLPayViewController::paySuccess() {
    QPointer<TLPayViewController> page(this);
    TLHUDView::sharedInstance()->showText(QStringLiteral("购买成功"), [page] {
        // Posted before the page is checked, so listeners learn of the purchase even if the pay
        // screen is gone by now.
        os::NotificationCenter::defaultCenter().post(TLNotificationNames::kPaySucceedNotification);
        if (!page || !page->navigationController())
            return;
        os::NavigationController* navigation = page->navigationController();
        const QList<os::ViewController*> stack = navigation->viewControllers();
        // The stack runs from bottom to top, so the walk from its end finds the nearest course
        // page: with course A, course B and the pay screen on it, B is shown. Without a course
        // page nothing is popped and the pay screen stays.
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            // The course page belongs to another feature: known by its class name.
            if ((*it)->inherits("TLCourseViewController")) {
                navigation->popToViewController(*it, true);
                return;
            }
        }
    });
}
