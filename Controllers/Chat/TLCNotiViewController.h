#pragma once

#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class TLNoticeData;

// "好友通知": the logged-in user's "user-follow" notices, at most one row per
// acting user (the first the server lists), in TLContactCell rows with the
// follow-back button. Loads once when its view loads; a failed request
// leaves the list empty.
class TLCNotiViewController : public os::ViewController,
                              public os::TableViewDataSource,
                              public os::TableViewDelegate {
    Q_OBJECT
public:
    static inline const QString kCellIdentifier = QStringLiteral("TLNotificationCell");

    TLCNotiViewController();
    ~TLCNotiViewController() override;

    os::TableView* tableView() const { return m_tableView; }
    const QList<std::shared_ptr<TLNoticeData>>& notisArray() const { return m_notisArray; }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

    // Keeps, from index `beginIndex` on, only the first notice of each
    // acting user, then shows the result.
    void filterRepeatedUser(QList<std::shared_ptr<TLNoticeData>> notices, int beginIndex);

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

private:
    QPointer<os::TableView> m_tableView;
    QList<std::shared_ptr<TLNoticeData>> m_notisArray;
};
