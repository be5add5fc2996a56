/*
 * Shows a user header above a pager of lists, with the title, bar colour, pages and spacing taken
 * from a Generation. setupContentView runs its page factory and fills three parallel lists, from
 * which the pager's data source methods answer. dropPages takes all of this down again, and
 * setUserData uses the two in turn to give a new user fresh lists. The lists report scrolling
 * through a shared callback that moves the header out of sight or back. Login and logout
 * notifications arrive at setUserData, and their tokens are kept for removal.
 */
#include "Controllers/Me/TLMenuViewController.h"

#include "Controllers/Common/routes/ThreadRoutes.h"
#include "Controllers/Common/routes/WebRoutes.h"
#include "Controllers/Me/TLMSettingsViewController.h"
#include "Controllers/Me/TLMyClassroomViewController.h"
#include "Controllers/Me/TLMyCollectionsViewController.h"
#include "Controllers/Me/TLMyCoursesViewController.h"
#include "Controllers/Me/TLUserInfoCell.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/Animation.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBarItem.h"

namespace {

const QColor kOrange = os::rgb(255, 114, 0);
const QColor kButtonGrey = os::rgb(113, 119, 125);
const QString kUpdateUserInfo = QStringLiteral("UpdateUserInfo");

// A template because setScrollToTopOffset is called on the list's own class, before the page is
// stored as a plain view controller. A list class without that method does not compile here.
template <class List>
TLMenuViewController::Page page(List* list, const QString& title, const QString& event,
                                const TLMenuViewController::ScrollReport& report) {
    list->setScrollToTopOffset([report](bool up) { report(up); });
    return {list, title, event};
}

TLMenuViewController::Generation firstGeneration() {
    TLMenuViewController::Generation generation;
    generation.title = QStringLiteral("我的");
    generation.orangeNavigationBar = true;
    // Called again for each new user, so it has to create new controllers every time. They start
    // without a parent and belong to the menu until the pager adopts them.
    generation.makePages = [](const std::shared_ptr<TLUserData>&, const TLMenuViewController::ScrollReport& report) {
        QList<TLMenuViewController::Page> pages{
            page(new TLMyCoursesViewController, QStringLiteral("课程"), QStringLiteral("i_study"), report),
            page(new TLMyClassroomViewController, QStringLiteral("班级"), QStringLiteral("i_classroom"), report),
            page(new TLMyCollectionsViewController, QStringLiteral("收藏"), QStringLiteral("i_collection"), report),
        };
        // The route may have no questions page to give, and the tab then has three pages instead
        // of four. This page receives the scroll callback directly from the route, so it does not
        // go through page().
        if (os::ViewController* questions = ThreadRoutes::myQuestionsPage(true, report))
            pages.append({questions, QStringLiteral("问答"), QStringLiteral("i_Q&A")});
        return pages;
    };
    // The page count is ignored. 140 equals four items of 35 and 60 equals the two side insets of
    // 30 set in setupContentView, which leaves three gaps. At a width of 375 each gap is (375 -
    // 200) / 3, about 58.3.
    generation.buttonSpacing = [](int, double width) { return (width - 140 - 60) / 3; };
    return generation;
}

}  // namespace

TLMenuViewController::TLMenuViewController() : TLMenuViewController(firstGeneration()) {}

// The tab item is set from the generation at once, so the tab has its title and icons before the
// view is loaded.
TLMenuViewController::TLMenuViewController(Generation generation) : m_generation(std::move(generation)) {
    tabBarItem()->setTitle(m_generation.title);
    tabBarItem()->setImage(os::Image::named(QStringLiteral("MeIcon")));
    tabBarItem()->setSelectedImage(os::Image::named(QStringLiteral("MeIconSelected")));
}

TLMenuViewController::~TLMenuViewController() {
    auto& center = os::NotificationCenter::defaultCenter();
    // Login and logout tokens sit in separate lists because userLogout removes the logout ones
    // alone; here both lists go.
    for (auto token : m_tokens)
        center.removeObserver(token);
    for (auto token : m_logoutTokens)
        center.removeObserver(token);
    // Pages without a parent are deleted by nobody else, so the destructor has to do it.
    dropPages();
}

unsigned TLMenuViewController::supportedInterfaceOrientations() const { return os::InterfaceOrientationMaskPortrait; }

