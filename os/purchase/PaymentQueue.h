#pragma once

#include "os/foundation/CurrentInstance.h"
#include "os/foundation/Error.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace os {

// Errors of payments and products requests.
inline const QString kPaymentErrorDomain = QStringLiteral("PaymentErrorDomain");
enum PaymentErrorCode {
    PaymentErrorUnknown = 0,             // the store failed or refused (its message in the user info)
    PaymentErrorClientInvalid = 1,
    PaymentErrorPaymentCancelled = 2,    // the user said no
    PaymentErrorPaymentInvalid = 3,
    PaymentErrorPaymentNotAllowed = 4,   // no store is set up
    PaymentErrorProductNotAvailable = 5,
};
// An error of kPaymentErrorDomain with `message` as its description.
Error paymentError(int code, const QString& message, QVariantMap userInfo = {});

// What the store sells.
struct Product {
    QString productIdentifier;
    QString localizedTitle;
    QString localizedDescription;
    QString price;         // decimal text as the store sends it ("6.00")
    QString currencyCode;  // "CNY"

    bool operator==(const Product&) const = default;
};

// What a products request answers: the products the store sells among those
// asked for, and the identifiers it does not sell.
struct ProductsResponse {
    QList<Product> products;
    QStringList invalidProductIdentifiers;
};

// A request to buy a product.
struct Payment {
    static Payment paymentWithProduct(const Product& product, int quantity = 1) { return {product, quantity}; }

    Product product;
    int quantity = 1;

    const QString& productIdentifier() const { return product.productIdentifier; }
};

// The numbers are the platform's: screens and stored records use them.
enum class PaymentTransactionState {
    Purchasing = 0,
    Purchased = 1,
    Failed = 2,
    Restored = 3,
    Deferred = 4,
};

// One payment's transaction as the queue reports it in an update.
struct PaymentTransaction {
    // The store's transaction id: set once purchased or restored, empty before
    // and after a failure.
    QString identifier;
    QString productIdentifier;
    int quantity = 1;
    PaymentTransactionState state = PaymentTransactionState::Purchasing;
    // Why it failed (failed transactions only).
    std::optional<Error> error;
    // When the store took the payment (purchased and restored transactions).
    QDateTime date;
    // The queue's own name for the payment: the same in every update of it and
    // after a restart; finishTransaction goes by it.
    QString paymentKey;

    // Purchased, failed and restored transactions stay in the queue until
    // finished.
    bool needsFinishing() const;
};

class PaymentQueue;

// Told every transaction update of a queue, on the main thread.
class PaymentTransactionObserver {
public:
    virtual ~PaymentTransactionObserver() = default;
    virtual void paymentQueueUpdatedTransactions(PaymentQueue* queue,
                                                 const QList<PaymentTransaction>& transactions) = 0;
};

// The payment queue: payments go in, transaction updates come out to the
// observers. A purchased, failed or restored transaction stays in the queue
// (kept in the private data root, so across restarts) until it is finished;
// every newly added observer is handed the unfinished ones.
//
// The process uses one queue (PaymentQueue::defaultQueue()): the local store
// (os/purchase/LocalStore.h) unless a test double stands in through
// PaymentQueueOverride (os/purchase/FakePaymentQueue.h).
//
// Updates reach the observers later from the main event loop, never inside
// the call that caused them: the observers added when the update happened,
// unless removed before then. An observer added after it gets the
// transactions still unfinished instead, so none is told of one twice.
// Observers are not owned: remove one before it goes away. Main thread only.
class PaymentQueue {
public:
    using ProductsCompletion =
        std::function<void(std::optional<ProductsResponse> response, std::optional<Error> error)>;

    // The queue in use (never null).
    static PaymentQueue& defaultQueue();
    // Replaces the queue process-wide (the caller keeps ownership); null goes
    // back to the local store.
    static void setDefaultQueue(PaymentQueue* queue);
    // Whether the default queue takes payments.
    static bool canMakePayments();

    // The unfinished transactions of the data root in use now are loaded.
    PaymentQueue();
    virtual ~PaymentQueue();
    PaymentQueue(const PaymentQueue&) = delete;
    PaymentQueue& operator=(const PaymentQueue&) = delete;

    virtual bool paymentsAllowed() const = 0;

    // Adding an observer twice adds it once.
    void addTransactionObserver(PaymentTransactionObserver* observer);
    void removeTransactionObserver(PaymentTransactionObserver* observer);
    QList<PaymentTransactionObserver*> transactionObservers() const { return m_observers; }

    // Starts a payment: its transaction goes through the store's states in
    // updates. A payment the queue cannot take fails (an update, not here).
    virtual void addPayment(const Payment& payment) = 0;
    // Takes a purchased, failed or restored transaction out of the queue for
    // good. False (and a warning) when the queue holds no such unfinished
    // transaction: one still being bought, or one finished before.
    virtual bool finishTransaction(const PaymentTransaction& transaction);
    // The unfinished transactions, oldest first.
    QList<PaymentTransaction> transactions() const { return m_unfinished; }

    // Asks the store which of the products it sells. `completion` runs once,
    // later, on the main thread, with a response or an error. Screens use
    // ProductsRequest (os/purchase/ProductsRequest.h).
    virtual void requestProducts(const QSet<QString>& productIdentifiers, ProductsCompletion completion) = 0;

protected:
    // Reports an update to every observer (later, on the main thread) and
    // keeps the transactions that need finishing (replacing earlier updates of
    // the same payment) in the data root.
    void updateTransactions(const QList<PaymentTransaction>& transactions);
    // A new payment key.
    static QString makePaymentKey();

private:
    void saveUnfinished();

    QList<PaymentTransactionObserver*> m_observers;
    QList<PaymentTransaction> m_unfinished;
    QString m_unfinishedFile;
    // Gone with the queue: deliveries still posted then do nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Puts a queue in place as the default for a scope (a test) and restores the
// previous one after.
using PaymentQueueOverride = ScopedCurrentInstance<PaymentQueue>;

// The app's receipt: the store's receipt text for this app's payments, as the
// store last sent it. A file in the private data root (0600), absent before
// the first payment.
QString appReceiptPath();
// The receipt file's bytes; nothing when there is no receipt yet.
std::optional<QByteArray> appReceipt();

}  // namespace os
