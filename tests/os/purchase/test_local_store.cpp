// The local store against the demo school's store on a loopback port.
#include "PurchaseTestSupport.h"

#include "demo/Accounts.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/HttpClient.h"
#include "os/purchase/LocalStore.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "tests/os/foundation/FileModes.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using os::PaymentTransactionState;
using purchase_test::coinPack;
using purchase_test::kCoins;
using purchase_test::RecordingObserver;
using purchase_test::RecordingRequestDelegate;


// Runs a real local queue against a demo server held by the fixture. The queue is made in SetUp,
// once the store's address is in the defaults. Tests start requests on it explicitly or install an
// override, as the fixture does not make it the default queue.
class LocalStoreTest : public tltest::DataRootTest {
protected:
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope animationsOff{false};
    tltest::DemoServer server;
    // A reference to the store that the server installs, so the server must be declared before it.
    demo::StoreService& store = server.installStore();
    // Held by pointer so that a test can destroy it to play a restart. TearDown goes through it,
    // so a test that resets it must put a queue back.
    std::unique_ptr<os::LocalPaymentQueue> queue;
    RecordingObserver observer;

    void SetUp() override {
        // The store's paths hang off this base: with store/ at its end, requests arrive at
        // /store/products and /store/payments.
        os::UserDefaults::standard().setValue(os::LocalPaymentQueue::kStoreBaseURLKey, server.urlString("store/"));
        queue = std::make_unique<os::LocalPaymentQueue>();
        queue->addTransactionObserver(&observer);
    }
    void TearDown() override {
        queue->removeTransactionObserver(&observer);
        // Checked here for the updates of the whole test, so that single tests need not look at
        // the thread.
        for (bool main : observer.onMainThread)
            EXPECT_TRUE(main);
    }

    // Adds a payment and answers its confirmation; the transaction's last update.
    os::PaymentTransaction pay(const os::Product& product, bool buy) {
        // A payment brings two updates, purchasing and an end state, and the count runs on across
        // payments. With 2 recorded before, the first wait ends at 3 and the second at 4.
        const qsizetype before = observer.all().size();
        queue->addPayment(os::Payment::paymentWithProduct(product));
        // Waits for the alert and the purchasing update together, so it does not matter which
        // comes first.
        EXPECT_TRUE(tltest::waitUntil([&] { return queue->confirmationAlert() && observer.all().size() > before; }));
        os::AlertController* alert = queue->confirmationAlert();
        // A fatal assertion cannot be used in a function that returns a value, so a missing alert
        // is reported by the expectation above and ends here with an empty transaction.
        if (!alert)
            return {};
        // Action 1 buys and action 0 cancels, the order in which the alert lists them.
        alert->tapAction(buy ? 1 : 0);
        EXPECT_TRUE(tltest::waitUntil([&] { return observer.all().size() > before + 1; }));
        return observer.all().constLast();
    }

    // Counts what reached the store's payment address, which tells a payment stopped on this side
    // from one the store turned down.
    std::vector<demo::RecordedRequest> paymentRequests() const { return server.requestsTo("POST", "/store/payments"); }
};

// One identifier is sold and one is not. That is still a success: the unknown one is listed as
// invalid and the request finishes normally.
TEST_F(LocalStoreTest, AProductsRequestAnswersWhatTheStoreSellsAndWhatNot) {
    os::ProductsRequest request({kCoins, QStringLiteral("com.example.other")});
    RecordingRequestDelegate delegate;
    request.setDelegate(&delegate);
    // Handlers set on the request are told beside the delegate and in the same order, so both
    // records must match.
    QStringList blocks;
    request.setResponseHandler([&](const os::ProductsResponse&) { blocks << "response"; });
    request.setFinishHandler([&] { blocks << "finish"; });
    // The queue is passed in because no override is installed here; a bare start would go to the
    // default queue.
    request.start(*queue);
    EXPECT_TRUE(delegate.calls.isEmpty());  // answers come later
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate.answered(); }));

    EXPECT_EQ(delegate.calls, QStringList({"response", "finish"}));
    EXPECT_EQ(blocks, QStringList({"response", "finish"}));
    ASSERT_TRUE(delegate.response);
    ASSERT_EQ(delegate.response->products.size(), 1);
    EXPECT_EQ(delegate.response->products[0], coinPack());
    EXPECT_EQ(delegate.response->invalidProductIdentifiers, QStringList{"com.example.other"});

    const auto requests = server.requestsTo("GET", "/store/products");
    // Both identifiers travel in one request, joined by a comma in the order they were asked for.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].queryValue("ids"), "com.drovalune.coursess,com.example.other");
    // The client id is 32 lowercase hex digits and goes along as a header with the product
    // request.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$")
                    .match(QString::fromStdString(requests[0].header("X-Store-Client")))
                    .hasMatch());
}

