/*
 * Holds the purchased, failed and restored transactions that wait to be finished, in a list
 * mirrored to a JSON file, and tells observers of changes. The constructor refills the list from
 * the file. A concrete queue then reports the steps of a payment through updateTransactions, which
 * changes the list, saves it and posts the delivery to the main loop; finishTransaction takes an
 * entry out and saves again. The payment key ties the reports, the stored record and the finish
 * call together.
 */
#include "os/purchase/PaymentQueue.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/purchase/LocalStore.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>

namespace os {

namespace {

PaymentQueue& localQueue() {
    // Made on first use and kept to the end: it holds windows and a client
    // that must not outlive the application object in a static destructor.
    static auto* local = new LocalPaymentQueue;
    return *local;
}

// The queue's files: the receipt, the unfinished transactions, the store client id.
QString purchasesDir() { return paths::libraryDir() + QStringLiteral("/Purchases"); }

QJsonObject transactionToJson(const PaymentTransaction& t) {
    // transactionFromJson reads these same names, and the state travels as its enum number, so
    // renaming a field or renumbering a state would make records already on disk unreadable or
    // wrong.
    QJsonObject o{{"paymentKey", t.paymentKey},
                  {"identifier", t.identifier},
                  {"product", t.productIdentifier},
                  {"quantity", t.quantity},
                  {"state", int(t.state)}};
    if (t.date.isValid())
        o.insert("date", t.date.toSecsSinceEpoch());
    if (t.error)
        o.insert("error", QJsonObject{{"domain", t.error->domain()},
                                      {"code", t.error->code()},
                                      {"message", t.error->localizedDescription()}});
    return o;
}

std::optional<PaymentTransaction> transactionFromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    PaymentTransaction t;
    t.paymentKey = o.value("paymentKey").toString();
    t.identifier = o.value("identifier").toString();
    t.productIdentifier = o.value("product").toString();
    t.quantity = o.value("quantity").toInt(1);
    const int state = o.value("state").toInt(-1);
    // A missing or non-numeric state reads as -1 and is refused here, as is 5, one past Deferred
    // (4). Purchasing (0) passes, but the constructor then turns it down through needsFinishing.
    if (t.paymentKey.isEmpty() || state < 0 || state > int(PaymentTransactionState::Deferred))
        return std::nullopt;
    t.state = PaymentTransactionState(state);
    if (o.contains("date"))
        t.date = QDateTime::fromSecsSinceEpoch(qint64(o.value("date").toDouble()), Qt::UTC);
    if (o.value("error").isObject()) {
        const QJsonObject e = o.value("error").toObject();
        t.error = Error(e.value("domain").toString(), e.value("code").toInt(),
                        {{kLocalizedDescriptionKey, e.value("message").toString()}});
    }
    return t;
}

}  // namespace

Error paymentError(int code, const QString& message, QVariantMap userInfo) {
    userInfo.insert(kLocalizedDescriptionKey, message);
    return Error(kPaymentErrorDomain, code, std::move(userInfo));
}

bool PaymentTransaction::needsFinishing() const {
    return state == PaymentTransactionState::Purchased || state == PaymentTransactionState::Failed ||
           state == PaymentTransactionState::Restored;
}

PaymentQueue& PaymentQueue::defaultQueue() { return CurrentInstance<PaymentQueue>::get(&localQueue); }

void PaymentQueue::setDefaultQueue(PaymentQueue* queue) { CurrentInstance<PaymentQueue>::install(queue); }

bool PaymentQueue::canMakePayments() { return defaultQueue().paymentsAllowed(); }

PaymentQueue::PaymentQueue() : m_unfinishedFile(purchasesDir() + QStringLiteral("/transactions.json")) {
    QFile file(m_unfinishedFile);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "PaymentQueue: cannot read the unfinished transactions:" << file.errorString();
        return;
    }
    QJsonParseError parseError{};
    const QByteArray stored = file.readAll();
    const QJsonDocument document = QJsonDocument::fromJson(stored, &parseError);
    file.close();
    bool whole = parseError.error == QJsonParseError::NoError && document.isArray();
    if (whole) {
        // Readable entries are kept even when others are not: of three records with one in state
        // 0, two are loaded and the raw bytes of the file are copied aside.
        for (const QJsonValue& value : document.array()) {
            std::optional<PaymentTransaction> t = transactionFromJson(value);
            if (t && t->needsFinishing())
                m_unfinished.append(*t);
            else
                whole = false;
        }
    }
    if (!whole) {
        // Kept aside for a look, not overwritten by the next save.
        const QString aside = m_unfinishedFile + QStringLiteral(".corrupt-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss"));
        paths::writePrivateFile(aside, stored);
        qWarning() << "PaymentQueue: the unfinished-transactions file does not read whole; a copy is at" << aside;
    }
}

