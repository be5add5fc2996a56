// The settings page's coin purchase with the scripted payment queue: the
// products request, each transaction state, the school's validation of
// the receipt (the transaction is finished only after a true answer), the
// guest token, a retry after a restart and two pages observing the queue.
#include "demo/Accounts.h"
#include "tests/Controllers/Me/settings_test_support.h"
#include "tests/support/LogCapture.h"

#include <QPointer>

namespace {

using settingstest::Generation;
using State = os::PaymentTransactionState;

// The scripted replies and the recorded requests are both looked up by this path, so it has to
// match the one the page posts to.
const char* const kValidationPath = "/mapi_v2/Order/validateIAPReceipt";
// The raw bytes the scripted store hands over. The page posts them in Base64, so the tests compare
// the form value with kReceipt.toBase64(), not with this text.
const QByteArray kReceipt = "receipt-of-the-store.c2lnbmVk";
// The first generation's explore page signs the demo school's guest in as the tab bar loads.
const QString kGuestToken = QString::fromLatin1(demo::Accounts::kGuestToken);

// Drives the real settings page between two scripted ends: payments_ plays the store and server_
// plays the school. A test sets the products answer, the payment script and the validation reply
// first and taps the coin row last, since the tap starts the whole chain. What happened is then
// read back from the queue's records and the server's recorded requests.
class SettingsPurchaseTest : public settingstest::SettingsTest {
protected:
    // The default catalogue sells the coin product, so a test that says nothing about products
    // gets as far as the payment. Tests that need another answer replace it after this.
    void SetUp() override {
        settingstest::SettingsTest::SetUp();
        payments_.setProductsResponse(productsResponse({coins()}));
        os::UserDefaults::standard().setValue(TLConfig::kGuestUserTokenKey, kGuestToken);
    }

    // The identifier has to be the page's own constant, because the page looks for that product in
    // the response and refuses to buy when it is absent. The price matters only where two listings
    // of the product are told apart.
    static os::Product coins() {
        return {TLMSettingsViewController::kCoinProductIdentifier, QStringLiteral("98 虚拟货币"),
                QStringLiteral("充值98个虚拟货币"), QStringLiteral("6.00"), QStringLiteral("CNY")};
    }
    // The second member of the response stays empty here; the "nothing sold" case builds its
    // response by hand to put the coin identifier there.
    static os::ProductsResponse productsResponse(QList<os::Product> products) { return {std::move(products), {}}; }
    // The queue plays the states in list order for the next payment. Each script carries kReceipt,
    // whether or not its states ever lead to a validation.
    static os::FakePaymentQueue::PaymentScript script(QList<State> states, const QString& id = {}) {
        os::FakePaymentQueue::PaymentScript s;
        s.states = std::move(states);
        s.transactionIdentifier = id;
        s.receipt = kReceipt;
        return s;
    }

    void answerValidation(int status, const std::string& body) { server_.setReply("POST", kValidationPath, status, body); }
    std::vector<demo::RecordedRequest> validations() const { return requestsTo("POST", kValidationPath); }

    // The coin row tapped on a logged-in user's settings tab.
    TLMSettingsViewController* buyAsUser() {
        // Logging in has to come before the tap: without a user the page asks the guest question
        // first, and no purchase would start from this one tap.
        logIn();
        TLMSettingsViewController* page = openSettingsTab(Generation::First);
        tapRow(page->tableView(), 0, TLMSettingsViewController::CoinsRow);
        return page;
    }
    // Looks the indicator up by its tag in this page's view, so an indicator on another page does
    // not count.
    static bool showsIndicator(TLMSettingsViewController* page) {
        return page->view()->viewWithTag(TLHUDView::kNativeLoadingTag) != nullptr;
    }
    // shownAlert() is asked again at each poll because the alert appears only after the queue and
    // the server have answered. The null check comes first for the time before that.
    bool waitForAlert(const QString& title) {
        return tltest::waitUntil([&] { return shownAlert() && shownAlert()->alertTitle() == title; }, 10000);
    }
    // The unfinished transactions of the queue, by store id.
    QStringList unfinished() const {
        QStringList ids;
        for (const os::PaymentTransaction& t : payments_.transactions())
            ids << t.identifier;
        return ids;
    }
    // Built from the record of finish calls, not from the queue's present content. A transaction
    // finished twice would be listed twice, so comparing with a one-entry list also proves that it
    // was finished once.
    QStringList finished() const {
        QStringList ids;
        for (const os::PaymentTransaction& t : payments_.finishCalls())
            ids << t.identifier;
        return ids;
    }
};

TEST_F(SettingsPurchaseTest, WithoutPaymentsAllowedThePageSaysSoAndAsksForNothing) {
    payments_.setPaymentsAllowed(false);
    TLMSettingsViewController* page = buyAsUser();
    // Read with no wait: the page has to put the alert up during the tap itself.
    os::AlertController* alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("提示"));
    EXPECT_EQ(alert->message(), QStringLiteral("您的手机没有打开程序内付费购买"));
    EXPECT_EQ(buttonTitles(alert), QStringList{QStringLiteral("关闭")});
    EXPECT_FALSE(showsIndicator(page));
    EXPECT_TRUE(payments_.productsRequests().isEmpty());
    tapAlertButton(QStringLiteral("关闭"));
    EXPECT_EQ(shownAlert(), nullptr);
}