// The message inside the store's error body becomes the description of the error, under the
// payment domain, so callers see the store's own words and not just a status.
TEST_F(LocalStoreTest, AProductsRequestTheStoreRefusesFailsWithItsMessage) {
    // Replaces the store's normal answer for this path with a server error.
    server.setReply("GET", "/store/products", 500, R"({"error":{"code":500,"message":"store closed"}})");
    os::ProductsRequest request({kCoins});
    RecordingRequestDelegate delegate;
    request.setDelegate(&delegate);
    request.start(*queue);
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate.answered(); }));
    // A failed request ends with fail alone; finish is not sent after it.
    EXPECT_EQ(delegate.calls, QStringList{"fail"});
    ASSERT_TRUE(delegate.error);
    EXPECT_EQ(delegate.error->domain(), os::kPaymentErrorDomain);
    EXPECT_EQ(delegate.error->localizedDescription(), "store closed");
}

// Follows one purchase from end to end: payment added, user asked, store charged, receipt written,
// and the receipt then accepted by the school.
TEST_F(LocalStoreTest, AConfirmedPaymentIsPurchasedAndLeavesTheReceiptInThePrivateDataRoot) {
    EXPECT_FALSE(os::appReceipt());
    queue->addPayment(os::Payment::paymentWithProduct(coinPack()));
    EXPECT_TRUE(observer.updates.isEmpty());  // told later, never inside the call
    // The alert and the first update are separate events, and the checks below need both.
    ASSERT_TRUE(tltest::waitUntil([&] { return queue->confirmationAlert() && !observer.updates.isEmpty(); }));

    const os::PaymentTransaction purchasing = observer.all().constFirst();
    EXPECT_EQ(purchasing.state, PaymentTransactionState::Purchasing);
    // The store has not been asked yet, so there is no identifier; until then the payment key is
    // the handle to the transaction.
    EXPECT_TRUE(purchasing.identifier.isEmpty());
    EXPECT_EQ(purchasing.productIdentifier, kCoins);
    os::AlertController* alert = queue->confirmationAlert();
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("确认购买"));
    EXPECT_TRUE(alert->message().contains(QStringLiteral("98 虚拟货币"))) << alert->message().toStdString();
    EXPECT_TRUE(alert->message().contains(QStringLiteral("6.00"))) << alert->message().toStdString();
    ASSERT_EQ(alert->actions().size(), 2);
    EXPECT_EQ(alert->actions()[0].title, QStringLiteral("取消"));
    EXPECT_EQ(alert->actions()[1].title, QStringLiteral("购买"));
    EXPECT_TRUE(paymentRequests().empty());  // nothing is bought before the user says so

    // Index 1 is the buy action checked above. This tap is what lets the request to the store go
    // out.
    alert->tapAction(1);
    ASSERT_TRUE(tltest::waitUntil([&] { return observer.has(PaymentTransactionState::Purchased); }));
    const os::PaymentTransaction purchased = *observer.last(PaymentTransactionState::Purchased);
    // The key stays the same across both states, while the identifier first appears with the
    // purchase.
    EXPECT_EQ(purchased.paymentKey, purchasing.paymentKey);
    EXPECT_EQ(purchased.productIdentifier, kCoins);
    EXPECT_FALSE(purchased.identifier.isEmpty());
    EXPECT_TRUE(purchased.date.isValid());
    EXPECT_FALSE(purchased.error);
    // By the time the purchase is reported the alert is gone, but the transaction still waits to
    // be finished.
    EXPECT_EQ(queue->confirmationAlert(), nullptr);
    EXPECT_EQ(queue->transactions().size(), 1);

    const auto requests = paymentRequests();
    ASSERT_EQ(requests.size(), 1u);
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object();
    EXPECT_EQ(body.value("product").toString(), kCoins);
    EXPECT_EQ(body.value("quantity").toInt(), 1);

    // The receipt: private, naming this client and holding the transaction.
    const std::optional<QByteArray> receipt = os::appReceipt();
    ASSERT_TRUE(receipt);
    EXPECT_EQ(foundation_test::permissionBits(os::appReceiptPath()), 0600);
    EXPECT_TRUE(os::appReceiptPath().startsWith(dataRoot_.path()));
    // The part of the receipt before its first dot is base64url text without padding, and decodes
    // to JSON. What follows the dot is not looked at here.
    const auto payload = QByteArray::fromBase64Encoding(receipt->left(receipt->indexOf('.')),
                                                        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QJsonObject receiptObject = QJsonDocument::fromJson(payload.decoded).object();
    // The receipt names the same client that the payment request carried in its header, which ties
    // it to this installation.
    EXPECT_EQ(receiptObject.value("client").toString().toStdString(), requests[0].header("X-Store-Client"));
    // Searched for in the raw JSON, so the check does not depend on where the identifier sits in
    // it.
    EXPECT_TRUE(payload.decoded.contains(purchased.identifier.toUtf8()));

    // The school takes the receipt file as it is.
    os::net::HttpClient school(server.url());
    // The school's side expects a signed-in student, so the demo student's token goes with the
    // request.
    school.setHeader("token", demo::Accounts::kStudentToken);
    std::optional<QByteArray> answer;
    // The whole receipt file, dot included, is base64 encoded once more for the form field. The
    // transaction identifier goes along separately.
    school.request(os::net::Method::Post, "mapi_v2/Order/validateIAPReceipt",
                   {{"receipt-data", QString::fromLatin1(receipt->toBase64())}, {"transaction_id", purchased.identifier}},
                   [&](const os::net::Response& response, std::optional<os::Error> error) {
                       // An error fills the answer too, so the wait below ends at once and the
                       // comparison fails with a clear value instead of running out of time.
                       answer = error ? QByteArray("error") : response.body;
                   });
    ASSERT_TRUE(tltest::waitUntil([&] { return bool(answer); }));
    EXPECT_EQ(*answer, "true");
    // The validation credited the purchase once.
    EXPECT_EQ(store.creditedCount(), 1u);
}

