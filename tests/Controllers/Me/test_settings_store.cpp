// The coin purchase end to end: the local store against the demo school's
// store, confirmed in its alert, and the school's receipt check crediting
// the coins to the account once.
#include "demo/Accounts.h"
#include "os/purchase/LocalStore.h"
#include "tests/Controllers/Me/settings_test_support.h"

#include <optional>

namespace {

using settingstest::Generation;

// Runs the page against the real local queue, which talks to the store installed in the demo
// server, so receipts are issued and checked and not scripted. The data root and the server last
// for the whole test while launchQueue() replaces the queue, which is how a restart is played.
// Credits are read from the server's accounts, open transactions from the queue.
class SettingsStoreTest : public settingstest::SettingsTest {
protected:
    // The store's address and the guest token have to be in the user defaults before
    // launchQueue(), as the queue is constructed without being given an address.
    void SetUp() override {
        settingstest::SettingsTest::SetUp();
        store_ = &server_.installStore();
        os::UserDefaults::standard().setValue(os::LocalPaymentQueue::kStoreBaseURLKey,
                                              server_.urlString(QStringLiteral("store/")));
        os::UserDefaults::standard().setValue(TLConfig::kGuestUserTokenKey,
                                              QString::fromLatin1(demo::Accounts::kGuestToken));
        launchQueue();
    }
    // The override refers to the queue, so it is taken away before the queue is destroyed.
    void TearDown() override {
        settingstest::SettingsTest::TearDown();
        queueScope_.reset();
        queue_.reset();
    }

    // The store's queue as a launch makes it, on this test's data root.
    void launchQueue() {
        // There are no tabs on the first call, from SetUp(). On later calls the old pages still
        // observe the old queue and have to be gone before it is replaced.
        if (tabs()) {
            window()->setRootViewController(nullptr);
            toolstest::drainEvents();
        }
        // Reset before the assignment below destroys the old queue, which the override would
        // otherwise still name.
        queueScope_.reset();
        queue_ = std::make_unique<os::LocalPaymentQueue>();
        queueScope_.emplace(*queue_);
    }

    // The identifier is the account whose coins the tests read, and the token is what the requests
    // carry; the two have to belong to the same student.
    void logInAsTheDemoStudent() {
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QStringLiteral("3");
        TLConfig::sharedConfig()->setUserData(user);
        TLConfig::sharedConfig()->setUserToken(QString::fromLatin1(demo::Accounts::kStudentToken));
    }

    // The coin row on the settings tab, and "购买" in the store's confirmation.
    void buyOnce(TLMSettingsViewController* page) {
        tapRow(page->tableView(), 0, TLMSettingsViewController::CoinsRow);
        if (!page->userData())
            tapAlertButton(QStringLiteral("确定"));
        // A failed ASSERT returns only from this helper, so the caller goes on and fails at its
        // own wait for the alert.
        ASSERT_TRUE(tltest::waitUntil([&] { return queue_->confirmationAlert() != nullptr; }, 10000));
        queue_->confirmationAlert()->tapAction(1);
    }
    bool waitForAlert(const QString& title) {
        return tltest::waitUntil([&] { return shownAlert() && shownAlert()->alertTitle() == title; }, 10000);
    }
    std::vector<demo::RecordedRequest> validations() const {
        return requestsTo("POST", demo::StoreService::kValidatePath);
    }