void TLMenuViewController::viewDidLoad() {
    // Null outside a navigation controller; both places that colour the bar test for it.
    os::NavigationBar* bar = navigationController() ? navigationController()->navigationBar() : nullptr;
    if (bar && m_generation.orangeNavigationBar) {
        bar->setBarTintColor(kOrange);
        bar->setShadowHidden(true);
        bar->setTintColor(os::white());
        bar->setTitleColor(os::white());
    }
    setTitle(m_generation.title);
    view()->setBackgroundColor(os::rgb(246, 246, 246));
    // The tab's layout: the user header at the top, the settings control in the bar.
    m_userInfoView = new TLUserInfoCell(os::Rect(0, kHeaderTop, view()->bounds().width(), kHeaderHeight));
    view()->addSubview(m_userInfoView);
    // The handlers below share this weak pointer and do nothing once the page has gone.
    QPointer<TLMenuViewController> self(this);
    auto* settings = new os::BarButtonItem(
        os::Image::named(QStringLiteral("SetIcon")), os::BarButtonItem::Style::Plain,
        [self](os::BarButtonItem*) {
            if (self)
                self->settingsMenu();
        },
        this);
    // On the orange bar the control stays white whatever the bar's tint.
    if (m_generation.orangeNavigationBar)
        settings->setTintColor(os::white());
    navigationItem()->setRightBarButtonItem(settings);

    // Has to be known before setupContentView, which passes it to the page factory.
    m_userData = TLConfig::sharedConfig()->userData();
    // The pages this tab pushes take the bar's tint for their items (back,
    // answer sheet, hand-in): orange items would vanish on the orange bar.
    if (bar)
        bar->setTintColor(m_generation.orangeNavigationBar ? os::white() : kOrange);
    m_userInfoView->setUserData(m_userData);
    m_userInfoView->setUserInfoTapped([self] {
        if (self)
            self->profileTapped();
    });
    // Comes after the header is in place, since subControllerScrollDistance moves the header and
    // the pager together and does nothing while either is missing.
    setupContentView();

    auto& center = os::NotificationCenter::defaultCenter();
    observeLogout();
    // Unlike the logout observer, this one stays until the page is destroyed, so a login after a
    // logout is still noticed.
    m_tokens.append(center.addObserver(
        TLTools::kUserLoginNotification,
        [self](const os::Notification& notification) {
            if (self)
                self->userLoggedin(notification);
        },
        this));
}

void TLMenuViewController::observeLogout() {
    QPointer<TLMenuViewController> self(this);
    // Goes into its own list, so that userLogout can end this observation without touching the
    // login one.
    m_logoutTokens.append(os::NotificationCenter::defaultCenter().addObserver(
        TLTools::kUserLogoutNotification,
        [self](const os::Notification& notification) {
            if (self)
                self->userLogout(notification);
        },
        this));
}

QString TLMenuViewController::profileAddress() {
    return TLConfig::sharedConfig()->apiBaseURLString() + QStringLiteral("/mobile/main#/myinfo");
}

void TLMenuViewController::profileTapped() {
    os::UsageStatistics::current().event(QStringLiteral("i_userInformationPortal"));
    // The page is pushed only if a web page factory is installed and there is a navigation
    // controller; calling an empty factory would throw.
    if (WebRoutes::installed().makeWebPage && navigationController()) {
        os::ViewController* web = WebRoutes::installed().makeWebPage(profileAddress());
        web->setHidesBottomBarWhenPushed(true);
        navigationController()->pushViewController(web, true);
    }
    // Changes made on the profile page reach the header.
    QPointer<TLMenuViewController> self(this);
    m_tokens.append(os::NotificationCenter::defaultCenter().addObserver(
        kUpdateUserInfo,
        [self](const os::Notification&) {
            if (self)
                self->updateUserHeadView();
        },
        this));
}

void TLMenuViewController::settingsMenu() {
    os::UsageStatistics::current().event(QStringLiteral("i_settings"));
    auto* settings = new TLMSettingsViewController;
    settings->setHidesBottomBarWhenPushed(true);
    // Pushing hands the settings page over to the navigation controller. Without one nobody would
    // own it, so it is deleted at once.
    if (navigationController())
        navigationController()->pushViewController(settings, true);
    else
        delete settings;
}

void TLMenuViewController::dropPages() {
    // The pager goes before the loose pages. Its data source is cleared first, so that it cannot
    // ask for pages while being taken apart, and it leaves its parent view and controller before
    // it is deleted.
    if (m_contentView) {
        m_contentView->setDataSource(nullptr);
        m_contentView->view()->removeFromSuperview();
        m_contentView->removeFromParentViewController();
        delete m_contentView.data();
    }
    // Pages the pager never asked for are still ours.
    for (const QPointer<os::ViewController>& page : m_contentViewsArray) {
        // A parent means that another controller has taken the page over. Pages already deleted
        // along with the pager read as null here, so none is deleted twice.
        if (page && !page->parentViewController())
            delete page.data();
    }
    // The three lists are tied by index and must be emptied together.
    m_contentViewsArray.clear();
    m_contentViewsTitle.clear();
    m_contentViewsEvent.clear();
}

