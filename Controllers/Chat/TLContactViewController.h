#pragma once

#include "Controllers/Chat/TLContactsSupport.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Label.h"
#include "os/ui/SearchController.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <variant>

class TLChatRoomData;
class TLFriendsData;
class TLUserData;
class TLServicesViewController;
class QJsonValue;

// The logged-in user's friends in alphabetical sections under a search
// bar, with fixed entries first. List mode ("校友"): the first section
// opens the discussion groups and the service accounts, a friend opens a
// chat, the search asks the server for users (each with a follow button),
// and a bell opens the friend notices. Pick mode ("选择联系人"): the first
// section opens the group chooser, the search filters the friends, and
// every pick goes to the block (the block's owner closes the screen).
class TLContactViewController : public os::ViewController,
                                public os::TableViewDataSource,
                                public os::TableViewDelegate,
                                public os::SearchControllerDelegate,
                                public os::SearchResultsUpdating {
    Q_OBJECT
public:
    static inline const QString kCellIdentifier = QStringLiteral("TLContactCell");
    static inline const QString kFriendsVerifyNotification = QStringLiteral("FriendsVerify");
    static inline const QString kUserLoginNotification = QStringLiteral("UserLogin");
    // A friend's row or a search result, or a group from the chooser.
    using Picked = std::variant<std::shared_ptr<TLUserData>, std::shared_ptr<TLChatRoomData>>;
    using ContactPicked = std::function<void(Picked picked)>;

    // List mode.
    TLContactViewController();
    // Pick mode.
    explicit TLContactViewController(ContactPicked contactPicked);
    ~TLContactViewController() override;

    bool pickMode() const { return bool(m_contactPicked); }
    os::TableView* tableView() const { return m_tableView; }
    os::TableView* searchResultsTable() const { return m_resultsTable; }
    os::SearchController* searchController() const { return m_searchController; }
    const std::shared_ptr<TLFriendsData>& friendsData() const { return m_friendsData; }
    const TLCollatedContacts& collationedFriendsArray() const { return m_collated; }
    const QList<std::shared_ptr<TLUserData>>& searchUsers() const { return m_searchUsers; }
    // The bell of list mode (null in pick mode).
    os::BarButtonItem* bellItem() const { return m_bell; }

    // The cached list at once, then the server's friends.
    void requestContactData();
    void setFriendsData(std::shared_ptr<TLFriendsData> friendsData);
    void setCollationedFriendsArray(const TLCollatedContacts& collated);
    void requestUserListByQueryString(const QString& text);
    void showContactNotificaton();
    void friendsVerifyMessageReceived();

    void willPresentSearchController(os::SearchController*) override;
    void willDismissSearchController(os::SearchController*) override;
    void updateSearchResultsForSearchController(os::SearchController* searchController) override;

    int numberOfSectionsInTableView(os::TableView* tableView) override;
    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    QString titleForHeaderInSection(os::TableView* tableView, int section) override;
    QStringList sectionIndexTitlesForTableView(os::TableView* tableView) override;
    std::optional<double> heightForHeaderInSection(os::TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

protected:
    TLContactViewController(ContactPicked contactPicked, bool secondGeneration);
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    TLServicesViewController* makeServices(qint64 type) const;
    void pick(Picked picked);

    bool m_secondGeneration;
    ContactPicked m_contactPicked;
    QPointer<os::TableView> m_tableView;
    QPointer<os::TableView> m_resultsTable;
    os::ViewController* m_resultsController = nullptr;
    os::SearchController* m_searchController = nullptr;
    QPointer<os::BarButtonItem> m_bell;
    std::shared_ptr<TLFriendsData> m_friendsData;
    TLCollatedContacts m_collated;
    QList<std::shared_ptr<TLUserData>> m_searchUsers;
    // The text of the last server search asked.
    QString m_searchText;
};

// The second generation's contacts: its rows open the second generation's
// chat and lists, and a failed search reads "搜索失败".
class V9TLContactViewController : public TLContactViewController {
    Q_OBJECT
public:
    V9TLContactViewController() : TLContactViewController({}, true) {}
    explicit V9TLContactViewController(ContactPicked contactPicked)
        : TLContactViewController(std::move(contactPicked), true) {}
};

// A plain view showing a title in its "headTitle" label.
class TLContactHeadView : public os::View {
    Q_OBJECT
public:
    explicit TLContactHeadView(const os::Rect& frame = {});
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    os::Label* headTitle() const { return m_headTitle; }
    void layoutSubviews() override;

private:
    QString m_title;
    os::Label* m_headTitle = nullptr;
};
