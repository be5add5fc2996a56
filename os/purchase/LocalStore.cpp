/*
 * Runs purchases against a store server reached over HTTP at an address taken from the user
 * defaults. A payment is checked, reported, put in a line and confirmed by the user in an alert,
 * one at a time; a confirmed one is posted to the server, and its reply becomes a purchased or
 * failed transaction. Both outcomes leave through updateTransactions(). Requests carry a client id
 * kept in a file beside the receipt. Callbacks that use the queue hold a weak pointer to m_alive
 * and do nothing once the queue is gone.
 */
#include "os/purchase/LocalStore.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/HttpClient.h"
#include "os/net/JsonFragment.h"
#include "os/net/PercentEncoding.h"
#include "os/ui/AlertController.h"
#include "os/ui/Color.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>


namespace os {

namespace {

const QByteArray kClientHeader = "X-Store-Client";

// Beside the receipt.
QString clientIdPath() { return QFileInfo(appReceiptPath()).path() + QStringLiteral("/client-id"); }

// Accepts 32 lowercase hex digits, the form clientId() produces.
bool isClientId(const QString& text) {
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    return hex32.match(text).hasMatch();
}

// The store's error object {"error":{"code":n,"message":"..."}} of a failed
// reply, else the transport's description.
Error storeError(const Error& error) {
    const QVariant body = error.userInfo().value(kResponseDataKey);
    if (body.isValid()) {
        const std::optional<QJsonValue> value = net::parseJSONFragment(body.toByteArray());
        // A body of another shape, or one with an empty message, falls through to the transport's
        // error below.
        if (value && value->isObject() && value->toObject().value("error").isObject()) {
            const QJsonObject object = value->toObject().value("error").toObject();
            const QString message = object.value("message").toString();
            if (!message.isEmpty())
                return paymentError(PaymentErrorUnknown, message,
                                    {{QStringLiteral("code"), object.value("code").toVariant()},
                                     {QStringLiteral("message"), message}});
        }
    }
    return paymentError(PaymentErrorUnknown, error.localizedDescription(),
                        {{QStringLiteral("code"), error.code()}, {QStringLiteral("message"), error.localizedDescription()}});
}

Error badReply(const QString& what) {
    return paymentError(PaymentErrorUnknown, QStringLiteral("the store's reply is not %1").arg(what));
}

// All or nothing: one product without a non-empty string id, or one invalid entry that is not a
// string, rejects the whole reply. Other missing product fields become empty strings, and a
// missing "invalid" list counts as empty.
std::optional<ProductsResponse> productsFrom(const QJsonValue& value) {
    if (!value.isObject() || !value.toObject().value("products").isArray())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    ProductsResponse response;
    for (const QJsonValue& item : object.value("products").toArray()) {
        const QJsonObject p = item.toObject();
        if (!p.value("id").isString() || p.value("id").toString().isEmpty())
            return std::nullopt;
        response.products.append({p.value("id").toString(), p.value("title").toString(),
                                  p.value("description").toString(), p.value("price").toString(),
                                  p.value("currency").toString()});
    }
    for (const QJsonValue& id : object.value("invalid").toArray()) {
        if (!id.isString())
            return std::nullopt;
        response.invalidProductIdentifiers.append(id.toString());
    }
    return response;
}

QString confirmationMessage(const Payment& payment) {
    const Product& product = payment.product;
    const QString title = product.localizedTitle.isEmpty() ? product.productIdentifier : product.localizedTitle;
    if (product.price.isEmpty())
        return QStringLiteral("你要购买“%1”吗？").arg(title);
    // Price "6.00" with currency "CNY" gives "6.00 CNY"; without a currency, trimming removes the
    // trailing space.
    const QString price = (product.price + QLatin1Char(' ') + product.currencyCode).trimmed();
    if (payment.quantity == 1)
        return QStringLiteral("你要以 %1 购买“%2”吗？").arg(price, title);
    // The title is filled in last, so a "%1" inside it is not taken for a placeholder.
    return QStringLiteral("你要以每份 %1 购买 %2 份“%3”吗？").arg(price).arg(payment.quantity).arg(title);
}

}  // namespace

LocalPaymentQueue::LocalPaymentQueue() = default;

LocalPaymentQueue::~LocalPaymentQueue() {
    *m_alive = false;
    // Takes down an alert still on screen; with no window this deletes null, which does nothing.
    delete m_alertWindow.data();
}

// An empty URL stands for "no store", whether the setting is missing or unusable. It is read on
// every call, so a change applies without a restart.
QUrl LocalPaymentQueue::storeBaseURL() {
    const QString text = UserDefaults::standard().string(kStoreBaseURLKey).trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    // "localhost:8080" is refused: it parses with "localhost" as the scheme and has no host.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qWarning() << "LocalPaymentQueue: the setting" << kStoreBaseURLKey << "is not an http(s) address";
        return {};
    }
    return url;
}

