/*
 * Builds the settings table and carries out what its rows do. viewDidLoad takes the user from
 * TLConfig, makes the cellular switch, fills the table, and then starts listening for logins and
 * payments. updateTableView turns the user state into rows and footer, and both login and logout
 * change m_userData and then call it again. Titles come from m_settingsArray while behaviour is
 * chosen by the row enums, so the two must keep the same order. The coins row leads into the
 * purchase methods, for a guest after a question.
 */
#include "Controllers/Me/TLMSettingsViewController.h"

#include "Controllers/Common/TLGroupedTableViewCell.h"
#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Me/TLFeedbackViewController.h"
#include "Controllers/Me/TLNotiSettingViewController.h"
#include "Controllers/Me/TLSAboutsViewController.h"
#include "Controllers/Me/TLSwitchAccessory.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/AlertController.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"
#include "os/ui/Switch.h"
#include "os/ui/TabBarController.h"
#include "os/ui/TabBarItem.h"

namespace {

const QColor kAccent = os::rgb(255, 114, 0);
const QColor kText = os::rgb(43, 51, 59);

double screenWidth() { return os::Screen::main().bounds().width(); }

void track(const QString& event) { os::UsageStatistics::current().event(event); }

}  // namespace

// The tab item is filled in here and not in viewDidLoad, so that title and icon are there before
// the view is loaded.
TLMSettingsViewController::TLMSettingsViewController() {
    setTitle(QStringLiteral("设置"));
    tabBarItem()->setTitle(QStringLiteral("设置"));
    tabBarItem()->setImage(os::Image::named(QStringLiteral("SetIcon")));
    tabBarItem()->setSelectedImage(os::Image::named(QStringLiteral("SetIcon")));
}

TLMSettingsViewController::~TLMSettingsViewController() {
    // The login observer captures this page as a plain pointer, so it must be gone before the page
    // is.
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    stopObservingPayments();
    // The table may already have been destroyed, in which case the QPointer is null. If it still
    // lives, it must not keep the page as its source and delegate.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

// ---- Building the page -------------------------------------------------------------

void TLMSettingsViewController::loadView() {
    m_tableView = new os::TableView(os::Screen::main().bounds(), os::TableViewStyle::Grouped);
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    // The grouped cells draw their own separators (none under a last cell).
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    setView(m_tableView);
}

void TLMSettingsViewController::viewDidLoad() {
    setTitle(QStringLiteral("设置"));
    // A page outside a navigation controller has no bar to colour and skips this part.
    if (os::NavigationController* navigation = navigationController()) {
        os::NavigationBar* bar = navigation->navigationBar();
        bar->setBarTintColor(kAccent);
        bar->setShadowImage(os::Image());
        bar->setShadowHidden(true);
        bar->setTintColor(os::white());
        bar->setTitleColor(os::white());
    }

    // An empty strip, 15 high, keeps the first section off the top edge.
    m_tableView->setTableHeaderView(new os::View(os::Rect(0, 0, screenWidth(), 15)));
    // cellForRowAtIndexPath casts what it dequeues to TLGroupedTableViewCell, so this factory has
    // to produce that class.
    m_tableView->registerClass(
        [](const QString& identifier) -> os::TableViewCell* {
            return TLGroupedTableViewCell::fromInterfaceFile(identifier);
        },
        kCellIdentifier);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    // Only a presented page gets the cancel item; a pushed one leaves the left side of the bar as
    // it is.
    if (presentingViewController()) {
        navigationItem()->setLeftBarButtonItem(new os::BarButtonItem(
            QStringLiteral("取消"), os::BarButtonItem::Style::Plain,
            [this](os::BarButtonItem*) { popLoginViewController(); }, this));
    }

    // Has to be read before updateTableView, which decides by it whether there is a logout button.
    m_userData = TLConfig::sharedConfig()->userData();

    // One switch is made for the page's whole life and handed to whichever cell shows the cellular
    // row. It must exist before the table asks for cells. Its position is set in viewWillAppear.
    m_networkSwitch = std::make_unique<os::Switch>();
    m_networkSwitch->addTarget([this](os::Control& sender) { changeSwitch(qobject_cast<os::Switch*>(&sender)); },
                               os::ControlEventValueChanged);

    updateTableView();

    // Logouts elsewhere are not observed: the page leaves the user state
    // only through its own logout.
    os::NotificationCenter::defaultCenter().addObserver(
        TLTools::kUserLoginNotification, [this](const os::Notification& n) { userLoggedin(n); }, this);

    // Comes after m_userData is set: a purchase left from an earlier run may be reported from here
    // on, and its validation picks the token by that user.
    startObservingPayments();
}

void TLMSettingsViewController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    // Read anew at each appearance, so that a choice stored elsewhere in the meantime shows. Just
    // the text "1" means on; an empty or different value shows the switch off.
    if (m_networkSwitch)
        m_networkSwitch->setOn(TLConfig::sharedConfig()->chooseNetwork() == QLatin1String("1"));
}

