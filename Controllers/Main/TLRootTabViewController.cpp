/*
 * Builds the tabs, decides which tab taps are let through and reacts to login and push
 * notifications. The constructor loads the view at once, and viewDidLoad then creates the pages,
 * wraps them in navigation containers and registers the observers that the destructor removes. A
 * tab tap goes first through the explore tap counter and, if it is not counted there, through the
 * login gate. A push that arrived too early waits in m_pushNotification until viewDidAppear hands
 * it back to gotoMessageView. The differences between generations come from m_generation, which
 * must therefore be complete before construction.
 */
#include "Controllers/Main/TLRootTabViewController.h"

#include "Controllers/Download/V9TLMyDownloadsViewController.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Controllers/Me/TLMSettingsViewController.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLKeyWindowHost.h"
#include "Helpers/TLTools.h"
#include "os/ui/AlertController.h"
#include "os/ui/NavigationController.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TabBar.h"
#include "os/ui/TabBarItem.h"

namespace {

// The tap that brings the counter to 10 triggers the reset and puts the counter back to 0, so the
// next reset needs ten more.
constexpr qint64 kExploreTapsBeforeBundleReset = 10;

// The tab shows the item its root page made for itself (the navigation
// container has none of its own), and follows it when it changes.
void showItemOf(os::ViewController* page, os::NavigationController* navigation) {
    // The first call fills the item at once, and the connection repeats the copy on each change.
    // Because `shown` is the connection's context object, Qt drops the connection when either item
    // is destroyed, so the captured raw pointers are not used after that.
    os::TabBarItem* source = page->tabBarItem();
    os::TabBarItem* shown = navigation->tabBarItem();
    auto copy = [source, shown] {
        shown->setTitle(source->title());
        shown->setImage(source->image());
        shown->setSelectedImage(source->selectedImage());
        shown->setBadgeValue(source->badgeValue());
        // An invalid colour is skipped, so the shown item keeps the badge colour it had before.
        if (source->badgeColor().isValid())
            shown->setBadgeColor(source->badgeColor());
        shown->setEnabled(source->enabled());
        shown->setTag(source->tag());
    };
    copy();
    QObject::connect(source, &os::TabBarItem::changed, shown, copy);
}

}  // namespace

TLRootTabViewController::TLRootTabViewController(TLTabGeneration generation, std::optional<QJsonArray> splashUrls)
    : m_generation(std::move(generation)), m_splashUrls(std::move(splashUrls)) {
    // Runs after the member initialisers, since viewDidLoad calls the page makers in m_generation.
    // During construction virtual calls stop at this class, so an override of viewDidLoad in a
    // subclass is not reached from here.
    loadViewIfNeeded();
}

// The observers capture a raw `this`; removing them here keeps a later notification from calling
// into a destroyed controller.
TLRootTabViewController::~TLRootTabViewController() { os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this); }

void TLRootTabViewController::viewDidLoad() {
    os::TabBarController::viewDidLoad();
    os::StatusBar::shared().setHidden(false);

    os::TabBar* bar = tabBar();
    bar->setBorderColor(QColor::fromRgbF(216.0 / 255, 216.0 / 255, 216.0 / 255, 1));
    bar->setBorderWidth(0.5);
    bar->setClipsToBounds(true);

    setShouldSelectHandler([this](os::TabBarController* tabBarController, os::ViewController* viewController) {
        return tabBarControllerShouldSelectViewController(tabBarController, viewController);
    });
    m_exploreViewController = m_generation.makeExplorePage();
    m_menuViewController = m_generation.makeMenuPage();
    m_cacheController = new V9TLMyDownloadsViewController;
    m_setViewController = new TLMSettingsViewController;
    m_trendViewController = m_generation.makeTrendPage();
    // The order is relied on elsewhere by number: gotoMessageView selects index 0 and pushes onto
    // its stack, while the logout rule and isCountedExploreTap use index 1. Moving a tab means
    // changing those places too.
    setViewControllers({wrapInNavigation(m_exploreViewController), wrapInNavigation(m_menuViewController),
                        wrapInNavigation(m_cacheController), wrapInNavigation(m_setViewController),
                        wrapInNavigation(m_trendViewController)});
    // Its observers and the IM connection run from launch, not from its
    // first selection.
    m_trendViewController->loadViewIfNeeded();

    // The last argument of each registration names the owner, which is what the destructor uses to
    // find and remove all three.
    os::NotificationCenter& center = os::NotificationCenter::defaultCenter();
    center.addObserver(
        TLTools::kUserLogoutNotification, [this](const os::Notification& n) { userLoginStateChange(n); }, this);
    center.addObserver(
        kAbnormalLoginNotification, [this](const os::Notification& n) { abnormalLogin(n); }, this);
    center.addObserver(
        kJumpToMessageNotification, [this](const os::Notification& n) { gotoMessageView(n); }, this);
}

os::NavigationController* TLRootTabViewController::wrapInNavigation(os::ViewController* page) {
    auto* navigation = new os::NavigationController(page);
    showItemOf(page, navigation);
    navigation->setWillShowHandler([this](os::NavigationController* n, os::ViewController* shown, bool animated) {
        navigationControllerWillShowViewController(n, shown, animated);
    });
    return navigation;
}

