// The settings page's coin purchase: the store's product and payment, then
// the school's validation of the receipt, which credits the coins.
#include "Controllers/Me/TLMSettingsViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/AlertController.h"

#include <QSet>

namespace {

const QString kValidationPath = QStringLiteral("Order/validateIAPReceipt");

// The transactions whose validation is on its way, for all settings pages:
// the tab and a pushed page both observe the queue and are told of the same
// transactions.
QSet<QString>& validationsUnderWay() {
    static QSet<QString> underWay;
    return underWay;
}

// Prefers the transaction's identifier and falls back to the payment key, so that a transaction
// without an identifier can still be tracked. With an empty identifier and the payment key "p1"
// the result is "p1".
QString transactionKey(const os::PaymentTransaction& transaction) {
    return transaction.identifier.isEmpty() ? transaction.paymentKey : transaction.identifier;
}

// Asks the queue what it holds at this moment instead of relying on the list handed to the
// observer, which may be stale by then. Transactions are matched by payment key, not by
// identifier.
bool holdsUnfinished(const os::PaymentQueue& queue, const os::PaymentTransaction& transaction) {
    for (const os::PaymentTransaction& held : queue.transactions()) {
        if (held.paymentKey == transaction.paymentKey)
            return true;
    }
    return false;
}

// What a failed validation says: the school's message, else the transport's.
QString failureText(const std::optional<os::Error>& error) {
    // Without an error the school did reply, but with something other than true. The text tells
    // the user that the purchase will be submitted again when the settings are next opened.
    if (!error)
        return QStringLiteral("网校未确认本次充值，将在下次打开设置时重新提交");
    const QVariant message = error->userInfo().value(QStringLiteral("message"));
    return message.isValid() && !message.isNull() ? message.toString() : error->localizedDescription();
}

}  // namespace

// The set holds the keys made by transactionKey, so a transaction tracked under its payment key is
// found by that key.
bool TLMSettingsViewController::isValidating(const QString& transactionIdentifier) {
    return validationsUnderWay().contains(transactionIdentifier);
}

void TLMSettingsViewController::startObservingPayments() {
    // A repeated call changes nothing, so the page is registered once and one removal undoes it.
    if (m_observedQueue)
        return;
    m_observedQueue = &os::PaymentQueue::defaultQueue();
    m_observedQueue->addTransactionObserver(this);
}

// Run by the destructor, since the queue was given a plain pointer to this page. If the view was
// never loaded there is no queue to leave, and calling it twice is harmless.
void TLMSettingsViewController::stopObservingPayments() {
    if (m_observedQueue)
        m_observedQueue->removeTransactionObserver(this);
    m_observedQueue = nullptr;
}

void TLMSettingsViewController::buy() {
    if (!os::PaymentQueue::canMakePayments()) {
        auto* alert = new os::AlertController(QStringLiteral("提示"), QStringLiteral("您的手机没有打开程序内付费购买"),
                                              os::AlertController::Style::Alert);
        alert->addAction({QStringLiteral("关闭"), os::AlertAction::Style::Default, {}});
        presentViewController(alert, true);
        return;
    }
    // The indicator stays up across several callbacks. It comes down when the product request
    // fails, when the product is absent from the response, or when the queue reports a
    // transaction.
    TLHUDView::showNativeLoading(view());
    RequestProductData();
}

void TLMSettingsViewController::RequestProductData() {
    // An earlier request still pending is cancelled, so that it does not lead to a second payment.
    // The member is a QPointer and reads null once a finished request has been deleted.
    if (m_productsRequest)
        m_productsRequest->cancel();
    m_productsRequest = new os::ProductsRequest({kCoinProductIdentifier}, this);
    m_productsRequest->setDelegate(this);
    m_productsRequest->start();
}

void TLMSettingsViewController::productsRequestDidReceiveResponse(os::ProductsRequest*,
                                                                  const os::ProductsResponse& response) {
    // Points into the response's own list, so it must be used before this method returns.
    const os::Product* coins = nullptr;
    for (const os::Product& product : response.products) {
        if (product.productIdentifier == kCoinProductIdentifier)
            coins = &product;
    }
    if (!coins) {
        // Nothing to pay for: no update of the queue would take the indicator away.
        TLHUDView::dismissNativeLoading(view());
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("虚拟货币暂时无法购买"));
        return;
    }
    // The outcome is not known here; it arrives later through paymentQueueUpdatedTransactions.
    os::PaymentQueue::defaultQueue().addPayment(os::Payment::paymentWithProduct(*coins));
}

