#pragma once

#include "Controllers/Chat/TLContactsSupport.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QPointer>

#include <functional>
#include <memory>

class TLChatRoomData;
class TLSchoolAppData;

// One list screen of two types: 0 the discussion groups (the user's course
// and classroom chat rooms in alphabetical sections by title), 1 the
// school's service accounts in server order. Shows its cached list, then
// asks the server, each time it is about to be shown. With a pick block,
// a discussion group's tap hands the room to the block.
class TLServicesViewController : public os::ViewController,
                                 public os::TableViewDataSource,
                                 public os::TableViewDelegate {
    Q_OBJECT
public:
    static inline const QString kCellIdentifier = QStringLiteral("serviceCell");
    enum ListType : qint64 { DiscussionGroups = 0, ServiceAccounts = 1 };

    explicit TLServicesViewController(qint64 listType);
    ~TLServicesViewController() override;

    qint64 listType() const { return m_listType; }
    using ContactPicked = std::function<void(std::shared_ptr<TLChatRoomData>)>;
    void setContactPicked(ContactPicked block) { m_contactPicked = std::move(block); }
    const ContactPicked& contactPicked() const { return m_contactPicked; }

    os::TableView* tableView() const { return m_tableView; }
    const QList<std::shared_ptr<TLSchoolAppData>>& schoolApps() const { return m_schoolApps; }
    const TLCollatedRooms& rooms() const { return m_rooms; }

    // The cached list at once, then the server's.
    void requestContactListData();
    void setContactListData(const QList<std::shared_ptr<TLSchoolAppData>>& apps);
    void setContactListData(const QList<std::shared_ptr<TLChatRoomData>>& rooms);

    int numberOfSectionsInTableView(os::TableView*) override;
    int numberOfRowsInSection(os::TableView*, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    QString titleForHeaderInSection(os::TableView*, int section) override;
    QStringList sectionIndexTitlesForTableView(os::TableView*) override;
    int sectionForSectionIndexTitle(os::TableView*, const QString&, int index) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

protected:
    TLServicesViewController(qint64 listType, bool secondGeneration);
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    qint64 m_listType;
    bool m_secondGeneration;
    ContactPicked m_contactPicked;
    QPointer<os::TableView> m_tableView;
    QList<std::shared_ptr<TLSchoolAppData>> m_schoolApps;
    TLCollatedRooms m_rooms;
};

// The second generation's list: its rows open the second generation's chat.
class V9TLServicesViewController : public TLServicesViewController {
    Q_OBJECT
public:
    explicit V9TLServicesViewController(qint64 listType) : TLServicesViewController(listType, true) {}
};