bool LocalPaymentQueue::paymentsAllowed() const { return !storeBaseURL().isEmpty(); }

net::HttpClient& LocalPaymentQueue::client(const QUrl& base) {
    if (!m_client || m_client->baseUrl().adjusted(QUrl::StripTrailingSlash) != base.adjusted(QUrl::StripTrailingSlash))
        m_client = std::make_unique<net::HttpClient>(base);
    m_client->setHeader(kClientHeader, clientId().toLatin1());
    return *m_client;
}

// Looks in memory, then in the file, and makes a new id only when neither has a valid one.
QString LocalPaymentQueue::clientId() {
    if (!m_clientId.isEmpty())
        return m_clientId;
    QFile file(clientIdPath());
    if (file.open(QIODevice::ReadOnly)) {
        const QString stored = QString::fromLatin1(file.readAll()).trimmed();
        if (isClientId(stored))
            return m_clientId = stored;
        qWarning() << "LocalPaymentQueue: the store client id file does not hold an id; a new one is made";
    }
    // Four 32-bit words at eight padded hex digits each make 32 characters; the word 0x2a becomes
    // "0000002a". Without the padding, isClientId() would reject the id when it is read back.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString id;
    for (quint32 word : words)
        id += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    // A failed write is only logged: the id still serves this queue from m_clientId.
    if (!paths::writePrivateFile(clientIdPath(), id.toLatin1()))
        qWarning() << "LocalPaymentQueue: cannot keep the store client id at" << clientIdPath();
    return m_clientId = id;
}

void LocalPaymentQueue::requestProducts(const QSet<QString>& productIdentifiers, ProductsCompletion completion) {
    const QUrl base = storeBaseURL();
    if (base.isEmpty()) {
        // Posted instead of called directly, so the completion does not run inside
        // requestProducts().
        dispatchMain([completion = std::move(completion)] {
            if (completion)
                completion(std::nullopt, paymentError(PaymentErrorPaymentNotAllowed, QStringLiteral("no store is set up")));
        });
        return;
    }
    QStringList ids(productIdentifiers.begin(), productIdentifiers.end());
    // Sorted so that the same set gives the same path: {"b", "a"} asks for "products?ids=a,b".
    // Each identifier is escaped before joining, which keeps the commas as separators.
    ids.sort();
    QStringList escaped;
    for (const QString& id : ids)
        escaped.append(QString::fromLatin1(net::percentEscape(id, "-._~")));
    const QString path = QStringLiteral("products?ids=") + escaped.join(QLatin1Char(','));
    // The callback captures only the completion, not the queue, so unlike sendPayment() it needs
    // no check that the queue is alive.
    client(base).request(net::Method::Get, path, {},
                         [completion = std::move(completion)](const net::Response& response, std::optional<Error> error) {
                             if (!completion)
                                 return;
                             if (error) {
                                 completion(std::nullopt, storeError(*error));
                                 return;
                             }
                             const std::optional<QJsonValue> value = net::parseJSONFragment(response.body);
                             std::optional<ProductsResponse> products = value ? productsFrom(*value) : std::nullopt;
                             if (!products)
                                 completion(std::nullopt, badReply(QStringLiteral("a products list")));
                             else
                                 completion(products, std::nullopt);
                         });
}

void LocalPaymentQueue::addPayment(const Payment& payment) {
    PaymentTransaction transaction;
    transaction.paymentKey = makePaymentKey();
    transaction.productIdentifier = payment.productIdentifier();
    transaction.quantity = payment.quantity;
    // A payment refused here or by the next check gets a single failed update and never enters the
    // line.
    if (!paymentsAllowed()) {
        fail(transaction, paymentError(PaymentErrorPaymentNotAllowed, QStringLiteral("payments are not allowed: no store is set up")));
        return;
    }
    if (payment.productIdentifier().isEmpty() || payment.quantity < 1) {
        fail(transaction, paymentError(PaymentErrorPaymentInvalid, QStringLiteral("the payment names no product or no quantity")));
        return;
    }
    // Observers hear of the payment before the user is asked. Its payment key stays the same in
    // the later update that reports the outcome.
    updateTransactions({transaction});
    m_waiting.push_back({payment, transaction});
    // Only a payment that finds the line empty opens an alert; the others are reached through
    // confirmed(), which calls confirmNext() after each answer.
    if (m_waiting.size() == 1)
        confirmNext();
}

AlertController* LocalPaymentQueue::confirmationAlert() const { return m_alert; }

