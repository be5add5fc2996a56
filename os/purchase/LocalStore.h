#pragma once

#include "os/purchase/PaymentQueue.h"

#include <QPointer>
#include <QUrl>

#include <deque>
#include <memory>

namespace os {

class AlertController;
class Window;
namespace net {
class HttpClient;
}

// The payment queue of this desktop: a store service reached over HTTP at
// the user-defaults setting "storeBaseURLString" (unset or empty: payments
// are not allowed).
//
// - Products: GET <base>products?ids=<id>,<id>.
// - Each payment is confirmed by the user in an alert ("确认购买", the
//   product's title and price, "取消" and "购买"), one payment at a time: its
//   transaction is purchasing meanwhile. "取消" fails it (code
//   PaymentErrorPaymentCancelled); "购买" sends POST <base>payments. The
//   store's answer makes it purchased (its transaction id and date, and the
//   receipt it sends written to appReceiptPath()) or failed (the store's
//   message).
// - Every request names this app's install with the header "X-Store-Client":
//   a random id made once and kept in the private data root.
//
// The store's receipt and transaction ids stay in the private data root and
// never reach a log line.
class LocalPaymentQueue : public PaymentQueue {
public:
    static inline const QString kStoreBaseURLKey = QStringLiteral("storeBaseURLString");

    LocalPaymentQueue();
    ~LocalPaymentQueue() override;

    // The store service's address from the setting; empty when unset or not
    // an http(s) address.
    static QUrl storeBaseURL();

    bool paymentsAllowed() const override;
    void addPayment(const Payment& payment) override;
    void requestProducts(const QSet<QString>& productIdentifiers, ProductsCompletion completion) override;

    // The confirmation alert showing now; null when none is. Tests tap its
    // buttons (0 "取消", 1 "购买").
    AlertController* confirmationAlert() const;
    // Payments waiting for their confirmation, the one shown included.
    int pendingConfirmations() const { return int(m_waiting.size()); }

private:
    struct Waiting {
        Payment payment;
        PaymentTransaction transaction;
    };
    void confirmNext();
    void confirmed(bool buy);
    void sendPayment(const Waiting& waiting);
    void fail(PaymentTransaction transaction, const Error& error);
    net::HttpClient& client(const QUrl& base);
    QString clientId();

    std::deque<Waiting> m_waiting;
    QPointer<Window> m_alertWindow;
    QPointer<AlertController> m_alert;
    QPointer<Window> m_previousKeyWindow;
    std::unique_ptr<net::HttpClient> m_client;
    QString m_clientId;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace os
