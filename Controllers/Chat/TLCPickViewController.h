#pragma once

#include "TolvaneIM/TLMessageTarget.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class TLConversation;

// The contact picker used to forward a card; the caller shows it inside a
// navigation container. Lists "创建新的聊天" (the contact chooser) and the
// recent conversations of the message store, leaving out service
// accounts and announcements. It only reports the choice: the block's
// owner confirms, sends and dismisses it.
class TLCPickViewController : public os::ViewController,
                              public os::TableViewDataSource,
                              public os::TableViewDelegate {
    Q_OBJECT
public:
    static inline const QString kCellIdentifier = QStringLiteral("contactPickCell");
    static inline const QString kNewChatIdentifier = QStringLiteral("newChatCell");

    explicit TLCPickViewController(QObject* owner = nullptr);
    ~TLCPickViewController() override;

    // Makes this the picker that the IM's forwarding presents.
    static void installAsForwardingPicker();

    // What the cancel button does: dismisses the picker (with its container
    // and any chooser pushed in it).
    void cancel();
    void dismissPickView() { cancel(); }

    // Called on a pick with the picker, the picked record and a conversation
    // number: a recent conversation with its convNo, a person with null, a
    // group with its conversationId (null when it has none). The picker
    // stays on screen; the block's owner dismisses it.
    using ContactPicked =
        std::function<void(TLCPickViewController* picker, TLMessageTarget picked, QString conversationNo)>;
    void setContactPicked(ContactPicked block) { m_contactPicked = std::move(block); }
    const ContactPicked& contactPicked() const { return m_contactPicked; }
    // What picking a row does: hands the record to the block.
    void pick(const TLMessageTarget& picked, const QString& conversationNo);

    os::TableView* tableView() const { return m_tableView; }
    const QList<std::shared_ptr<TLConversation>>& recentContacts() const { return m_recentContacts; }

    int numberOfSectionsInTableView(os::TableView*) override { return 2; }
    int numberOfRowsInSection(os::TableView*, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(os::TableView*, int section) override;
    os::View* viewForHeaderInSection(os::TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    ContactPicked m_contactPicked;
    QPointer<os::TableView> m_tableView;
    QList<std::shared_ptr<TLConversation>> m_recentContacts;
};