TEST_F(SettingsPurchaseTest, EachTransactionStateGetsItsHandling) {
    // Set for all cases, so a state that should not be validated would be answered and show up in
    // the counts instead of failing for lack of a reply.
    answerValidation(200, "true");
    const struct {
        const char* name;
        QList<State> states;
        int validations;
        // An empty list means no finish call, while a list holding one empty string means one
        // finish call for a transaction without a store id. The failed case expects the latter,
        // although its script names an id.
        QStringList finishedIds;
        QString alert;
    } cases[] = {
        {"purchasing", {State::Purchasing}, 0, {}, QString()},
        {"deferred", {State::Purchasing, State::Deferred}, 0, {}, QString()},
        {"failed", {State::Purchasing, State::Failed}, 0, {QString()}, QString()},
        {"restored", {State::Purchasing, State::Restored}, 0, {QStringLiteral("900000000000001")}, QString()},
        {"purchased", {State::Purchasing, State::Purchased}, 1, {QStringLiteral("900000000000001")},
         QStringLiteral("支付成功")},
    };
    // The cases share one fixture and the queue's records keep growing, so finish calls and
    // product requests are measured from their counts at the start of a case. The server's
    // requests are cleared instead, which lets validations() be compared directly.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.clearRequests();
        payments_.queuePaymentScript(script(c.states, QStringLiteral("900000000000001")));
        const qsizetype finishedBefore = payments_.finishCalls().size();
        const qsizetype productsBefore = payments_.productsRequests().size();
        TLMSettingsViewController* page = buyAsUser();
        // The indicator goes with the first transaction update.
        ASSERT_TRUE(tltest::waitUntil([&] { return payments_.addedPayments().size() > 0 && !showsIndicator(page); }));
        ASSERT_EQ(payments_.productsRequests().size(), productsBefore + 1);
        EXPECT_EQ(payments_.productsRequests().last(), QSet<QString>{TLMSettingsViewController::kCoinProductIdentifier});
        EXPECT_EQ(payments_.addedPayments().last().productIdentifier(), TLMSettingsViewController::kCoinProductIdentifier);
        // Lets late work come to an end, so that a count of zero validations or a missing alert
        // below means it did not happen, not that it has not happened yet.
        toolstest::settle();

        EXPECT_EQ(int(validations().size()), c.validations);
        QStringList finishedNow;
        // Reads only what this case added. Before "purchased", for example, the failed and
        // restored cases have made one finish call each, so finishedBefore is 2 and only the entry
        // at index 2 is taken.
        for (qsizetype i = finishedBefore; i < payments_.finishCalls().size(); ++i)
            finishedNow << payments_.finishCalls().at(i).identifier;
        EXPECT_EQ(finishedNow, c.finishedIds);
        // Holds for the purchasing and deferred cases too, where no finish call was made: the
        // queue does not list a payment in those states as a transaction.
        EXPECT_TRUE(payments_.transactions().isEmpty());
        if (c.alert.isEmpty()) {
            EXPECT_EQ(shownAlert(), nullptr);
        } else {
            ASSERT_NE(shownAlert(), nullptr);
            EXPECT_EQ(shownAlert()->alertTitle(), c.alert);
            EXPECT_EQ(shownAlert()->message(), QStringLiteral("你已经充值了98个虚拟货币"));
            EXPECT_EQ(buttonTitles(shownAlert()), QStringList{QStringLiteral("确定")});
            tapAlertButton(QStringLiteral("确定"));
        }
    }
}

