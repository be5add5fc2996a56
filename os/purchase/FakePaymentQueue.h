#pragma once

#include "os/purchase/PaymentQueue.h"

#include <QByteArray>
#include <QList>

#include <deque>
#include <optional>

namespace os {

// Test double of the payment queue, scripted by the test. Install it with
// PaymentQueueOverride. Like the local store it keeps unfinished
// transactions in the data root, so a second FakePaymentQueue on the same
// root hands them to its observers (a restart).
//
// - Products requests answer (later, on the main thread) with the response
//   set, or with the error set; by default a response listing every asked-for
//   identifier as invalid.
// - Each payment takes the next script queued (else the default script): its
//   transaction goes through the script's states, one update each, with the
//   script's transaction id when purchased or restored and its error when
//   failed. A purchased state writes the script's receipt bytes, when set, to
//   appReceiptPath().
// - The added payments, the products requests and the finish calls are
//   recorded.
class FakePaymentQueue : public PaymentQueue {
public:
    struct PaymentScript {
        QList<PaymentTransactionState> states{PaymentTransactionState::Purchasing,
                                              PaymentTransactionState::Purchased};
        // Empty: "1000000000000001", "…2", ... in the order of payments.
        QString transactionIdentifier;
        // Of a failed state; default: code PaymentErrorUnknown.
        std::optional<Error> error;
        std::optional<QByteArray> receipt;
    };

    FakePaymentQueue();

    void setPaymentsAllowed(bool allowed) { m_allowed = allowed; }
    bool paymentsAllowed() const override { return m_allowed; }

    void setProductsResponse(const ProductsResponse& response);
    void setProductsError(const Error& error);
    void requestProducts(const QSet<QString>& productIdentifiers, ProductsCompletion completion) override;
    // The identifier sets of the products requests, in order.
    const QList<QSet<QString>>& productsRequests() const { return m_productsRequests; }

    // The script of the next payment without one of its own.
    void queuePaymentScript(const PaymentScript& script) { m_scripts.push_back(script); }
    void setDefaultPaymentScript(const PaymentScript& script) { m_defaultScript = script; }
    void addPayment(const Payment& payment) override;
    const QList<Payment>& addedPayments() const { return m_payments; }

    bool finishTransaction(const PaymentTransaction& transaction) override;
    // Every finish call, also those refused.
    const QList<PaymentTransaction>& finishCalls() const { return m_finishCalls; }

    // Writes the receipt file (empty bytes: removes it).
    static bool setReceipt(const QByteArray& bytes);

    // Reports an update of the test's own making (several transactions in one
    // update, a transaction left over from an earlier run).
    void deliverUpdate(const QList<PaymentTransaction>& transactions) { updateTransactions(transactions); }

private:
    bool m_allowed = true;
    std::optional<ProductsResponse> m_response;
    std::optional<Error> m_productsError;
    QList<QSet<QString>> m_productsRequests;
    std::deque<PaymentScript> m_scripts;
    PaymentScript m_defaultScript;
    QList<Payment> m_payments;
    QList<PaymentTransaction> m_finishCalls;
    int m_transactionCount = 0;
};

}  // namespace os
