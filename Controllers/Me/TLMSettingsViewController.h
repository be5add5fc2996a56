#pragma once

#include "os/purchase/PaymentQueue.h"
#include "os/purchase/ProductsRequest.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class TLUserData;

namespace os {
class Switch;
struct Notification;
}  // namespace os

// The settings page, titled "设置": the entry to the new-message
// notification settings, the switch allowing video over the cellular
// network, the purchase of virtual coins, the app's version and, under
// them, the feedback and about pages; while a user is logged in, a logout
// button under the table.
//
// Shown as the root tabs' fourth tab, pushed from the Me tabs and pushed
// by the web pages' "setting" command. Every settings page observes the
// default payment queue for its whole life, so that purchases left over
// from an earlier run are validated as soon as one exists.
class TLMSettingsViewController : public os::ViewController,
                                  public os::TableViewDataSource,
                                  public os::TableViewDelegate,
                                  public os::PaymentTransactionObserver,
                                  public os::ProductsRequestDelegate {
    Q_OBJECT
public:
    // The rows of the first section, in order.
    enum SettingRow { NotificationRow = 0, CellularRow = 1, CoinsRow = 2, VersionRow = 3 };
    // The rows of the second section.
    enum AccountRow { FeedbackRow = 0, AboutRow = 1 };

    static inline const QString kCellIdentifier = QStringLiteral("TLSettingCell");
    // The pack of virtual coins the page sells.
    static inline const QString kCoinProductIdentifier = QStringLiteral("com.drovalune.coursess");

    TLMSettingsViewController();
    ~TLMSettingsViewController() override;

    os::TableView* tableView() const { return m_tableView; }
    // Sections of row titles.
    const QList<QStringList>& settingsArray() const { return m_settingsArray; }
    // The user the page was last told about; null while nobody is logged in.
    const std::shared_ptr<TLUserData>& userData() const { return m_userData; }
    os::Switch* networkSwitch() const { return m_networkSwitch.get(); }
    // The footer's logout button, null without a user.
    os::View* logoutButton() const { return m_logoutButton; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

    // The Cancel item of a presented page.
    void popLoginViewController();
    // Stores the cellular choice; switched off away from Wi-Fi it pauses the downloads.
    void changeSwitch(os::Switch* sender);
    void userLoggedin(const os::Notification& notification);
    // Asks whether to log out.
    void clickLogoutBtn();
    // Logs out at once and shows the logged-out page on tab 0.
    void userLogout();
    // Rebuilds the rows and the footer and reloads the table.
    void updateTableView();

    // Table source and delegate.
    int numberOfSectionsInTableView(os::TableView* tableView) override;
    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    // ---- Coin purchase (TLMSettingsViewController+Purchase.cpp) ----

    // Starts a purchase: asks for the product when payments are allowed.
    void buy();
    void RequestProductData();
    void productsRequestDidReceiveResponse(os::ProductsRequest* request, const os::ProductsResponse& response) override;
    void requestDidFailWithError(os::ProductsRequest* request, const os::Error& error) override;
    void requestDidFinish(os::ProductsRequest* request) override;
    void paymentQueueUpdatedTransactions(os::PaymentQueue* queue,
                                         const QList<os::PaymentTransaction>& transactions) override;
    // Sends the receipt of a purchased transaction to the school, which
    // credits the coins; the transaction is finished only once the school
    // answers true, so that a refused or lost validation is sent again when
    // a settings page next observes the queue. One validation per
    // transaction runs at a time, whichever page started it.
    void buyCionWithSKPaymentTransaction(const os::PaymentTransaction& transaction);
    // The result alert with one "确定".
    void purchaseTintWithTitle(const QString& title, const QString& message);
    // Whether a validation of the transaction is on its way to the school.
    static bool isValidating(const QString& transactionIdentifier);

private:
    void startObservingPayments();
    void stopObservingPayments();
    void buyForGuestAfterAsking();
    os::TableViewCell* versionCell();

    QPointer<os::TableView> m_tableView;
    QList<QStringList> m_settingsArray;
    std::shared_ptr<TLUserData> m_userData;
    // Owned by the page; a cell only shows it (TLSwitchAccessory).
    std::unique_ptr<os::Switch> m_networkSwitch;
    QPointer<os::View> m_logoutButton;
    QPointer<os::ProductsRequest> m_productsRequest;
    // The queue the page observes (the default one when the page loaded).
    os::PaymentQueue* m_observedQueue = nullptr;
};