TEST_F(SettingsPurchaseTest, APurchaseIsFinishedOnlyAfterTheSchoolAnswersTrue) {
    // A held reply records the request but keeps the answer back until releaseHeld(), which opens
    // a gap in which the unfinished state can be checked.
    server_.setReply("POST", kValidationPath, demo::Reply::held(demo::Reply::json(200, "true")));
    payments_.queuePaymentScript(script({State::Purchasing, State::Purchased}, QStringLiteral("700000000000007")));
    buyAsUser();
    ASSERT_TRUE(waitForRequests(server_, "POST", kValidationPath));

    // The receipt, the transaction and the user's token went to the school.
    const demo::RecordedRequest request = validations().front();
    EXPECT_EQ(request.formValue("receipt-data"), kReceipt.toBase64().toStdString());
    EXPECT_EQ(request.formValue("transaction_id"), "700000000000007");
    EXPECT_EQ(request.header("token"), tabtest::TabTest::kUserToken);

    // Nothing is finished while the school has not answered.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
    // Runs what is already queued, so a page that finished the transaction on sending the request
    // would be caught by the next two checks.
    toolstest::drainEvents();
    EXPECT_TRUE(payments_.finishCalls().isEmpty());
    EXPECT_EQ(unfinished(), QStringList{QStringLiteral("700000000000007")});

    server_.releaseHeld();
    ASSERT_TRUE(waitForAlert(QStringLiteral("支付成功")));
    // Checked as soon as the alert is up, with no settling in between: the finish call has to be
    // made by the time the user reads of success.
    EXPECT_EQ(finished(), QStringList{QStringLiteral("700000000000007")});
    EXPECT_TRUE(payments_.transactions().isEmpty());
}

TEST_F(SettingsPurchaseTest, AnyAnswerButTrueShowsPaymentFailedAndKeepsTheTransaction) {
    // The first three answers all have status 200, so the status alone must not count as a
    // confirmation; only the body true does.
    const struct {
        const char* name;
        demo::Reply reply;
        // Empty where the exact wording is not fixed; the alert must then still carry some text.
        QString message;
    } cases[] = {
        {"the school's error", demo::Reply::json(200, R"({"error":{"code":"500","message":"收据校验失败"}})"),
         QStringLiteral("收据校验失败")},
        {"false", demo::Reply::json(200, "false"), QStringLiteral("网校未确认本次充值，将在下次打开设置时重新提交")},
        {"an object", demo::Reply::json(200, R"({"credited":98})"),
         QStringLiteral("网校未确认本次充值，将在下次打开设置时重新提交")},
        {"no answer", demo::Reply::drop(), QString()},
    };
    // Gives each case its own store id, 800000000000001 to 800000000000004, so unfinished() shows
    // that the transaction kept is the one of this case.
    int payment = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.clearRequests();
        const qsizetype finishedBefore = payments_.finishCalls().size();
        const QString id = QStringLiteral("80000000000000%1").arg(++payment);
        server_.setReply("POST", kValidationPath, c.reply);
        payments_.queuePaymentScript(script({State::Purchasing, State::Purchased}, id));
        buyAsUser();
        ASSERT_TRUE(waitForAlert(QStringLiteral("支付失败")));
        if (!c.message.isEmpty())
            EXPECT_EQ(shownAlert()->message(), c.message);
        else
            EXPECT_FALSE(shownAlert()->message().isEmpty());
        toolstest::settle();
        // (A connection cut before the answer may be tried again by the
        // HTTP client itself.)
        EXPECT_FALSE(validations().empty());
        // Compared with the count at the start of the case because the test itself finishes each
        // transaction at the end of the loop.
        EXPECT_EQ(payments_.finishCalls().size(), finishedBefore);
        EXPECT_EQ(unfinished(), QStringList{id});
        // The next case waits for an alert with the same title, so this one has to be gone or that
        // wait could end on it too early.
        tapAlertButton(QStringLiteral("确定"));
        // Out of the way of the next case, which would validate it again.
        payments_.finishTransaction(payments_.transactions().first());
    }
}

