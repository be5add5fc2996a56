/*
 * Plays a store from scripts: products requests are answered from a preset response or error, and
 * each payment is walked through a list of states. Each state is passed to the base class's
 * updateTransactions(), the same path deliverUpdate() takes. Calls are recorded before they are
 * acted on, so a test can also see those that fail.
 */
#include "os/purchase/FakePaymentQueue.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"

#include <QDateTime>
#include <QFile>

namespace os {

FakePaymentQueue::FakePaymentQueue() = default;

// The response and the error replace each other, so the last one set decides the answer.
void FakePaymentQueue::setProductsResponse(const ProductsResponse& response) {
    m_response = response;
    m_productsError.reset();
}

void FakePaymentQueue::setProductsError(const Error& error) {
    m_productsError = error;
    m_response.reset();
}

void FakePaymentQueue::requestProducts(const QSet<QString>& productIdentifiers, ProductsCompletion completion) {
    m_productsRequests.append(productIdentifiers);
    std::optional<ProductsResponse> response = m_response;
    if (!response && !m_productsError) {
        response = ProductsResponse{};
        for (const QString& id : productIdentifiers)
            response->invalidProductIdentifiers.append(id);
        // A QSet has no fixed order; sorting makes the default answer repeatable.
        response->invalidProductIdentifiers.sort();
    }
    // The answer is fixed at the time of the request: the queued call holds copies, so later
    // setter calls do not change it, and it does not need the queue to be alive.
    std::optional<Error> error = m_productsError;
    dispatchMain([completion = std::move(completion), response, error] {
        if (!completion)
            return;
        if (error)
            completion(std::nullopt, error);
        else
            completion(response, std::nullopt);
    });
}

void FakePaymentQueue::addPayment(const Payment& payment) {
    m_payments.append(payment);
    PaymentScript script = m_defaultScript;
    if (!m_scripts.empty()) {
        script = m_scripts.front();
        m_scripts.pop_front();
    }
    // Counts payments with an identifier of their own too: if the first two are scripted, the
    // third still gets "1000000000000003".
    ++m_transactionCount;
    const QString identifier = script.transactionIdentifier.isEmpty()
                                   ? QStringLiteral("1%1").arg(m_transactionCount, 15, 10, QLatin1Char('0'))
                                   : script.transactionIdentifier;
    PaymentTransaction transaction;
    transaction.paymentKey = makePaymentKey();
    transaction.productIdentifier = payment.productIdentifier();
    transaction.quantity = payment.quantity;
    for (PaymentTransactionState state : script.states) {
        // Each state starts from the bare transaction, so an identifier or error does not carry
        // over into the next one. The shared payment key ties the updates together.
        PaymentTransaction update = transaction;
        update.state = state;
        if (state == PaymentTransactionState::Purchased || state == PaymentTransactionState::Restored) {
            update.identifier = identifier;
            update.date = QDateTime::currentDateTimeUtc();
            // Written before the update goes out, so an observer told of the purchase finds the
            // receipt in place.
            if (state == PaymentTransactionState::Purchased && script.receipt)
                setReceipt(*script.receipt);
        } else if (state == PaymentTransactionState::Failed) {
            update.error = script.error ? *script.error
                                        : paymentError(PaymentErrorUnknown, QStringLiteral("the payment failed"));
        }
        updateTransactions({update});
    }
}

bool FakePaymentQueue::finishTransaction(const PaymentTransaction& transaction) {
    m_finishCalls.append(transaction);
    return PaymentQueue::finishTransaction(transaction);
}

// For empty bytes, a file that does not exist counts as success.
bool FakePaymentQueue::setReceipt(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return !QFile::exists(appReceiptPath()) || QFile::remove(appReceiptPath());
    return paths::writePrivateFile(appReceiptPath(), bytes);
}

}  // namespace os