os::ViewController* TLRootTabViewController::contactViewController() const {
    return m_trendViewController ? m_trendViewController->contactViewController() : nullptr;
}

// Also null when the tab at that index is not a navigation container, so callers check the result
// before use.
os::NavigationController* TLRootTabViewController::navigationControllerAt(int index) const {
    const QList<os::ViewController*> tabs = viewControllers();
    return index >= 0 && index < tabs.size() ? qobject_cast<os::NavigationController*>(tabs.at(index)) : nullptr;
}

void TLRootTabViewController::viewDidAppear(bool animated) {
    os::TabBarController::viewDidAppear(animated);
    // gotoMessageView resets m_pushNotification while it runs, so it gets a copy and not a
    // reference into the member. A waiting push is routed before the splash pages are presented.
    if (m_pushNotification) {
        const os::Notification kept = *m_pushNotification;
        gotoMessageView(kept);
    }
    if (m_generation.presentsSplashPages)
        presentSplashPages();
}

// ---- Tab selection ----

bool TLRootTabViewController::isCountedExploreTap(os::ViewController* viewController) const {
    // Looks through the container to the page on top, so a tap on the explore tab does not count
    // while another page covers its root. The null check keeps a missing page from matching an
    // explore pointer that has become null.
    auto* navigation = qobject_cast<os::NavigationController*>(viewController);
    os::ViewController* visible = navigation ? navigation->visibleViewController() : viewController;
    if (!visible || visible != m_exploreViewController)
        return false;
    return !m_generation.secondGenerationSelection || selectedIndex() == 1;
}

void TLRootTabViewController::countExploreTap() {
    if (++m_tappedTimes >= kExploreTapsBeforeBundleReset) {
        TLTools::resetHtmlFiles();
        m_tappedTimes = 0;
    }
}

// Returns true when the selection may go ahead. In the first generation both a token and user data
// are needed; with either missing, the login page is presented if a host is found, and the
// selection is refused in any case.
bool TLRootTabViewController::allowsSelectionWhenLoggedOut() {
    if (m_generation.secondGenerationSelection)
        return !TLTools::shouldLoginFirstByPresentingView(true);
    TLConfig* config = TLConfig::sharedConfig();
    if (!config->userToken().isEmpty() && config->userData())
        return true;
    if (os::ViewController* host = TLKeyWindowPresentationHost())
        host->presentViewController(new os::NavigationController(new TLMLoginViewController), true);
    return false;
}

bool TLRootTabViewController::tabBarControllerShouldSelectViewController(os::TabBarController*,
                                                                         os::ViewController* viewController) {
    // Counted taps return before the login gate, so the explore root can be selected without being
    // logged in. A tap that is not counted sets the streak back to 0, even if the gate then
    // refuses it.
    if (isCountedExploreTap(viewController)) {
        countExploreTap();
        return true;
    }
    m_tappedTimes = 0;
    return allowsSelectionWhenLoggedOut();
}

// ---- Navigation bar ----

void TLRootTabViewController::navigationControllerWillShowViewController(os::NavigationController* navigationController,
                                                                         os::ViewController* viewController, bool) {
    // By class name: the web host's library brings the web engine along,
    // which the tab controllers (and their tests) must not need.
    const bool webPage = viewController && viewController->inherits("TLBaseWebviewController");
    // Set on every page change in both directions, so the bar comes back when the user returns
    // from a web page to an ordinary one. `inherits` matches subclasses of the web host as well.
    navigationController->setNavigationBarHidden(webPage, false);
}

// ---- Notifications ----

void TLRootTabViewController::userLoginStateChange(const os::Notification& notification) {
    if (m_generation.selectsMeTabOnLogout && notification.name == TLTools::kUserLogoutNotification)
        setSelectedIndex(1);
}

// Logging out happens only when the button is tapped, and the user data and token are read at that
// moment, not when the alert is created.
void TLRootTabViewController::abnormalLogin(const os::Notification&) {
    auto* alert = new os::AlertController(QString(), QStringLiteral("帐号异常登录"), os::AlertController::Style::Alert);
    alert->addAction({QStringLiteral("知道了"), os::AlertAction::Style::Default, [](const os::AlertAction&) {
                          TLConfig* config = TLConfig::sharedConfig();
                          TLTools::userLogoutActionWithUserData(config->userData(), config->userToken());
                      }});
    // Over whatever the tab controller presents already: a presenting
    // screen would refuse the alert, and the user would stay logged in.
    frontmostPresentedViewController()->presentViewController(alert, true);
}

// ---- Rotation ----

bool TLRootTabViewController::shouldAutorotate() const {
    // Rotation follows the selected tab; with none selected the controller does not rotate and
    // reports portrait only.
    os::ViewController* selected = selectedViewController();
    return selected ? selected->shouldAutorotate() : false;
}

unsigned TLRootTabViewController::supportedInterfaceOrientations() const {
    os::ViewController* selected = selectedViewController();
    return selected ? selected->supportedInterfaceOrientations() : os::InterfaceOrientationMaskPortrait;
}

os::InterfaceOrientation TLRootTabViewController::preferredInterfaceOrientationForPresentation() const {
    return os::InterfaceOrientation::Portrait;
}
