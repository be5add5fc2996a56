/*
 * Test doubles that write down what a payment queue or a products request tells them, so that a
 * test can wait on the record and then compare it. The queue recorder keeps each update as its own
 * list, and its readers flatten those lists again on each call. The request recorder keeps call
 * names beside the last response and error. A coin pack product serves as the common sample to
 * buy.
 */
#pragma once

#include "os/foundation/Dispatch.h"
#include "os/purchase/PaymentQueue.h"
#include "os/purchase/ProductsRequest.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace purchase_test {

// Keeps every update a queue reports, and whether it came on the main thread.
class RecordingObserver : public os::PaymentTransactionObserver {
public:
    void paymentQueueUpdatedTransactions(os::PaymentQueue* queue,
                                         const QList<os::PaymentTransaction>& transactions) override {
        updates.append(transactions);
        queues.append(queue);
        onMainThread.append(os::isMainThread());
    }

    // Every transaction of every update, in order.
    QList<os::PaymentTransaction> all() const {
        QList<os::PaymentTransaction> list;
        for (const auto& update : updates)
            list += update;
        return list;
    }
    QList<os::PaymentTransactionState> states() const {
        QList<os::PaymentTransactionState> list;
        for (const auto& t : all())
            list.append(t.state);
        return list;
    }
    bool has(os::PaymentTransactionState state) const { return states().contains(state); }
    // Searches from the newest back, so a state reported twice gives the later transaction;
    // nullopt if the state never came.
    std::optional<os::PaymentTransaction> last(os::PaymentTransactionState state) const {
        const QList<os::PaymentTransaction> list = all();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (it->state == state)
                return *it;
        }
        return std::nullopt;
    }

    // Kept unflattened so that a test can tell one update of two transactions from two updates of
    // one. The two lists below run parallel to it, one entry per update.
    QList<QList<os::PaymentTransaction>> updates;
    QList<os::PaymentQueue*> queues;
    QList<bool> onMainThread;
};

// Records a products request's calls in order.
class RecordingRequestDelegate : public os::ProductsRequestDelegate {
public:
    void productsRequestDidReceiveResponse(os::ProductsRequest*, const os::ProductsResponse& r) override {
        calls << QStringLiteral("response");
        response = r;
    }
    void requestDidFailWithError(os::ProductsRequest*, const os::Error& e) override {
        calls << QStringLiteral("fail");
        error = e;
    }
    void requestDidFinish(os::ProductsRequest*) override { calls << QStringLiteral("finish"); }

    // A response alone does not count, since finish still follows it.
    bool answered() const { return calls.contains(QStringLiteral("finish")) || calls.contains(QStringLiteral("fail")); }

    QStringList calls;
    std::optional<os::ProductsResponse> response;
    std::optional<os::Error> error;
};

inline const QString kCoins = QStringLiteral("com.drovalune.coursess");
// The coin pack as the demo school's store describes it.
inline os::Product coinPack() {
    return {kCoins, QStringLiteral("98 虚拟货币"), QStringLiteral("充值98个虚拟货币"), QStringLiteral("6.00"),
            QStringLiteral("CNY")};
}

}  // namespace purchase_test
