#pragma once

#include "os/foundation/NotificationCenter.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class TLConversation;

// The messages tab: the logged-in user's stored conversations in store
// order, the IM connection's state in the navigation title, the unread
// total as the tab's badge, the user's course groups merged in as
// conversations, a row's chat (or the news screen) on a tap, deletion by a
// row's swipe button, the contacts list from the left bar button and a QR
// code entry from the right one.
//
// It makes its own tab bar item ("消息"). Once its view has loaded it
// connects to the IM service with a user logged in, and again on
// "UserLogin", "NetworkReachable" and the return to the foreground.
// V9TLTrendViewController is the same screen with the second generation's
// pages and course list.
class TLTrendViewController : public os::ViewController,
                              public os::TableViewDataSource,
                              public os::TableViewDelegate {
    Q_OBJECT
public:
    static inline const QString kCellIdentifier = QStringLiteral("TLTrendListCell");
    static inline const QString kDeleteTitle = QStringLiteral("删除");

    TLTrendViewController();
    ~TLTrendViewController() override;

    bool secondGeneration() const { return m_secondGeneration; }
    os::TableView* tableView() const { return m_tableView; }
    os::Label* titleLabel() const { return m_titleLabel; }
    os::EmptyStateView* emptyState() const { return m_emptyState; }
    const QList<std::shared_ptr<TLConversation>>& trendListDataArray() const { return m_trendListDataArray; }
    // The contacts list the left bar button opened last (null once it closed).
    os::ViewController* contactViewController() const { return m_contactViewController; }

    // Starts an IM connection unless nobody is logged in or the socket is open.
    void IMConnection();
    // "UserLogin" and "NetworkReachable": the user's store, the school's IM
    // switch, then a connection. Nothing while nobody is logged in.
    void userLoginNotification(const os::Notification& notification);
    // "UserLogout": the socket closes, the store object goes, the list empties.
    void userLogoutNotification(const os::Notification& notification);
    // Reloads the list from the store, then the badge and the table.
    void loadMessages(const std::optional<os::Notification>& notification = std::nullopt);
    // Adds a conversation for each of the user's courses with a group chat.
    void loadLearningCourses();
    void loadTeachingCourses();
    // The right bar button: the QR code scanner.
    void QRScanIconTapped();
    // The left bar button: the contacts list.
    void contactIconTapped();
    // A row's "删除": the conversation leaves the list and the store.
    void deleteConversationAtRow(int row);

    int numberOfSectionsInTableView(os::TableView*) override { return 1; }
    int numberOfRowsInSection(os::TableView*, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;
    QList<os::TableViewRowAction> editActionsForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;

protected:
    explicit TLTrendViewController(bool secondGeneration);
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void setTitleText(const QString& text, bool sizeToFit = true);
    void showBadge(qint64 total);
    void applyConversations(QList<std::shared_ptr<TLConversation>> conversations, qint64 total, quint64 load);
    void requestCourses(const QString& relation);
    // After a QR code was scanned: the school's page it names, if any.
    void openScannedCode(const QString& text);
    void openScannedPage(const QString& finalPath);

    bool m_secondGeneration;
    QPointer<os::TableView> m_tableView;
    QPointer<os::Label> m_titleLabel;
    QPointer<os::EmptyStateView> m_emptyState;
    QPointer<os::ViewController> m_contactViewController;
    QList<std::shared_ptr<TLConversation>> m_trendListDataArray;
    // Loads run partly off the main thread: only the latest one is applied.
    quint64 m_loads = 0;
};

// The messages tab of schools of version "8.0.13" and older.
class V9TLTrendViewController : public TLTrendViewController {
    Q_OBJECT
public:
    V9TLTrendViewController() : TLTrendViewController(true) {}
};