void TLMSettingsViewController::updateTableView() {
    // The order must match SettingRow and AccountRow. VersionRow is 3, for example, and
    // versionCell takes its title from index 3 of the first list. A row inserted here without its
    // enum value would shift the actions of those after it.
    m_settingsArray = {{QStringLiteral("新消息通知"), QStringLiteral("允许4G网络下视频播放/缓存"),
                        QStringLiteral("充值虚拟货币"), QStringLiteral("当前版本")},
                       {QStringLiteral("意见反馈"), QStringLiteral("关于")}};

    if (m_userData) {
        // The button starts at 10 and is 44 high, so it ends exactly at the footer's 54. Its width
        // leaves 15 at each side: on a screen 375 wide it is 345.
        auto* footer = new os::View(os::Rect(0, 0, screenWidth(), 54));
        auto* logout = new os::Button(os::ButtonType::Custom, os::Rect(15, 10, screenWidth() - 30, 44));
        logout->setTitle(QStringLiteral("退出登录"));
        logout->titleLabel()->setFont(os::systemFont(16));
        logout->setBackgroundColor(kAccent);
        logout->setCornerRadius(6);
        logout->addTarget([this](os::Control&) { clickLogoutBtn(); }, os::ControlEventTouchUpInside);
        footer->addSubview(logout);
        m_logoutButton = logout;
        m_tableView->setTableFooterView(footer);
    } else {
        // Without a user the footer goes as a whole, and logoutButton() answers null.
        m_logoutButton = nullptr;
        m_tableView->setTableFooterView(nullptr);
    }
    // Reloading comes last, when rows and footer both match the new user state.
    m_tableView->reloadData();
}

// ---- Table -------------------------------------------------------------------------

int TLMSettingsViewController::numberOfSectionsInTableView(os::TableView*) { return int(m_settingsArray.size()); }

int TLMSettingsViewController::numberOfRowsInSection(os::TableView*, int section) {
    // A section out of range has no rows instead of reading past the list.
    return section >= 0 && section < m_settingsArray.size() ? int(m_settingsArray.at(section).size()) : 0;
}

os::TableViewCell* TLMSettingsViewController::versionCell() {
    // A new cell each time, as the version row has the detail style.
    auto* cell = new TLGroupedTableViewCell(os::TableViewCellStyle::Value1, kCellIdentifier);
    cell->textLabel()->setText(m_settingsArray.at(0).at(VersionRow));
    cell->detailTextLabel()->setText(TLConfig::shortVersionString());
    // A tap on this row has no effect either: didSelectRowAtIndexPath lets it fall into the
    // default case.
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    return cell;
}

os::TableViewCell* TLMSettingsViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                     const os::IndexPath& indexPath) {
    // Taken out before the dequeue, because the registered cells do not come with the detail
    // style.
    if (indexPath.section == 0 && indexPath.row == VersionRow)
        return versionCell();
    auto* cell = qobject_cast<TLGroupedTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath));
    cell->textLabel()->setText(m_settingsArray.at(indexPath.section).at(indexPath.row));
    cell->textLabel()->setTextColor(kText);
    // A reused cell may come from another row, so text, detail, separator flag, accessory and
    // selection style are each set for every row, not only where they differ.
    if (cell->detailTextLabel())
        cell->detailTextLabel()->setText(QString());
    // The about row closes the second section. For the other rows handled here the flag is set
    // back to false.
    cell->setIsLastCell(indexPath.section == 1 && indexPath.row == AboutRow);
    const bool cellular = indexPath.section == 0 && indexPath.row == CellularRow;
    // Only the cellular row is given the page's switch. The call is made for the other rows too,
    // with null, since a reused cell may have been showing it.
    TLSwitchAccessory::show(cell, cellular ? m_networkSwitch.get() : nullptr);
    // The cellular row is worked by its switch, so it has neither an arrow nor a selection
    // highlight; the others open something when tapped.
    cell->setAccessoryType(cellular ? os::TableViewCellAccessoryType::None
                                    : os::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(cellular ? os::TableViewCellSelectionStyle::None
                                     : os::TableViewCellSelectionStyle::Default);
    return cell;
}

