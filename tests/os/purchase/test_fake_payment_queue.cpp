// The scripted payment queue that app tests put in place of the local store.
#include "PurchaseTestSupport.h"

#include "os/purchase/FakePaymentQueue.h"
#include "tests/os/foundation/FileModes.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

namespace {

using os::FakePaymentQueue;
using os::PaymentTransactionState;
using purchase_test::coinPack;
using purchase_test::kCoins;
using purchase_test::RecordingObserver;
using purchase_test::RecordingRequestDelegate;

using States = QList<PaymentTransactionState>;


// The observer is registered by raw pointer, so TearDown takes it off while both it and the queue
// still exist. Tests that add observers of their own on the stack must do the same before those go
// out of scope.
class FakePaymentQueueTest : public tltest::DataRootTest {
protected:
    FakePaymentQueue queue;
    // Refers to the queue, so it is declared after it: members are destroyed in reverse order, and
    // the override is gone before the queue it points to.
    os::PaymentQueueOverride installed{queue};
    RecordingObserver observer;

    void SetUp() override { queue.addTransactionObserver(&observer); }
    void TearDown() override { queue.removeTransactionObserver(&observer); }
};

// Flipping the setting on the fake must show through the static call, which names no queue and so
// has to reach the installed one.
TEST_F(FakePaymentQueueTest, StandsInAsTheDefaultQueue) {
    EXPECT_EQ(&os::PaymentQueue::defaultQueue(), &queue);
    EXPECT_TRUE(os::PaymentQueue::canMakePayments());
    queue.setPaymentsAllowed(false);
    EXPECT_FALSE(os::PaymentQueue::canMakePayments());
}

// Runs the same two identifiers through a fake with no script, one with a response and one with an
// error. Success is told as response then finish, failure as a single fail.
TEST_F(FakePaymentQueueTest, ProductsRequestsAnswerAsScripted) {
    struct Case {
        const char* name;
        std::optional<os::ProductsResponse> response;
        std::optional<os::Error> error;
        QStringList calls;
        QList<os::Product> products;
        QStringList invalid;
    };
    const os::Error storeDown = os::paymentError(os::PaymentErrorUnknown, "store down");
    // Without a script nothing is for sale: both identifiers asked for come back as invalid and
    // the product list is empty, yet the request still succeeds.
    const Case cases[] = {
        {"unscripted", std::nullopt, std::nullopt, {"response", "finish"}, {}, {kCoins, "com.example.other"}},
        {"response", os::ProductsResponse{{coinPack()}, {"com.example.other"}}, std::nullopt, {"response", "finish"},
         {coinPack()}, {"com.example.other"}},
        {"failure", std::nullopt, storeDown, {"fail"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new queue for each case keeps the script and the recorded requests of the case before
        // from leaking in. The size check of 1 below depends on that. The override covers the
        // fixture's own until the end of the pass.
        FakePaymentQueue fresh;
        os::PaymentQueueOverride use(fresh);
        if (c.response)
            fresh.setProductsResponse(*c.response);
        if (c.error)
            fresh.setProductsError(*c.error);
        os::ProductsRequest request({kCoins, "com.example.other"});
        RecordingRequestDelegate delegate;
        request.setDelegate(&delegate);
        std::optional<os::Error> blockError;
        request.setFailureHandler([&](const os::Error& e) { blockError = e; });
        request.start();
        // Starting only sets the request going. The answer needs the event loop, which has not run
        // since, so a caller can rely on start returning first.
        EXPECT_TRUE(delegate.calls.isEmpty());
        ASSERT_TRUE(tltest::waitUntil([&] { return delegate.answered(); }));
        EXPECT_EQ(delegate.calls, c.calls);
        if (c.error) {
            ASSERT_TRUE(delegate.error);
            EXPECT_EQ(*delegate.error, *c.error);
            // The failure handler is told as well as the delegate, with an equal error; neither
            // replaces the other.
            EXPECT_EQ(blockError, c.error);
        } else {
            ASSERT_TRUE(delegate.response);
            EXPECT_EQ(delegate.response->products, c.products);
            EXPECT_EQ(delegate.response->invalidProductIdentifiers, c.invalid);
        }
        ASSERT_EQ(fresh.productsRequests().size(), 1);
        // Compared as a set, so the order in which the identifiers were given does not matter.
        EXPECT_EQ(fresh.productsRequests()[0], QSet<QString>({kCoins, "com.example.other"}));
    }
}

// Two ways to give up a request before its answer: an explicit cancel, and destruction at the end
// of the inner block. Both share one delegate, so a call from either would show in the same list.
TEST_F(FakePaymentQueueTest, ARequestCancelledOrGoneTellsNobody) {
    RecordingRequestDelegate delegate;
    os::ProductsRequest cancelled({kCoins});
    cancelled.setDelegate(&delegate);
    cancelled.start();
    EXPECT_TRUE(cancelled.isRunning());
    cancelled.cancel();
    {
        os::ProductsRequest gone({kCoins});
        gone.setDelegate(&delegate);
        gone.start();
    }
    // Gives late answers time to arrive. Without it the empty list below would prove nothing, as
    // answers never come inside start.
    tltest::settle();
    // Both requests reached the queue, so the silence comes from dropping the answers, not from
    // requests that never started.
    EXPECT_EQ(queue.productsRequests().size(), 2);
    EXPECT_TRUE(delegate.calls.isEmpty());
}

// Scripts are used up in the order they were queued, one per payment, and a payment beyond the
// last script gets the default of purchasing then purchased.
TEST_F(FakePaymentQueueTest, EachPaymentGoesThroughItsScriptedStates) {
    const os::Error cancelled = os::paymentError(os::PaymentErrorPaymentCancelled, "payment cancelled");
    // A script gives the states to pass through, then the identifier, the error and the receipt.
    // The last three show up with the end state, not with purchasing.
    queue.queuePaymentScript({{PaymentTransactionState::Purchasing, PaymentTransactionState::Purchased}, "T-1",
                              std::nullopt, QByteArray("receipt-one")});
    queue.queuePaymentScript({{PaymentTransactionState::Purchasing, PaymentTransactionState::Failed}, {}, cancelled, {}});
    queue.queuePaymentScript({{PaymentTransactionState::Deferred}, {}, std::nullopt, {}});
    queue.queuePaymentScript({{PaymentTransactionState::Restored}, {}, std::nullopt, {}});
    EXPECT_FALSE(os::appReceipt());
    for (int i = 0; i < 5; ++i)  // the fifth takes the default script
        queue.addPayment(os::Payment::paymentWithProduct(coinPack()));
    // Five payments are in and nothing is reported yet: updates come later, never from within
    // addPayment.
    EXPECT_TRUE(observer.updates.isEmpty());
    // One update per state: 2 + 2 + 1 + 1 from the four scripts and 2 from the default make 8.
    ASSERT_TRUE(tltest::waitUntil([&] { return observer.updates.size() == 8; }));

    using S = PaymentTransactionState;
    EXPECT_EQ(observer.states(), States({S::Purchasing, S::Purchased, S::Purchasing, S::Failed, S::Deferred,
                                         S::Restored, S::Purchasing, S::Purchased}));
    // Flattened, the first payment is at 0 and 1, the second at 2 and 3, the deferred one at 4,
    // the restored one at 5 and the default one at 6 and 7.
    const QList<os::PaymentTransaction> all = observer.all();
    // The payment key is what ties the states of one payment together, since the identifier is
    // still empty while purchasing.
    EXPECT_EQ(all[0].paymentKey, all[1].paymentKey);
    EXPECT_TRUE(all[0].identifier.isEmpty());
    EXPECT_EQ(all[1].identifier, "T-1");
    EXPECT_TRUE(all[1].date.isValid());
    EXPECT_EQ(all[3].error, cancelled);
    EXPECT_TRUE(all[3].identifier.isEmpty());
    // These scripts named no identifier, so the queue made one. The endings 4 and 5 match the
    // places of these payments among the five, not a count of identifiers made.
    EXPECT_EQ(all[5].identifier, "1000000000000004");
    EXPECT_EQ(all[7].identifier, "1000000000000005");
    EXPECT_NE(all[1].paymentKey, all[3].paymentKey);
    for (bool main : observer.onMainThread)
        EXPECT_TRUE(main);

    EXPECT_EQ(queue.addedPayments().size(), 5);
    EXPECT_EQ(queue.addedPayments()[0].productIdentifier(), kCoins);
    // Still the receipt of the first script: the payments after it, among them a second purchase,
    // left the file as it was.
    EXPECT_EQ(os::appReceipt(), QByteArray("receipt-one"));
    EXPECT_EQ(foundation_test::permissionBits(os::appReceiptPath()), 0600);
    // Purchased, failed, restored and the second purchase wait to be finished.
    EXPECT_EQ(queue.transactions().size(), 4);
}

// The result of finishTransaction tells whether something was finished, while finishCalls keeps
// the refused calls too.
TEST_F(FakePaymentQueueTest, FinishCallsAreRecordedAndOnlyUnfinishedOnesFinish) {
    queue.addPayment(os::Payment::paymentWithProduct(coinPack()));
    ASSERT_TRUE(tltest::waitUntil([&] { return observer.has(PaymentTransactionState::Purchased); }));
    // The same payment in its earlier state. Finishing it is refused and must leave the purchase
    // waiting, or the next call could not succeed.
    const os::PaymentTransaction purchasing = observer.all()[0];
    const os::PaymentTransaction purchased = *observer.last(PaymentTransactionState::Purchased);

    EXPECT_FALSE(queue.finishTransaction(purchasing));
    EXPECT_TRUE(queue.finishTransaction(purchased));
    EXPECT_FALSE(queue.finishTransaction(purchased));
    // One refused, one done and one repeated call make three; index 1 is the one that took effect.
    ASSERT_EQ(queue.finishCalls().size(), 3);
    EXPECT_EQ(queue.finishCalls()[1].identifier, purchased.identifier);
    EXPECT_TRUE(queue.transactions().isEmpty());
}

// What is unfinished lives in the data root, not in the queue object, so a second queue on the
// same root can hand it out again.
TEST_F(FakePaymentQueueTest, ARestartOnTheSameDataRootHandsTheUnfinishedToNewObservers) {
    queue.addPayment(os::Payment::paymentWithProduct(coinPack()));
    ASSERT_TRUE(tltest::waitUntil([&] { return observer.has(PaymentTransactionState::Purchased); }));
    const os::PaymentTransaction purchased = *observer.last(PaymentTransactionState::Purchased);

    {
        FakePaymentQueue restarted;
        RecordingObserver pageOne;
        RecordingObserver pageTwo;
        restarted.addTransactionObserver(&pageOne);
        restarted.addTransactionObserver(&pageTwo);
        // Each observer is told on its own, so both must be waited for before either is checked.
        ASSERT_TRUE(tltest::waitUntil([&] { return !pageOne.updates.isEmpty() && !pageTwo.updates.isEmpty(); }));
        for (const RecordingObserver* page : {&pageOne, &pageTwo}) {
            // Only the purchased state comes back. The purchasing update that the fixture's
            // observer saw earlier is not replayed.
            ASSERT_EQ(page->all().size(), 1);
            EXPECT_EQ(page->all()[0].identifier, purchased.identifier);
            EXPECT_EQ(page->all()[0].paymentKey, purchased.paymentKey);
            EXPECT_EQ(page->all()[0].state, PaymentTransactionState::Purchased);
        }
        // A copy received by one observer is enough to finish the transaction for both.
        EXPECT_TRUE(restarted.finishTransaction(pageOne.all()[0]));
        restarted.removeTransactionObserver(&pageOne);
        restarted.removeTransactionObserver(&pageTwo);
    }
    // A third queue has to start from the data root again, so its silence shows that the finish
    // was stored and not merely remembered by the queue that did it.
    FakePaymentQueue later;
    RecordingObserver page;
    later.addTransactionObserver(&page);
    tltest::settle();
    EXPECT_TRUE(page.updates.isEmpty());
    later.removeTransactionObserver(&page);
}

// Transactions handed in together stay together and in order, though neither was started with
// addPayment.
TEST_F(FakePaymentQueueTest, AnUpdateOfSeveralTransactionsArrivesWhole) {
    os::PaymentTransaction failed{{}, kCoins, 1, PaymentTransactionState::Failed,
                                  os::paymentError(os::PaymentErrorUnknown, "x"), {}, "key-1"};
    os::PaymentTransaction purchased{"T-9", kCoins, 1, PaymentTransactionState::Purchased, std::nullopt,
                                     QDateTime::currentDateTimeUtc(), "key-2"};
    queue.deliverUpdate({failed, purchased});
    ASSERT_TRUE(tltest::waitUntil([&] { return !observer.updates.isEmpty(); }));
    ASSERT_EQ(observer.updates.size(), 1);
    ASSERT_EQ(observer.updates[0].size(), 2);
    EXPECT_EQ(observer.updates[0][0].paymentKey, "key-1");
    EXPECT_EQ(observer.updates[0][1].identifier, "T-9");
    // The failed and the purchased transaction both wait to be finished, even though they came
    // straight from the test.
    EXPECT_EQ(queue.transactions().size(), 2);
}

}  // namespace

namespace {

// The late observer could be told twice: by the update still on its way and by the replay of what
// is unfinished. It must get the purchase once, and the purchasing state not at all, since that is
// nothing to finish.
TEST_F(FakePaymentQueueTest, AnObserverAddedWhileAnUpdateIsOnItsWayIsToldOfItOnce) {
    const os::PaymentTransaction purchased{"T-7", kCoins, 1, PaymentTransactionState::Purchased, std::nullopt,
                                           QDateTime::currentDateTimeUtc(), "key-7"};
    const os::PaymentTransaction purchasing{{}, kCoins, 1, PaymentTransactionState::Purchasing, std::nullopt, {},
                                            "key-8"};
    // Sent before the late observer is added, with no turn of the event loop in between, so the
    // update is still pending when the observer joins.
    queue.deliverUpdate({purchased, purchasing});
    RecordingObserver late;
    queue.addTransactionObserver(&late);
    tltest::settle();
    // The one observing all along sees the update as it was; the late one the
    // transaction left to finish.
    ASSERT_EQ(observer.all().size(), 2);
    ASSERT_EQ(late.all().size(), 1);
    EXPECT_EQ(late.all()[0].paymentKey, "key-7");
    queue.removeTransactionObserver(&late);
}

}  // namespace
