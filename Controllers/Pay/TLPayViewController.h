#pragma once

#include "Controllers/Pay/TLPaymentInfoData.h"
#include "Models/TLCouponsData.h"
#include "Models/TLOrderData.h"
#include "Models/TLOrderInfoData.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/ViewController.h"
#include "os/web/HtmlViewController.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

// The pay screen, the last step of buying a course plan or a classroom:
// cash through the school's web payment page, or the school's coin when the
// order may be paid wholly in coin. Paying creates the order ("orders"),
// has the pay centre pay it ("pay_center") and, once paid, shows "购买成功",
// posts "PaySucceedNotification" and returns to the course page.
//
// Money is worked out in exact decimals. The pay button stays disabled
// while a payment's two requests run, so a double tap makes one order.
class TLPayViewController : public os::ViewController {
    Q_OBJECT
public:
    // User-defaults keys of the coin way's pay password and its cipher key
    // (the settings file may set them); never logged or shown.
    static inline const QString kCoinPayPasswordKey = QStringLiteral("coinPayPassword");
    static inline const QString kCoinPayPasswordCipherKey = QStringLiteral("coinPayPasswordKey");

    enum Way : unsigned { Cash = 0, Coin = 1 };

    static TLPayViewController* initWithOrderInfoData(std::shared_ptr<TLOrderInfoData> orderInfoData,
                                                      std::shared_ptr<TLCouponsData> couponsData,
                                                      const QString& realPay);

    const std::shared_ptr<TLOrderInfoData>& orderInfoData() const { return m_orderInfoData; }
    const std::shared_ptr<TLCouponsData>& couponsData() const { return m_couponData; }
    const QString& realPay() const { return m_realPay; }
    unsigned way() const { return m_way; }
    const QString& coinRealPay() const { return m_coinRealPay; }

    // Chooses the way to pay: 0 cash, 1 coin; any other value is only kept.
    void setWay(unsigned way);

    // The layout's actions.
    void selectAliPay(os::Button* sender = nullptr);
    void selectVirtual(os::Button* sender = nullptr);
    void confirmPayment(os::Button* sender = nullptr);

    // Told of every address the web payment page is about to open.
    void webViewShouldStartLoad(const QUrl& url, os::web::NavigationType type, bool isMainFrame);

    os::Button* aliPayButton() const { return m_aliPayButton; }
    os::Button* virtualButton() const { return m_virtualButton; }
    os::Label* realPayLabel() const { return m_realPayLabel; }
    os::Button* confirmButton() const { return m_confirmButton; }
    os::Label* coinTitleLabel() const { return m_coinTitleLabel; }
    os::Label* coinNum() const { return m_coinNum; }
    // The web payment page while it is shown.
    os::web::HtmlViewController* paymentPage() const { return m_paymentPage; }
    bool isPaying() const { return m_paying; }

    // The coin way's "payPassword" field: the pay password enciphered
    // (XXTEA, Base64) under its key, both from the settings.
    static QString encryptedPayPassword();

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    TLPayViewController(std::shared_ptr<TLOrderInfoData> orderInfoData, std::shared_ptr<TLCouponsData> couponsData,
                        const QString& realPay);

    void defaultPayment();
    void configCoinView();
    void configPriceUseCoin(bool useCoin);
    void confirmButtonStatusEnabled(bool enabled);
    void selectButtonStatusChange(os::Button* button, bool selected);
    // The pay button as the way allows, or blocked while paying.
    void updateConfirmButton();
    bool coinIsEnough() const;

    void createdOrderWithParams(const QVariantMap& params);
    void payForOrderParams(const QVariantMap& params);
    void payFinishedWithPaymentInfoData(const std::shared_ptr<TLPaymentInfoData>& paymentInfo);
    void showPaymentPage(const QString& html);
    void paymentEnded(const std::optional<os::Error>& error);
    void paySuccess();
    void returnFromPaymentPage();

    std::shared_ptr<TLOrderInfoData> m_orderInfoData;
    std::shared_ptr<TLCouponsData> m_couponData;
    QString m_realPay;
    unsigned m_way = Cash;
    QString m_coinRealPay;
    bool m_paying = false;

    QPointer<os::Button> m_aliPayButton;
    QPointer<os::Button> m_virtualButton;
    QPointer<os::Label> m_realPayLabel;
    QPointer<os::Button> m_confirmButton;
    QPointer<os::Label> m_coinTitleLabel;
    QPointer<os::Label> m_coinNum;
    QPointer<os::web::HtmlViewController> m_paymentPage;
};