// The payment being asked about stays at the front of the line until it is answered; addPayment()
// relies on this to see that an alert is already up. The loop goes round again only when no alert
// could be shown.
void LocalPaymentQueue::confirmNext() {
    while (!m_waiting.empty()) {
        const Waiting& next = m_waiting.front();
        auto* window = new Window(Screen::main().bounds());
        window->setWindowLevel(kWindowLevelAlert);
        auto* root = new ViewController;
        root->view()->setBackgroundColor(clearColor());
        window->setRootViewController(root);
        // Remembered before the alert's window becomes key, so that confirmed() can give the key
        // status back.
        m_previousKeyWindow = Window::keyWindow();
        window->makeKeyAndVisible();
        m_alertWindow = window;
        std::weak_ptr<bool> alive = m_alive;
        m_alert = AlertHelper::showAlertWithTitle(root, QStringLiteral("确认购买"), confirmationMessage(next.payment),
                                                  QStringLiteral("取消"), {QStringLiteral("购买")},
                                                  [this, alive](int index) {
                                                      // Index 1 is the buy button; any other index counts
                                                      // as a refusal.
                                                      if (!alive.expired())
                                                          confirmed(index == 1);
                                                  });
        if (m_alert)
            return;
        // Nobody can be asked: the payment cannot go on.
        Waiting refused = next;
        // `next` refers into the queue and dangles after this, which is why the payment was copied
        // first.
        m_waiting.pop_front();
        window->setHidden(true);
        window->deleteLater();
        fail(refused.transaction, paymentError(PaymentErrorUnknown, QStringLiteral("the payment could not be confirmed")));
    }
}

void LocalPaymentQueue::confirmed(bool buy) {
    if (m_waiting.empty())
        return;
    const Waiting answered = m_waiting.front();
    // Taken out of the line and the alert forgotten before the outcome is reported, so observers
    // do not find an answered payment still waiting.
    m_waiting.pop_front();
    m_alert = nullptr;
    if (Window* window = m_alertWindow) {
        window->setHidden(true);
        // The earlier window may have been closed or hidden while the alert was up; then the key
        // status is not handed back.
        if (m_previousKeyWindow && !m_previousKeyWindow->hidden())
            m_previousKeyWindow->makeKeyWindow();
        // Deleted later, because this runs from a button of the alert that the window is showing.
        window->deleteLater();
    }
    m_alertWindow = nullptr;
    m_previousKeyWindow = nullptr;
    if (buy)
        sendPayment(answered);
    else
        fail(answered.transaction, paymentError(PaymentErrorPaymentCancelled, QStringLiteral("payment cancelled")));
    // Does not wait for the store's reply, so the next alert can appear while a payment is still
    // on its way.
    confirmNext();
}

void LocalPaymentQueue::sendPayment(const Waiting& waiting) {
    // Read again, since the setting may have changed while the user was deciding.
    const QUrl base = storeBaseURL();
    if (base.isEmpty()) {
        fail(waiting.transaction, paymentError(PaymentErrorPaymentNotAllowed, QStringLiteral("payments are not allowed: no store is set up")));
        return;
    }
    const QJsonObject body{{"product", waiting.payment.productIdentifier()}, {"quantity", waiting.payment.quantity}};
    std::weak_ptr<bool> alive = m_alive;
    PaymentTransaction transaction = waiting.transaction;
    client(base).requestJSON(
        net::Method::Post, QStringLiteral("payments"), body,
        [this, alive, transaction](const net::Response& response, std::optional<Error> error) mutable {
            if (alive.expired())
                return;
            if (error) {
                fail(transaction, storeError(*error));
                return;
            }
            const std::optional<QJsonValue> value = net::parseJSONFragment(response.body);
            // A reply that is not JSON, or not an object, becomes an empty object and so fails the
            // field check below.
            const QJsonObject reply = value ? value->toObject() : QJsonObject();
            const QString identifier = reply.value("transaction").toString();
            const QString receipt = reply.value("receipt").toString();
            if (identifier.isEmpty() || receipt.isEmpty() || !reply.value("date").isDouble()) {
                fail(transaction, badReply(QStringLiteral("a payment")));
                return;
            }
            // The store took the payment: it is purchased even when the
            // receipt cannot be kept (the next payment's receipt holds it too).
            if (!paths::writePrivateFile(appReceiptPath(), receipt.toUtf8()))
                qWarning() << "LocalPaymentQueue: cannot write the receipt file at" << appReceiptPath();
            // The receipt file is written before this update, so observers can read it when they
            // hear of the purchase.
            transaction.state = PaymentTransactionState::Purchased;
            transaction.identifier = identifier;
            // The date is in seconds since the epoch, with any fraction cut off: 60.9 becomes one
            // minute past it.
            transaction.date = QDateTime::fromSecsSinceEpoch(qint64(reply.value("date").toDouble()), Qt::UTC);
            updateTransactions({transaction});
        });
}

// Works on its own copy and keeps the payment key, by which observers can match the failure to the
// earlier update. The identifier is cleared, so a failed transaction carries none.
void LocalPaymentQueue::fail(PaymentTransaction transaction, const Error& error) {
    transaction.state = PaymentTransactionState::Failed;
    transaction.identifier.clear();
    transaction.error = error;
    updateTransactions({transaction});
}

}  // namespace os