void TLMSettingsViewController::requestDidFailWithError(os::ProductsRequest* request, const os::Error&) {
    TLHUDView::dismissNativeLoading(view());
    // The request is calling this delegate right now, so its deletion is left to the event loop.
    if (request)
        request->deleteLater();
}

void TLMSettingsViewController::requestDidFinish(os::ProductsRequest* request) {
    if (request)
        request->deleteLater();
}

void TLMSettingsViewController::paymentQueueUpdatedTransactions(os::PaymentQueue* queue,
                                                                const QList<os::PaymentTransaction>& transactions) {
    for (const os::PaymentTransaction& transaction : transactions) {
        if (isViewLoaded())
            TLHUDView::dismissNativeLoading(view());
        switch (transaction.state) {
        // A purchased transaction is not finished here: that waits for the school's answer in
        // buyCionWithSKPaymentTransaction.
        case os::PaymentTransactionState::Purchased:
            buyCionWithSKPaymentTransaction(transaction);
            break;
        case os::PaymentTransactionState::Failed:
        case os::PaymentTransactionState::Restored:
            // Another page told of the same update may have finished it already.
            if (queue && holdsUnfinished(*queue, transaction))
                queue->finishTransaction(transaction);
            break;
        // Neither state is final, so the transaction is left alone until a later update.
        case os::PaymentTransactionState::Purchasing:
        case os::PaymentTransactionState::Deferred:
            break;
        }
    }
}

void TLMSettingsViewController::buyCionWithSKPaymentTransaction(const os::PaymentTransaction& transaction) {
    const QString key = transactionKey(transaction);
    if (validationsUnderWay().contains(key))
        return;
    // Marked before the request goes out and cleared first thing in the reply, whatever the
    // answer, so that a refused transaction can be submitted again.
    validationsUnderWay().insert(key);

    // A missing receipt becomes empty text, and the request is sent all the same.
    const QByteArray receipt = os::appReceipt().value_or(QByteArray()).toBase64();
    TLConfig* config = TLConfig::sharedConfig();
    // The user's token needs both a user on this page and a non-empty token; otherwise the stored
    // guest token is sent. After a logout here m_userData is null, so a purchase goes out as the
    // guest's even if the config still holds a token.
    const QString token = m_userData && !config->userToken().isEmpty()
                              ? config->userToken()
                              : os::UserDefaults::standard().string(TLConfig::kGuestUserTokenKey);
    // This is the bare identifier, not the key above, so it can be empty while the key is not.
    const QVariantMap form{{QStringLiteral("receipt-data"), QString::fromLatin1(receipt)},
                           {QStringLiteral("transaction_id"), transaction.identifier}};

    QPointer<TLMSettingsViewController> page(this);
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        kValidationPath, token, form, TLNetAPIClient::POST,
        [page, transaction, key](QJsonValue result, std::optional<os::Error> error) {
            validationsUnderWay().remove(key);
            // Only the JSON value true credits the purchase. The number 1, the text "true" or an
            // object leaves the transaction unfinished, even without an error.
            const bool credited = !error && result.isBool() && result.toBool();
            if (credited)
                os::PaymentQueue::defaultQueue().finishTransaction(transaction);
            // The page may have gone meanwhile: the transaction is settled all the same.
            if (!page)
                return;
            if (credited)
                page->purchaseTintWithTitle(QStringLiteral("支付成功"), QStringLiteral("你已经充值了98个虚拟货币"));
            else
                page->purchaseTintWithTitle(QStringLiteral("支付失败"), failureText(error));
        });
}

void TLMSettingsViewController::purchaseTintWithTitle(const QString& title, const QString& message) {
    auto* alert = new os::AlertController(title, message, os::AlertController::Style::Alert);
    alert->addAction({QStringLiteral("确定"), os::AlertAction::Style::Default, {}});
    presentViewController(alert, true);
}