TEST_F(SettingsPurchaseTest, AGuestBuysWithTheGuestTokenAfterTheQuestion) {
    answerValidation(200, "true");
    payments_.queuePaymentScript(script({State::Purchasing, State::Purchased}, QStringLiteral("600000000000006")));
    TLMSettingsViewController* page = openSettingsTab(Generation::First);
    // Makes sure that the page has no user, which is the condition for the guest question.
    ASSERT_EQ(page->userData(), nullptr);

    // "取消" buys nothing.
    tapRow(page->tableView(), 0, TLMSettingsViewController::CoinsRow);
    os::AlertController* question = shownAlert();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->alertTitle(), QStringLiteral("购买虚拟货币"));
    EXPECT_EQ(question->message(), QStringLiteral("你想要以游客身份购买吗"));
    EXPECT_EQ(buttonTitles(question), (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    EXPECT_EQ(question->actions().first().style, os::AlertAction::Style::Cancel);
    tapAlertButton(QStringLiteral("取消"));
    // The cancelled question must leave no trace at the store: the products request is the first
    // step of a purchase, so none may have been made.
    EXPECT_TRUE(payments_.productsRequests().isEmpty());
    EXPECT_FALSE(showsIndicator(page));

    // "确定" buys for the guest account.
    tapRow(page->tableView(), 0, TLMSettingsViewController::CoinsRow);
    tapAlertButton(QStringLiteral("确定"));
    // The total is 1 after both taps, so only the confirmed one asked for products. It is checked
    // without a wait because the request goes out during the tap.
    EXPECT_EQ(payments_.productsRequests().size(), 1);
    ASSERT_TRUE(waitForAlert(QStringLiteral("支付成功")));
    ASSERT_EQ(validations().size(), 1u);
    // The guest's token takes the place of a user's in the same header, so the school can tell
    // which account to credit.
    EXPECT_EQ(validations().front().header("token"), kGuestToken.toStdString());
    EXPECT_EQ(finished(), QStringList{QStringLiteral("600000000000006")});
}

TEST_F(SettingsPurchaseTest, ARefusedValidationIsSentAgainAfterARestartOnTheSameDataRoot) {
    // A refused validation is what leaves the transaction unfinished for the next launch to find.
    answerValidation(200, R"({"error":{"code":"500","message":"稍后再试"}})");
    payments_.queuePaymentScript(script({State::Purchasing, State::Purchased}, QStringLiteral("500000000000005")));
    buyAsUser();
    ASSERT_TRUE(waitForAlert(QStringLiteral("支付失败")));
    tapAlertButton(QStringLiteral("确定"));
    toolstest::settle();
    ASSERT_EQ(validations().size(), 1u);

    // The next launch: a new queue on the same data root and a new settings page.
    server_.clearRequests();
    answerValidation(200, "true");
    {
        // Gets no script and no payment: the one transaction it holds was read back from the data
        // root where the first queue left it.
        os::FakePaymentQueue restarted;
        // Makes the restarted queue the one the app uses while the scope lasts. It is declared
        // after the queue and so is destroyed before it.
        os::PaymentQueueOverride scope(restarted);
        EXPECT_EQ(restarted.transactions().size(), 1);
        // Nothing is tapped here. Opening the page is enough, as it starts observing and is given
        // the unfinished transaction.
        openSettingsTab(Generation::First);
        ASSERT_TRUE(waitForAlert(QStringLiteral("支付成功")));
        ASSERT_EQ(validations().size(), 1u);
        EXPECT_EQ(validations().front().formValue("transaction_id"), "500000000000005");
        EXPECT_EQ(validations().front().formValue("receipt-data"), kReceipt.toBase64().toStdString());
        ASSERT_EQ(restarted.finishCalls().size(), 1);
        EXPECT_EQ(restarted.finishCalls().front().identifier, QStringLiteral("500000000000005"));
        // The page observes the restarted queue, which is destroyed at the end of this block.
        // Taking the page down and draining the events lets it go first.
        window()->setRootViewController(nullptr);
        toolstest::drainEvents();
    }
    // Finished for good: a third launch has nothing left to validate.
    os::FakePaymentQueue third;
    EXPECT_TRUE(third.transactions().isEmpty());
}

TEST_F(SettingsPurchaseTest, TwoObservingPagesValidateATransactionOnce) {
    // The tab and a page pushed from the Me tab both observe the queue.
    answerValidation(200, R"({"error":{"code":"500","message":"稍后再试"}})");
    payments_.queuePaymentScript(script({State::Purchasing, State::Purchased}, QStringLiteral("400000000000004")));
    logIn();
    TLMSettingsViewController* tab = openSettingsTab(Generation::First);
    TLMSettingsViewController* pushed = pushSettingsOnMeTab();
    // Both pages have to be alive at once, or the single validation below would prove nothing.
    ASSERT_NE(tab, pushed);
    tapRow(pushed->tableView(), 0, TLMSettingsViewController::CoinsRow);
    ASSERT_TRUE(waitForAlert(QStringLiteral("支付失败")));
    toolstest::settle();
    // Both pages are told of the purchase, yet only one of them may send the receipt.
    EXPECT_EQ(validations().size(), 1u);
    tapAlertButton(QStringLiteral("确定"));

    // A page that comes while a validation is on its way leaves it alone.
    server_.clearRequests();
    server_.setReply("POST", kValidationPath, demo::Reply::held(demo::Reply::json(200, "true")));
    // The refused transaction is still unfinished, so a new page on the Me tab takes it up again,
    // this time against a held reply.
    tabs()->navigationControllerAt(1)->pushViewController(new TLMSettingsViewController, false);
    ASSERT_TRUE(waitForRequests(server_, "POST", kValidationPath));
    // Asked of the class with a transaction id and not of a page, so any page can learn that
    // another has the validation in hand.
    EXPECT_TRUE(TLMSettingsViewController::isValidating(QStringLiteral("400000000000004")));
    tabs()->navigationControllerAt(1)->pushViewController(new TLMSettingsViewController, false);
    // Gives the newest page its chance to send a second request while the first is still
    // unanswered.
    toolstest::drainEvents();
    server_.releaseHeld();
    ASSERT_TRUE(waitForAlert(QStringLiteral("支付成功")));
    toolstest::settle();
    EXPECT_EQ(validations().size(), 1u);
    // The mark has to go once the answer is in; were it left, later pages would pass over the
    // transaction if it had stayed unfinished.
    EXPECT_FALSE(TLMSettingsViewController::isValidating(QStringLiteral("400000000000004")));
    EXPECT_EQ(finished(), QStringList{QStringLiteral("400000000000004")});
}

TEST_F(SettingsPurchaseTest, APageGoneBeforeTheAnswerStillFinishesTheCreditedTransaction) {
    server_.setReply("POST", kValidationPath, demo::Reply::held(demo::Reply::json(200, "true")));
    payments_.queuePaymentScript(script({State::Purchasing, State::Purchased}, QStringLiteral("300000000000003")));
    logIn();
    // The settings tab is never shown: only the pushed page observes.
    installNew(Generation::First);
    // Turns null when the page is deleted, which lets the test prove below that the page is really
    // gone and not just off the screen.
    QPointer<TLMSettingsViewController> pushed(pushSettingsOnMeTab());
    tapRow(pushed->tableView(), 0, TLMSettingsViewController::CoinsRow);
    ASSERT_TRUE(waitForRequests(server_, "POST", kValidationPath));
    tabs()->navigationControllerAt(1)->popToRootViewControllerAnimated(false);
    toolstest::drainEvents();
    ASSERT_TRUE(pushed.isNull());

    // The answer now comes in with its page already deleted, so finishing the transaction cannot
    // depend on that page.
    server_.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return !payments_.finishCalls().isEmpty(); }, 10000));
    EXPECT_EQ(finished(), QStringList{QStringLiteral("300000000000003")});
}