PaymentQueue::~PaymentQueue() {
    *m_alive = false;
    // A queue that was already replaced must leave its successor installed.
    if (CurrentInstance<PaymentQueue>::installed() == this)
        CurrentInstance<PaymentQueue>::install(nullptr);
}

void PaymentQueue::addTransactionObserver(PaymentTransactionObserver* observer) {
    if (!observer || m_observers.contains(observer))
        return;
    m_observers.append(observer);
    // The transactions unfinished now and still unfinished when the observer
    // is told; later updates reach it as updates.
    QSet<QString> keys;
    // Only the keys are taken along; the transactions are looked up at delivery. With A and B
    // unfinished now and A finished before the main loop runs, the observer gets B alone.
    for (const PaymentTransaction& t : m_unfinished)
        keys.insert(t.paymentKey);
    if (keys.isEmpty())
        return;
    std::weak_ptr<bool> alive = m_alive;
    dispatchMain([this, alive, observer, keys] {
        // The expiry test has to come first: m_observers is a member and is gone once the queue is
        // destroyed.
        if (alive.expired() || !m_observers.contains(observer))
            return;
        QList<PaymentTransaction> handed;
        for (const PaymentTransaction& t : m_unfinished) {
            if (keys.contains(t.paymentKey))
                handed.append(t);
        }
        if (!handed.isEmpty())
            observer->paymentQueueUpdatedTransactions(this, handed);
    });
}

void PaymentQueue::removeTransactionObserver(PaymentTransactionObserver* observer) { m_observers.removeAll(observer); }

bool PaymentQueue::finishTransaction(const PaymentTransaction& transaction) {
    // The state of the passed copy counts as well as its key: a copy from a purchasing update
    // never enters the loop, even if the payment has since been purchased.
    for (qsizetype i = 0; transaction.needsFinishing() && i < m_unfinished.size(); ++i) {
        if (m_unfinished[i].paymentKey == transaction.paymentKey && !transaction.paymentKey.isEmpty()) {
            m_unfinished.removeAt(i);
            saveUnfinished();
            return true;
        }
    }
    qWarning() << "PaymentQueue: no unfinished transaction to finish for" << transaction.productIdentifier
               << "in state" << int(transaction.state);
    return false;
}

void PaymentQueue::updateTransactions(const QList<PaymentTransaction>& transactions) {
    if (transactions.isEmpty())
        return;
    bool changed = false;
    for (const PaymentTransaction& t : transactions) {
        auto same = std::find_if(m_unfinished.begin(), m_unfinished.end(),
                                 [&](const PaymentTransaction& u) { return u.paymentKey == t.paymentKey; });
        // The earlier record of a payment is dropped before the new one is added, so a repeated
        // report replaces it and moves to the end. A purchasing report for a key not in the list
        // changes nothing, and no file is written.
        if (same != m_unfinished.end()) {
            m_unfinished.erase(same);
            changed = true;
        }
        if (t.needsFinishing()) {
            m_unfinished.append(t);
            changed = true;
        }
    }
    // Saving comes before the delivery is posted, so a transaction whose observers were not
    // reached before the process ended can be loaded at the next start.
    if (changed)
        saveUnfinished();
    // The observers of the moment: one added later is handed the unfinished
    // transactions instead, so nobody is told of one twice.
    const QList<PaymentTransactionObserver*> observers = m_observers;
    std::weak_ptr<bool> alive = m_alive;
    dispatchMain([this, alive, transactions, observers] {
        // An observer removed meanwhile (also by an earlier one in this round)
        // is not told.
        for (PaymentTransactionObserver* observer : observers) {
            // Tested before each observer, since the one just called may have destroyed the queue.
            if (alive.expired())
                return;
            if (m_observers.contains(observer))
                observer->paymentQueueUpdatedTransactions(this, transactions);
        }
    });
}

// Random rather than built from the product, so two purchases of the same product keep separate
// records.
QString PaymentQueue::makePaymentKey() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Rewrites the whole list each time; an empty one is stored as [], which loads as a valid array. A
// failed write leaves the list in memory as it is.
void PaymentQueue::saveUnfinished() {
    QJsonArray array;
    for (const PaymentTransaction& t : m_unfinished)
        array.append(transactionToJson(t));
    if (!paths::writePrivateFile(m_unfinishedFile, QJsonDocument(array).toJson(QJsonDocument::Compact)))
        qWarning() << "PaymentQueue: cannot write the unfinished transactions to" << m_unfinishedFile;
}

QString appReceiptPath() { return purchasesDir() + QStringLiteral("/receipt"); }

// A receipt file that exists but is empty gives an empty byte array; nullopt means the file could
// not be opened.
std::optional<QByteArray> appReceipt() {
    QFile file(appReceiptPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

}  // namespace os
