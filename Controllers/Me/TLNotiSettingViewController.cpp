/*
 * Shows the system's notification permission and two switches whose states are kept as "1" or "0"
 * texts in the shared configuration. viewDidLoad reads the stored list into the switches, and from
 * then on each change goes through changeSwitch, which writes the whole list back. The permission
 * is not stored: it is queried whenever its cell is built, so reloading section 0 is enough to
 * refresh it. Both the table and the notification centre call back into the page, and the
 * destructor ends these ties.
 */
#include "Controllers/Me/TLNotiSettingViewController.h"

#include "Controllers/Common/TLGroupedTableViewCell.h"
#include "Controllers/Me/TLSwitchAccessory.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UrlOpener.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/Application.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/Switch.h"

namespace {

// Indexes of TLConfig::notiSettings.
constexpr int kSoundIndex = 0;
// Also the highest index in use: changeSwitch pads the stored list until this index exists.
constexpr int kVibrationIndex = 1;

// The size is checked first because QList::at requires an index inside the list.
bool isOn(const QStringList& settings, int index) {
    return index < settings.size() && settings.at(index) == QLatin1String("1");
}

}  // namespace

TLNotiSettingViewController::TLNotiSettingViewController() = default;

// The activation callback captures this, so it must be gone before the page is. The table may
// outlive the page if something else still holds it, and would then call a dead data source or
// delegate. It is null if the view was never loaded or is already destroyed.
TLNotiSettingViewController::~TLNotiSettingViewController() {
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void TLNotiSettingViewController::loadView() {
    m_tableView = new os::TableView(os::Screen::main().bounds(), os::TableViewStyle::Grouped);
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    // The grouped cells draw their own separators (none under a last cell).
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    setView(m_tableView);
}

void TLNotiSettingViewController::viewDidLoad() {
    setTitle(QStringLiteral("新消息通知"));
    m_tableView->setTableHeaderView(new os::View(os::Rect(0, 0, os::Screen::main().bounds().width(), 15)));
    m_tableView->registerClass(
        [](const QString& identifier) -> os::TableViewCell* {
            return TLGroupedTableViewCell::fromInterfaceFile(identifier);
        },
        kCellIdentifier);

    // Drives the section and row counts and the titles, so it must be filled before the table gets
    // its data source. Changing the order of the second list also means changing the row tests in
    // cellForRowAtIndexPath.
    m_notiSettingArray = {{QStringLiteral("接收新消息通知")}, {QStringLiteral("声音"), QStringLiteral("振动")}};

    const QStringList settings = TLConfig::sharedConfig()->notiSettings();
    // The switches are made once for the page rather than per cell, so their state doesn't depend
    // on cell reuse. Their stored state is set before the target is added, so this first setOn
    // can't reach changeSwitch.
    m_soundSwitch = std::make_unique<os::Switch>();
    m_soundSwitch->setOn(isOn(settings, kSoundIndex));
    m_vibrateSwitch = std::make_unique<os::Switch>();
    m_vibrateSwitch->setOn(isOn(settings, kVibrationIndex));
    for (os::Switch* control : {m_soundSwitch.get(), m_vibrateSwitch.get()}) {
        control->addTarget([this](os::Control& sender) { changeSwitch(qobject_cast<os::Switch*>(&sender)); },
                           os::ControlEventValueChanged);
    }

    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->reloadData();

    // Back from the system settings, the permission may have changed.
    os::NotificationCenter::defaultCenter().addObserver(
        os::Application::didBecomeActiveNotification, [this](const os::Notification&) { becomeActive(); }, this);
}

// Tells the switches apart by address. Any other sender, including the null of a failed cast,
// returns before the configuration is touched.
void TLNotiSettingViewController::changeSwitch(os::Switch* sender) {
    int index = -1;
    if (sender == m_soundSwitch.get()) {
        os::UsageStatistics::current().event(QStringLiteral("i_mySetting_newMessageNotification_sound"));
        index = kSoundIndex;
    } else if (sender == m_vibrateSwitch.get()) {
        os::UsageStatistics::current().event(QStringLiteral("i_mySetting_newMessageNotification_vibration"));
        index = kVibrationIndex;
    } else {
        return;
    }
    QStringList settings = TLConfig::sharedConfig()->notiSettings();
    // A stored list cut short keeps the default ("1") for what it lacks.
    while (settings.size() <= kVibrationIndex)
        settings.append(QStringLiteral("1"));
    // Works on a copy and stores the list as a whole, keeping the other entry. For a stored ["1"],
    // turning vibration off pads it to ["1", "1"] and then saves ["1", "0"].
    settings[index] = sender->isOn() ? QStringLiteral("1") : QStringLiteral("0");
    TLConfig::sharedConfig()->setNotiSettings(settings);
}

// Only the permission section is reloaded; the rows with the switches stay as they are.
void TLNotiSettingViewController::becomeActive() {
    if (m_tableView)
        m_tableView->reloadSections({0}, os::TableViewRowAnimation::None);
}

int TLNotiSettingViewController::numberOfSectionsInTableView(os::TableView*) {
    return int(m_notiSettingArray.size());
}

// A section outside the array has no rows, which also covers calls made before viewDidLoad fills
// it.
int TLNotiSettingViewController::numberOfRowsInSection(os::TableView*, int section) {
    return section >= 0 && section < m_notiSettingArray.size() ? int(m_notiSettingArray.at(section).size()) : 0;
}

os::TableViewCell* TLNotiSettingViewController::permissionCell() {
    // A new cell each time, as the permission row has the detail style.
    auto* cell = new TLGroupedTableViewCell(os::TableViewCellStyle::Value1, kCellIdentifier);
    cell->textLabel()->setText(m_notiSettingArray.at(0).at(0));
    // Asked anew for each cell, which is what lets becomeActive refresh the text by a mere reload.
    cell->detailTextLabel()->setText(TLTools::isRemoteNotificationAuthorizedAlert(false) ? QStringLiteral("已开启")
                                                                                          : QStringLiteral("已关闭"));
    cell->setAccessoryType(os::TableViewCellAccessoryType::None);
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    cell->setIsLastCell(true);
    return cell;
}

os::TableViewCell* TLNotiSettingViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                       const os::IndexPath& indexPath) {
    if (indexPath.section == 0)
        return permissionCell();
    // The cast result is used unchecked: it relies on the factory registered in viewDidLoad, which
    // makes cells of this class.
    auto* cell = qobject_cast<TLGroupedTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath));
    cell->textLabel()->setText(m_notiSettingArray.at(1).at(indexPath.row));
    // The permission cell has the same reuse identifier, so a dequeued cell could still carry its
    // detail text.
    if (cell->detailTextLabel())
        cell->detailTextLabel()->setText(QString());
    TLSwitchAccessory::show(cell, indexPath.row == 0 ? m_soundSwitch.get() : m_vibrateSwitch.get());
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    // Set for both rows, not just the last, because a reused cell keeps the flag of its former
    // row.
    cell->setIsLastCell(indexPath.row == 1);
    return cell;
}

// Deselects at once, without animation, so no row stays marked when the system settings open.
void TLNotiSettingViewController::didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    tableView->deselectRowAtIndexPath(indexPath, false);
    // Only the switches change the sound and vibration rows.
    if (indexPath.section == 0)
        os::UrlOpener::shared().openURL(TLTools::kAppSettingsURL);
}