// A payment can fail on this side, when the user cancels, or at the store, when it refuses. Both
// end as a failed transaction without an identifier, and the code, message and number of store
// requests tell them apart.
TEST_F(LocalStoreTest, PaymentsThatDoNotGoThroughFailWithTheirReason) {
    struct Case {
        const char* name;
        os::Product product;
        bool buy;
        int code;
        QString message;
        size_t paymentRequests;
    };
    // Cancelling sends nothing, hence 0 requests. The unknown product gets its alert like any
    // other and is refused only once the store is asked, hence 1.
    const Case cases[] = {
        {"cancelled", coinPack(), false, os::PaymentErrorPaymentCancelled, "payment cancelled", 0},
        {"store refuses", {"com.example.other", "Other", "", "1.00", "CNY"}, true, os::PaymentErrorUnknown,
         "the store does not sell this product", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what earlier cases sent, so the request count belongs to this case alone.
        server.clearRequests();
        const os::PaymentTransaction failed = pay(c.product, c.buy);
        EXPECT_EQ(failed.state, PaymentTransactionState::Failed);
        EXPECT_TRUE(failed.identifier.isEmpty());
        ASSERT_TRUE(failed.error);
        EXPECT_EQ(failed.error->domain(), os::kPaymentErrorDomain);
        EXPECT_EQ(failed.error->code(), c.code);
        EXPECT_EQ(failed.error->localizedDescription(), c.message);
        EXPECT_EQ(paymentRequests().size(), c.paymentRequests);
        EXPECT_FALSE(os::appReceipt());
        // A failed transaction waits to be finished like any other.
        ASSERT_EQ(queue->transactions().size(), 1);
        // Also clears the way for the next case, which expects exactly one waiting transaction.
        EXPECT_TRUE(queue->finishTransaction(failed));
        EXPECT_TRUE(queue->transactions().isEmpty());
    }
}

// A purchase has to outlive the queue that made it: each new queue hands it to its observers until
// one finish call ends it for good.
TEST_F(LocalStoreTest, UnfinishedTransactionsGoToEachNewQueueOnTheDataRootUntilFinished) {
    const os::PaymentTransaction purchased = pay(coinPack(), true);
    ASSERT_EQ(purchased.state, PaymentTransactionState::Purchased);
    queue->removeTransactionObserver(&observer);
    // With the old queue gone, the data root is the only thing that carries the purchase over.
    queue.reset();

    {
        // A restart: the purchase was never finished.
        os::LocalPaymentQueue restarted;
        RecordingObserver first;
        RecordingObserver second;
        restarted.addTransactionObserver(&first);
        // Even a transaction already on disk is told later, not from within
        // addTransactionObserver.
        EXPECT_TRUE(first.updates.isEmpty());
        ASSERT_TRUE(tltest::waitUntil([&] { return !first.updates.isEmpty(); }));
        // Added after the first observer has been served, so the replay belongs to each observer
        // and is not a single event at startup. The first one must not be told again, which the
        // update count of 1 below checks.
        restarted.addTransactionObserver(&second);
        ASSERT_TRUE(tltest::waitUntil([&] { return !second.updates.isEmpty(); }));
        for (const RecordingObserver* o : {&first, &second}) {
            ASSERT_EQ(o->updates.size(), 1);
            ASSERT_EQ(o->updates[0].size(), 1);
            const os::PaymentTransaction again = o->updates[0][0];
            EXPECT_EQ(again.state, PaymentTransactionState::Purchased);
            EXPECT_EQ(again.identifier, purchased.identifier);
            EXPECT_EQ(again.paymentKey, purchased.paymentKey);
            // The date comes back equal, so storing and loading it loses nothing of its value.
            EXPECT_EQ(again.date, purchased.date);
            EXPECT_TRUE(o->onMainThread[0]);
        }
        EXPECT_TRUE(restarted.finishTransaction(first.updates[0][0]));
        // The transaction was finished by the call above, so the repeat finds nothing left and
        // reports false.
        EXPECT_FALSE(restarted.finishTransaction(first.updates[0][0]));  // once
        restarted.removeTransactionObserver(&first);
        restarted.removeTransactionObserver(&second);
    }

    os::LocalPaymentQueue later;
    RecordingObserver third;
    later.addTransactionObserver(&third);
    // Gives a wrong replay time to show up before its absence is checked.
    tltest::settle();
    EXPECT_TRUE(third.updates.isEmpty());
    EXPECT_TRUE(later.transactions().isEmpty());
    later.removeTransactionObserver(&third);
    // TearDown calls through this pointer, so it must not stay null after the reset above.
    queue = std::make_unique<os::LocalPaymentQueue>();
}

// A missing or unusable address turns payments off. Product requests and payments then fail with
// the not-allowed code, and nothing is sent to the server.
TEST_F(LocalStoreTest, WithoutAStoreSettingPaymentsAreNotAllowed) {
    // Unset, empty, text that is no address, and a proper address whose ftp scheme the store does
    // not take.
    const QVariant settings[] = {QVariant(), QString(), QStringLiteral("not an address"),
                                 QStringLiteral("ftp://127.0.0.1/store/")};
    // Makes this queue the default one, so that the static call and the bare start below reach it.
    os::PaymentQueueOverride useLocal(*queue);
    for (const QVariant& setting : settings) {
        SCOPED_TRACE(setting.toString().toStdString());
        // The queue was made while the address was good. It must follow the change without being
        // made again.
        os::UserDefaults::standard().setValue(os::LocalPaymentQueue::kStoreBaseURLKey, setting);
        EXPECT_FALSE(queue->paymentsAllowed());
        EXPECT_FALSE(os::PaymentQueue::canMakePayments());

        os::ProductsRequest request({kCoins});
        RecordingRequestDelegate delegate;
        request.setDelegate(&delegate);
        request.start();
        ASSERT_TRUE(tltest::waitUntil([&] { return delegate.answered(); }));
        ASSERT_TRUE(delegate.error);
        EXPECT_EQ(delegate.error->code(), os::PaymentErrorPaymentNotAllowed);

        // Updates pile up over the four settings, so the new one is found by counting from here.
        const qsizetype before = observer.all().size();
        queue->addPayment(os::Payment::paymentWithProduct(coinPack()));
        ASSERT_TRUE(tltest::waitUntil([&] { return observer.all().size() > before; }));
        const os::PaymentTransaction failed = observer.all().constLast();
        EXPECT_EQ(failed.state, PaymentTransactionState::Failed);
        ASSERT_TRUE(failed.error);
        EXPECT_EQ(failed.error->code(), os::PaymentErrorPaymentNotAllowed);
        // The payment fails without the user being asked to confirm something that could not be
        // bought.
        EXPECT_EQ(queue->confirmationAlert(), nullptr);
        EXPECT_TRUE(queue->finishTransaction(failed));
    }
    // Lets stray requests reach the server first, so that the count of 0 covers the whole loop.
    tltest::settle();
    EXPECT_EQ(server.requestCount(), 0u);
    // A good address brings payments back on the same queue, so the refusals left no lasting state
    // behind.
    os::UserDefaults::standard().setValue(os::LocalPaymentQueue::kStoreBaseURLKey, server.urlString("store/"));
    EXPECT_TRUE(os::PaymentQueue::canMakePayments());
}

// Two payments are added in a row. Both report purchasing straight away, but their alerts are
// shown one after the other.
TEST_F(LocalStoreTest, PaymentsAreConfirmedOneAtATimeAndAnObserverRemovedIsNotTold) {
    RecordingObserver leaving;
    queue->addTransactionObserver(&leaving);
    queue->addPayment(os::Payment::paymentWithProduct(coinPack()));
    queue->addPayment(os::Payment::paymentWithProduct(coinPack()));
    // Removed while the purchasing updates are still on their way, so being registered when a
    // payment is added is not enough to be told of it.
    queue->removeTransactionObserver(&leaving);
    ASSERT_TRUE(tltest::waitUntil([&] { return observer.all().size() == 2 && queue->confirmationAlert(); }));
    // The count includes the payment whose alert is showing: 2 now, and 1 after the first is
    // answered.
    EXPECT_EQ(queue->pendingConfirmations(), 2);

    os::AlertController* first = queue->confirmationAlert();
    first->tapAction(0);
    // Checking for an alert alone could still find the one just tapped, so the wait also needs it
    // to be a different one.
    ASSERT_TRUE(tltest::waitUntil([&] { return queue->confirmationAlert() && queue->confirmationAlert() != first; }));
    EXPECT_EQ(queue->pendingConfirmations(), 1);
    queue->confirmationAlert()->tapAction(1);
    ASSERT_TRUE(tltest::waitUntil([&] { return observer.has(PaymentTransactionState::Purchased); }));
    EXPECT_EQ(observer.states(), QList<PaymentTransactionState>({PaymentTransactionState::Purchasing,
                                                                 PaymentTransactionState::Purchasing,
                                                                 PaymentTransactionState::Failed,
                                                                 PaymentTransactionState::Purchased}));
    EXPECT_NE(observer.all()[0].paymentKey, observer.all()[1].paymentKey);
    // Update 3 is the purchase and carries the key of update 1, the second payment. The first
    // payment is therefore the one cancelled, and alerts come in the order of adding.
    EXPECT_EQ(observer.all()[3].paymentKey, observer.all()[1].paymentKey);
    // Of the two payments, only the confirmed one reached the store.
    EXPECT_EQ(paymentRequests().size(), 1u);
    tltest::settle();
    EXPECT_TRUE(leaving.updates.isEmpty());
}

// The id belongs to the data root: two queues on one root send the same id, and a queue on another
// root sends a different one.
TEST_F(LocalStoreTest, TheStoreClientIdIsMadeOnceAndKeptInTheDataRoot) {
    // Runs one products request on the given queue and returns the client id it carried. The
    // server keeps earlier requests, so the last one recorded is the one just made.
    const auto productsOf = [&](os::PaymentQueue& q) {
        os::ProductsRequest request({kCoins});
        RecordingRequestDelegate delegate;
        request.setDelegate(&delegate);
        request.start(q);
        EXPECT_TRUE(tltest::waitUntil([&] { return delegate.answered(); }));
        return server.requestsTo("GET", "/store/products").back().header("X-Store-Client");
    };
    const std::string first = productsOf(*queue);
    os::LocalPaymentQueue restarted;
    EXPECT_EQ(productsOf(restarted), first);
    // The id is a file beside the receipt, readable and writable by its owner alone.
    const QString file = QFileInfo(os::appReceiptPath()).path() + "/client-id";
    EXPECT_EQ(foundation_test::permissionBits(file), 0600);

    // A second data root stands for another installation. The store address is set again for it,
    // as the queue made next needs one to send its request.
    tltest::TempDataRoot otherInstall;
    os::UserDefaults::standard().setValue(os::LocalPaymentQueue::kStoreBaseURLKey, server.urlString("store/"));
    os::LocalPaymentQueue elsewhere;
    EXPECT_NE(productsOf(elsewhere), first);
}

}  // namespace