TEST_F(SettingsPurchaseTest, AResponseWithoutTheProductRemovesTheIndicatorAndSaysSo) {
    const os::Product other{QStringLiteral("com.drovalune.other"), QStringLiteral("other"), QString(),
                            QStringLiteral("1.00"), QStringLiteral("CNY")};
    const struct {
        const char* name;
        os::ProductsResponse response;
    } cases[] = {
        {"nothing sold", os::ProductsResponse{{}, {TLMSettingsViewController::kCoinProductIdentifier}}},
        {"another product only", productsResponse({other})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the message of the case before, so that hudText() below can only be this case's.
        letMessagesGo();
        payments_.setProductsResponse(c.response);
        TLMSettingsViewController* page = buyAsUser();
        ASSERT_TRUE(tltest::waitUntil([&] { return !showsIndicator(page); }));
        EXPECT_EQ(hudText(), QStringLiteral("虚拟货币暂时无法购买"));
        // No payment has been added in either case, so the wait further down for a non-empty list
        // can only be met by the last purchase.
        EXPECT_TRUE(payments_.addedPayments().isEmpty());
    }

    // The last of several listings of the product is bought.
    letMessagesGo();
    // The same identifier at another price. The payment carries the product it was made from, so
    // 7.00 instead of 6.00 shows which listing was chosen.
    os::Product second = coins();
    second.price = QStringLiteral("7.00");
    payments_.setProductsResponse(productsResponse({other, coins(), second}));
    // Stops at Purchasing, so no receipt is sent; only the added payment matters here.
    payments_.queuePaymentScript(script({State::Purchasing}));
    buyAsUser();
    ASSERT_TRUE(tltest::waitUntil([&] { return !payments_.addedPayments().isEmpty(); }));
    EXPECT_EQ(payments_.addedPayments().front().product.price, QStringLiteral("7.00"));
}

TEST_F(SettingsPurchaseTest, AFailedProductsRequestRemovesTheIndicatorAndShowsNothing) {
    // The request itself fails here, unlike a response that lacks the product: the page shows no
    // message for it.
    payments_.setProductsError(os::paymentError(os::PaymentErrorUnknown, QStringLiteral("the store is closed")));
    logIn();
    TLMSettingsViewController* page = openSettingsTab(Generation::First);
    page->buy();
    // Checked right after buy(), before the error can arrive, since the later wait for its removal
    // would also pass if the indicator had never been shown.
    EXPECT_TRUE(showsIndicator(page));
    ASSERT_TRUE(tltest::waitUntil([&] { return !showsIndicator(page); }));
    toolstest::settle();
    EXPECT_EQ(hudText(), QString());
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_TRUE(payments_.addedPayments().isEmpty());
}

TEST_F(SettingsPurchaseTest, SeveralTransactionsInOneUpdateAreHandledInOrder) {
    logIn();
    TLMSettingsViewController* page = openSettingsTab(Generation::First);
    // Shown by hand because the update below is delivered without a purchase; otherwise there
    // would be no indicator for it to remove.
    TLHUDView::showNativeLoading(page->view());
    os::PaymentTransaction failed;
    // The failed transaction has no store id, so the two are told apart by their payment keys.
    failed.paymentKey = QStringLiteral("key-failed");
    failed.productIdentifier = TLMSettingsViewController::kCoinProductIdentifier;
    failed.state = State::Failed;
    os::PaymentTransaction restored = failed;
    restored.paymentKey = QStringLiteral("key-restored");
    restored.identifier = QStringLiteral("200000000000002");
    restored.state = State::Restored;
    // Both transactions go out in one update, so the page has to work through the list and not
    // stop after the failed one.
    payments_.deliverUpdate({failed, restored});
    ASSERT_TRUE(tltest::waitUntil([&] { return payments_.finishCalls().size() == 2; }));
    EXPECT_EQ(payments_.finishCalls().at(0).paymentKey, QStringLiteral("key-failed"));
    EXPECT_EQ(payments_.finishCalls().at(1).paymentKey, QStringLiteral("key-restored"));
    EXPECT_FALSE(showsIndicator(page));
    toolstest::settle();
    // Neither state is Purchased, so no receipt may go to the school.
    EXPECT_TRUE(validations().empty());
}

TEST_F(SettingsPurchaseTest, NoReceiptOrTokenReachesALogLine) {
    // Capturing starts before the purchase, so the lines of the whole run, from login to the
    // refused validation, are searched.
    tltest::LogCapture log;
    answerValidation(200, R"({"error":{"code":"500","message":"稍后再试"}})");
    payments_.queuePaymentScript(script({State::Purchasing, State::Purchased}, QStringLiteral("100000000000001")));
    buyAsUser();
    ASSERT_TRUE(waitForAlert(QStringLiteral("支付失败")));
    toolstest::settle();
    const QString lines = log.captured().join('\n');
    // The receipt is looked for both as raw bytes and in the Base64 form that is posted, since
    // either could end up in a line that prints the request.
    EXPECT_FALSE(lines.contains(QString::fromLatin1(kReceipt)));
    EXPECT_FALSE(lines.contains(QString::fromLatin1(kReceipt.toBase64())));
    EXPECT_FALSE(lines.contains(QString::fromLatin1(tabtest::TabTest::kUserToken)));
}

}  // namespace