// Appends to the three lists without clearing them, so they must be empty on entry: either on the
// first load or after dropPages.
void TLMenuViewController::setupContentView() {
    QPointer<TLMenuViewController> self(this);
    // The pages keep copies of this callback, so it holds the menu weakly.
    const ScrollReport report = [self](bool hide) {
        if (self)
            self->subControllerScrollDistance(hide);
    };
    const QList<Page> pages = m_generation.makePages(m_userData, report);
    for (const Page& entry : pages) {
        // Entry i of each list describes the same page, and the pager's index is used for all
        // three.
        m_contentViewsArray.append(entry.controller);
        m_contentViewsTitle.append(entry.title);
        m_contentViewsEvent.append(entry.event);
    }

    auto* pager = new os::TabPagerController;
    m_contentView = pager;
    pager->setTitleBarHeight(50);
    pager->setTitleInsets(os::EdgeInsets{0, 30, 0, 30});
    pager->setItemWidth(35);
    pager->setTitleFont(os::systemFont(15));
    pager->setSelectedTitleFont(os::systemFont(15));
    pager->setTitleColor(kButtonGrey);
    pager->setSelectedTitleColor(kButtonGrey);
    pager->setUnderlineHeight(3);
    pager->setUnderlineWidth(35);
    pager->setUnderlineColor(kOrange);
    pager->setItemSpacing(m_generation.buttonSpacing(pages.size(), os::Screen::main().bounds().width()));
    // Set after the lists are filled, because the pager takes its page count, titles and
    // controllers from them.
    pager->setDataSource(this);
    pager->setPageChangeHandler([self](int index) {
        // A page with an empty event name is not counted, and an index outside the list is
        // ignored.
        if (self && index >= 0 && index < self->m_contentViewsEvent.size() && !self->m_contentViewsEvent[index].isEmpty())
            os::UsageStatistics::current().event(self->m_contentViewsEvent[index]);
    });
    const os::Rect bounds = view()->bounds();
    addChildViewController(pager);
    // The pager takes what is left below the header. subControllerScrollDistance restores this
    // same shape when the header returns.
    pager->view()->setFrame(os::Rect(0, kPagerTop, bounds.width(), bounds.height() - kPagerTop));
    view()->addSubview(pager->view());
}

QList<os::ViewController*> TLMenuViewController::contentViewsArray() const {
    QList<os::ViewController*> pages;
    // A page deleted meanwhile appears as null instead of being left out, so the positions still
    // match titles and events.
    for (const QPointer<os::ViewController>& page : m_contentViewsArray)
        pages.append(page.data());
    return pages;
}

void TLMenuViewController::setUserData(std::shared_ptr<TLUserData> userData) {
    m_userData = std::move(userData);
    // The header follows every change, including the one to null at logout.
    if (m_userInfoView)
        m_userInfoView->setUserData(m_userData);
    // With no user the old pages stay where they are. Before the view is loaded there is nothing
    // to rebuild either: viewDidLoad reads the user from TLConfig and builds the pages itself.
    if (!m_userData || !isViewLoaded())
        return;
    // A new user gets new pages: every list loads again for them.
    dropPages();
    // Must follow dropPages, or the new pages would be appended behind the old ones.
    setupContentView();
}

// Reads the user again and refreshes the header alone. Going through setUserData would replace the
// pages as well and lose their place.
void TLMenuViewController::updateUserHeadView() {
    m_userData = TLConfig::sharedConfig()->userData();
    if (m_userInfoView)
        m_userInfoView->setUserData(m_userData);
}

void TLMenuViewController::userLoggedin(const os::Notification& notification) {
    // A notification without a TLUserData gives null, which setUserData treats like a logout.
    setUserData(notification.object.value<std::shared_ptr<TLUserData>>());
    observeLogout();
}

void TLMenuViewController::userLogout(const os::Notification&) {
    // Null makes setUserData stop after the header, so the pager is not rebuilt here.
    setUserData(nullptr);
    auto& center = os::NotificationCenter::defaultCenter();
    for (auto token : m_logoutTokens)
        center.removeObserver(token);
    // Emptied so that the destructor does not remove these tokens a second time; userLoggedin adds
    // a new one.
    m_logoutTokens.clear();
}

void TLMenuViewController::subControllerScrollDistance(bool hide) {
    if (!m_userInfoView || !m_contentView)
        return;
    QPointer<TLMenuViewController> self(this);
    os::animateWithSpring(0.5, 0, 1.0, 0, os::AnimationOptionNone, [self, hide] {
        // Tested again inside the closure, which holds the page weakly and does not depend on the
        // check made before it.
        if (!self || !self->m_userInfoView || !self->m_contentView)
            return;
        const os::Rect frame = self->view()->frame();
        const double width = frame.width();
        // Hiding moves the header to its hidden position at unchanged height and gives the pager
        // the whole view.
        if (hide) {
            self->m_userInfoView->setFrame(os::Rect(0, kHeaderHiddenTop, width, kHeaderHeight));
            self->m_contentView->view()->setFrame(self->view()->bounds());
        } else {
            self->m_userInfoView->setFrame(os::Rect(0, kHeaderTop, width, kHeaderHeight));
            // Moving down by kPagerTop and losing the same height keeps the pager's lower edge on
            // that of the view.
            self->m_contentView->view()->setFrame(os::Rect(0, kPagerTop, width, frame.height() - kPagerTop));
        }
    });
}

int TLMenuViewController::numberOfPagesInTabPager(os::TabPagerController*) { return m_contentViewsArray.size(); }

QString TLMenuViewController::tabPagerTitleForPage(os::TabPagerController*, int index) {
    // An index out of range gives an empty title.
    return m_contentViewsTitle.value(index);
}

os::ViewController* TLMenuViewController::tabPagerControllerForPage(os::TabPagerController*, int index) {
    // An index out of range or a page already deleted gives null.
    return m_contentViewsArray.value(index).data();
}