void TLMSettingsViewController::didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    tableView->deselectRowAtIndexPath(indexPath, true);
    // The section must be settled before the row is compared, as both enums start at 0: row 0 is
    // NotificationRow here and FeedbackRow in the second section.
    if (indexPath.section == 0) {
        switch (indexPath.row) {
        case NotificationRow:
            track(QStringLiteral("i_mySetting_newMessageNotification"));
            if (os::NavigationController* navigation = navigationController())
                navigation->pushViewController(new TLNotiSettingViewController, true);
            break;
        case CoinsRow:
            // A logged-in user goes straight to the purchase, while a guest first confirms buying
            // as one. Both end in buy(), which picks no token itself; that happens at validation.
            if (m_userData)
                buy();
            else
                buyForGuestAfterAsking();
            break;
        // The cellular and version rows end here: the first is handled by changeSwitch, the second
        // does nothing.
        default:
            break;
        }
        return;
    }
    os::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    if (indexPath.row == FeedbackRow)
        navigation->pushViewController(new TLFeedbackViewController, true);
    else if (indexPath.row == AboutRow)
        navigation->pushViewController(new TLSAboutsViewController, true);
}

void TLMSettingsViewController::buyForGuestAfterAsking() {
    auto* alert = new os::AlertController(QStringLiteral("购买虚拟货币"), QStringLiteral("你想要以游客身份购买吗"),
                                          os::AlertController::Style::Alert);
    alert->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}});
    // The alert can outlast the page, so its action holds the page weakly and does nothing once it
    // has gone.
    QPointer<TLMSettingsViewController> page(this);
    alert->addAction({QStringLiteral("确定"), os::AlertAction::Style::Default, [page](const os::AlertAction&) {
                          if (page)
                              page->buy();
                      }});
    presentViewController(alert, true);
}

// ---- Navigation, switch and session ------------------------------------------------

void TLMSettingsViewController::popLoginViewController() {
    if (os::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void TLMSettingsViewController::changeSwitch(os::Switch* sender) {
    // The cast in the switch's handler gives null for a control of another class.
    if (!sender)
        return;
    const bool on = sender->isOn();
    track(on ? QStringLiteral("i_mySetting_4gCachESwitch_on") : QStringLiteral("i_mySetting_4gCacheSwitch_off"));
    // Stored as "1" or "0", the same text that viewWillAppear compares with.
    TLConfig::sharedConfig()->setChooseNetwork(on ? QStringLiteral("1") : QStringLiteral("0"));
    // Switching on leaves the downloads alone. Switching off stops them unless the network status
    // is 2, and the message appears only if stopAllDownload answers true.
    if (!on && TLTools::networkStatusType() != 2) {
        if (TLDownloadTasks::shareTasks()->stopAllDownload())
            TLHUDView::sharedInstance()->showInfoMessage(QStringLiteral("下载已暂停"));
    }
}

void TLMSettingsViewController::userLoggedin(const os::Notification& notification) {
    // A notification that carries no TLUserData gives a null pointer here, and the page then shows
    // itself without a logout button.
    m_userData = notification.object.value<std::shared_ptr<TLUserData>>();
    updateTableView();
}

void TLMSettingsViewController::clickLogoutBtn() {
    track(QStringLiteral("i_my_Setting_logout"));
    auto* alert =
        new os::AlertController(QStringLiteral("退出登录"), QString(), os::AlertController::Style::Alert);
    alert->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}});
    QPointer<TLMSettingsViewController> page(this);
    alert->addAction({QStringLiteral("确定"), os::AlertAction::Style::Default, [page](const os::AlertAction&) {
                          if (!page)
                              return;
                          // The order matters: the logout first rebuilds the table, the scroll
                          // then acts on the rebuilt one, and leaving the page comes last, when
                          // nothing more is needed from it.
                          page->userLogout();
                          if (page->m_tableView)
                              page->m_tableView->scrollRectToVisible(os::Rect(0, 0, 1, 1), true);
                          if (os::NavigationController* navigation = page->navigationController())
                              navigation->popToRootViewControllerAnimated(true);
                      }});
    presentViewController(alert, true);
}

void TLMSettingsViewController::userLogout() {
    // The page does not wait for the school: the logout's failures change nothing here.
    TLTools::userLogoutActionWithUserData(m_userData, TLConfig::sharedConfig()->userToken());
    // The tab is changed while the page is still in its navigation stack; clickLogoutBtn pops that
    // stack afterwards.
    if (os::TabBarController* tabs = tabBarController())
        tabs->setSelectedIndex(0);
    // Cleared only after the logout call above has been given the user. The rebuild that follows
    // finds null and removes the footer.
    m_userData.reset();
    updateTableView();
}
