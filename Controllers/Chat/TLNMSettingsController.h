#pragma once

#include "Models/TLSchoolAppData.h"
#include "os/ui/Switch.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>

#include <memory>


// The settings page of a school service account: the account in a head
// and one row, "清空历史记录", which after a confirmation posts
// "ClearMessages" naming the account's conversation (its code); the news
// screen beneath clears it. The page neither touches the store nor closes.
// Portrait only.
class TLNMSettingsController : public os::ViewController,
                               public os::TableViewDataSource,
                               public os::TableViewDelegate {
    Q_OBJECT
public:
    static inline const QString kCellIdentifier = QStringLiteral("TLNMSettingsCell");
    static inline const QString kClearTitle = QStringLiteral("清空历史记录");
    static inline const QString kClearQuestion = QStringLiteral("确认清空历史记录");
    static inline const QString kClearEvent = QStringLiteral("alumni_serviceBulletin_information_deleteHistory");
    // The reminder flag of an account ("1" or "0"), filled with its id.
    static inline const QString kRemindFlagKey = QStringLiteral("RemindFlagArticle_%1");

    explicit TLNMSettingsController(std::shared_ptr<TLSchoolAppData> schoolAppData);

    const std::shared_ptr<TLSchoolAppData>& schoolAppData() const { return m_schoolAppData; }
    os::TableView* tableView() const { return m_tableView; }
    // The account's reminder switch: kept with the page, shown in no row.
    os::Switch* remindSwitch() const { return m_remindSwitch; }
    // Stores the switch's state under the account's reminder key at once.
    void changeSwitch(os::Switch* sender);

    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(os::TableView*, int) override;
    std::optional<double> heightForFooterInSection(os::TableView*, int) override { return 0.1; }
    os::View* viewForHeaderInSection(os::TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

private:
    QString remindFlagKey() const;
    void confirmClear();

    std::shared_ptr<TLSchoolAppData> m_schoolAppData;
    QPointer<os::TableView> m_tableView;
    QPointer<os::Switch> m_remindSwitch;
};
