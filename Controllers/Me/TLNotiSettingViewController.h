#pragma once

#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace os {
class Switch;
}  // namespace os

// The "新消息通知" page: whether the system lets the app post notifications
// (a tap leads to the system settings), and the sound and vibration switches
// for newly received IM messages, stored in TLConfig::notiSettings. The
// permission row is read again whenever the application becomes active, so
// it is fresh when the user comes back from the system settings.
class TLNotiSettingViewController : public os::ViewController,
                                    public os::TableViewDataSource,
                                    public os::TableViewDelegate {
    Q_OBJECT
public:
    static inline const QString kCellIdentifier = QStringLiteral("TLNotiSettingCell");

    TLNotiSettingViewController();
    ~TLNotiSettingViewController() override;

    os::TableView* tableView() const { return m_tableView; }
    // Section 0: the permission row; section 1: sound and vibration.
    const QList<QStringList>& notiSettingArray() const { return m_notiSettingArray; }
    os::Switch* soundSwitch() const { return m_soundSwitch.get(); }
    os::Switch* vibrateSwitch() const { return m_vibrateSwitch.get(); }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

    // Stores the new state of the sound or the vibration switch.
    void changeSwitch(os::Switch* sender);
    // Reloads the permission row.
    void becomeActive();

    int numberOfSectionsInTableView(os::TableView* tableView) override;
    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

private:
    os::TableViewCell* permissionCell();

    QPointer<os::TableView> m_tableView;
    QList<QStringList> m_notiSettingArray;
    // Owned by the page; cells only show them (TLSwitchAccessory).
    std::unique_ptr<os::Switch> m_soundSwitch;
    std::unique_ptr<os::Switch> m_vibrateSwitch;
};
