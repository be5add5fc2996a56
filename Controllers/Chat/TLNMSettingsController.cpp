/*
 * Builds a one-row settings page whose row asks for confirmation and then broadcasts a request to
 * clear the account's conversation. viewDidLoad sets up the table, with the page as its data
 * source and delegate, and a hidden switch whose state is kept in the user defaults. A tap on the
 * row runs through didSelectRowAtIndexPath to confirmClear, and the confirming button posts the
 * notification. The account pointer may be null: each use falls back to empty text or skips
 * filling the header.
 */
#include "Controllers/Chat/TLNMSettingsController.h"

#include "Controllers/Chat/TLNMSettingsHeaderView.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UsageStatistics.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/AlertController.h"
#include "os/ui/Color.h"
#include "os/ui/Label.h"
#include "os/ui/Switch.h"
#include "os/ui/TableViewCell.h"

TLNMSettingsController::TLNMSettingsController(std::shared_ptr<TLSchoolAppData> schoolAppData)
    : m_schoolAppData(std::move(schoolAppData)) {}

unsigned TLNMSettingsController::supportedInterfaceOrientations() const {
    return os::InterfaceOrientationMaskPortrait;
}

void TLNMSettingsController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    setTitle(m_schoolAppData ? m_schoolAppData->name : QString());
    auto* table = new os::TableView(view()->bounds(), os::TableViewStyle::Grouped);
    table->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    table->setBackgroundColor(os::rgb(246, 246, 246));
    // Registered before the data source is attached, so the class is known when
    // cellForRowAtIndexPath first dequeues by this identifier.
    table->registerClass<os::TableViewCell>(kCellIdentifier);
    table->setDataSource(this);
    table->setDelegate(this);
    view()->addSubview(table);
    m_tableView = table;

    // The reminder flag has no row yet: the switch keeps it, out of sight.
    m_remindSwitch = new os::Switch();
    m_remindSwitch->setHidden(true);
    view()->addSubview(m_remindSwitch);
    // The stored state goes in before the handler is attached, so restoring it does not write it
    // back. Anything other than "1" reads as off.
    m_remindSwitch->setOn(os::UserDefaults::standard().string(remindFlagKey()) == QLatin1String("1"));
    m_remindSwitch->addTarget([this](os::Control&) { changeSwitch(m_remindSwitch); }, os::ControlEventValueChanged);
}

QString TLNMSettingsController::remindFlagKey() const {
    // Reading in viewDidLoad and writing in changeSwitch share this key; an account with id 42
    // gives "RemindFlagArticle_42", and no account leaves nothing after the underscore.
    return kRemindFlagKey.arg(m_schoolAppData ? m_schoolAppData->appIdentifierid : QString());
}

void TLNMSettingsController::changeSwitch(os::Switch* sender) {
    if (!sender)
        return;
    os::UserDefaults& defaults = os::UserDefaults::standard();
    // Written as the text "1" or "0" because viewDidLoad compares with the text "1".
    defaults.setValue(remindFlagKey(), QString::number(sender->isOn() ? 1 : 0));
    defaults.synchronize();
}

int TLNMSettingsController::numberOfRowsInSection(os::TableView*, int) { return 1; }

os::TableViewCell* TLNMSettingsController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                 const os::IndexPath& indexPath) {
    os::TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath);
    cell->textLabel()->setText(kClearTitle);
    cell->textLabel()->setTextColor(os::rgb(43, 51, 59));
    cell->setAccessoryView(nullptr);
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::Default);
    os::UsageStatistics::current().event(kClearEvent);
    return cell;
}

std::optional<double> TLNMSettingsController::heightForHeaderInSection(os::TableView*, int) {
    // The same constant sizes the view in viewForHeaderInSection, so change both through it.
    return TLNMSettingsHeaderView::kHeight;
}

os::View* TLNMSettingsController::viewForHeaderInSection(os::TableView* tableView, int) {
    auto* header = new TLNMSettingsHeaderView(os::Rect{0, 0, tableView->bounds().width(), TLNMSettingsHeaderView::kHeight});
    if (m_schoolAppData)
        header->setSchoolAppData(m_schoolAppData);
    return header;
}

void TLNMSettingsController::didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    tableView->deselectRowAtIndexPath(indexPath, true);
    confirmClear();
}

void TLNMSettingsController::confirmClear() {
    auto* alert = os::AlertController::alertControllerWithTitle(QString(), kClearQuestion, os::AlertController::Style::Alert);
    alert->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}});
    // The clear names the account's conversation, so that only its own
    // history goes, never a group's or another account's.
    const QString convNo = m_schoolAppData ? m_schoolAppData->code : QString();
    // The number is captured by value, so the handler needs neither the page nor the account.
    // Without an account it is empty, and the news page's loadMessages ignores an empty number.
    alert->addAction({QStringLiteral("确定"), os::AlertAction::Style::Default, [convNo](const os::AlertAction&) {
                          os::NotificationCenter::defaultCenter().post(
                              TLNotificationNames::kClearMessagesNotification, QVariant(),
                              {{TLNotificationNames::kClearedConvNoKey, convNo}});
                      }});
    presentViewController(alert, true);
}