    // Owned by server_; only borrowed here.
    demo::StoreService* store_ = nullptr;
    std::unique_ptr<os::LocalPaymentQueue> queue_;
    // Declared after queue_ so that it is also destroyed before it.
    std::optional<os::PaymentQueueOverride> queueScope_;
};

TEST_F(SettingsStoreTest, APurchaseIsCreditedOnceToTheUserOrTheGuest) {
    const struct {
        const char* name;
        bool user;
        const char* accountId;
    } cases[] = {
        {"the demo student", true, "3"},
        {"the guest", false, "9001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.clearRequests();
        // The count covers all accounts: it is 0 before the student's purchase and 1 before the
        // guest's, so each case checks for one more. The coins are kept per account and are
        // compared with 98 directly.
        const size_t creditedBefore = store_->creditedCount();
        if (c.user)
            logInAsTheDemoStudent();
        else
            TLTools::userLogoutActionWithUserData(nullptr, QString());
        TLMSettingsViewController* page = openSettingsTab(Generation::First);
        ASSERT_EQ(page->userData() != nullptr, c.user);
        buyOnce(page);
        ASSERT_TRUE(waitForAlert(QStringLiteral("支付成功")));
        EXPECT_EQ(shownAlert()->message(), QStringLiteral("你已经充值了98个虚拟货币"));
        tapAlertButton(QStringLiteral("确定"));
        toolstest::settle();

        EXPECT_EQ(server_.accounts().coinsOf(c.accountId), 98);
        EXPECT_EQ(store_->creditedCount(), creditedBefore + 1);
        EXPECT_EQ(validations().size(), 1u);
        EXPECT_TRUE(queue_->transactions().isEmpty());

        // A later launch has nothing left to send: the coins stay credited once.
        launchQueue();
        openSettingsTab(Generation::First);
        toolstest::settle();
        // Still the one request from the purchase, since the requests were not cleared before this
        // launch.
        EXPECT_EQ(validations().size(), 1u);
        EXPECT_EQ(server_.accounts().coinsOf(c.accountId), 98);
    }
}

TEST_F(SettingsStoreTest, ATamperedReceiptIsRefusedAndTheTransactionWaitsForTheNextLaunch) {
    logInAsTheDemoStudent();
    // The first answer is lost to a school error, so the purchase stays unfinished.
    server_.setReply("POST", demo::StoreService::kValidatePath, 200,
                     R"({"error":{"code":500,"message":"网校暂时无法处理"}})");
    buyOnce(openSettingsTab(Generation::First));
    ASSERT_TRUE(waitForAlert(QStringLiteral("支付失败")));
    tapAlertButton(QStringLiteral("确定"));
    toolstest::settle();
    ASSERT_EQ(queue_->transactions().size(), 1);
    const QString transaction = queue_->transactions().first().identifier;
    const std::optional<QByteArray> receipt = os::appReceipt();
    // The dot parts the payload from the signature; the two changes below each touch one side of
    // it.
    ASSERT_TRUE(receipt && receipt->contains('.'));
    // Takes the fixed error away, so the store's own receipt check answers from here on.
    server_.removeReply("POST", demo::StoreService::kValidatePath);

    // Tampered receipts, sent at the next launches: refused, nothing credited.
    QByteArray payloadChanged = *receipt;
    // Always yields a different byte: an 'e' becomes 'f' and anything else becomes 'e'. The last
    // byte is changed in the same manner below.
    payloadChanged[0] = payloadChanged[0] == 'e' ? 'f' : 'e';
    QByteArray signatureChanged = *receipt;
    signatureChanged[signatureChanged.size() - 1] = signatureChanged.back() == '0' ? '1' : '0';
    for (const QByteArray& tampered : {payloadChanged, signatureChanged}) {
        server_.clearRequests();
        // Replaces the stored receipt, which the page of the next launch reads and posts with the
        // unchanged transaction id.
        ASSERT_TRUE(os::FakePaymentQueue::setReceipt(tampered));
        launchQueue();
        openSettingsTab(Generation::First);
        ASSERT_TRUE(waitForAlert(QStringLiteral("支付失败")));
        EXPECT_EQ(shownAlert()->message(), QStringLiteral("收据无效"));
        tapAlertButton(QStringLiteral("确定"));
        toolstest::settle();
        ASSERT_EQ(validations().size(), 1u);
        EXPECT_EQ(validations().front().formValue("transaction_id"), transaction.toStdString());
        EXPECT_EQ(server_.accounts().coinsOf("3"), 0);
        // A refusal must not finish the transaction, or the good receipt would have nothing left
        // to be sent for.
        EXPECT_EQ(queue_->transactions().size(), 1);
    }

    // The store's own receipt at the next launch: credited, and finished.
    ASSERT_TRUE(os::FakePaymentQueue::setReceipt(*receipt));
    launchQueue();
    openSettingsTab(Generation::First);
    ASSERT_TRUE(waitForAlert(QStringLiteral("支付成功")));
    toolstest::settle();
    // 98 and not more: the three refused attempts before it have added nothing.
    EXPECT_EQ(server_.accounts().coinsOf("3"), 98);
    EXPECT_TRUE(queue_->transactions().isEmpty());
}

}  // namespace
