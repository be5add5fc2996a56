/*
 * Drives the "me" tab of both generations on a navigation container, as the app's root shows it.
 * The roles of the user held in the shared TLConfig decide which pages a tab gets, so tests set
 * them before opening it or log in and out through notifications. From there they follow the
 * pages, the header with the user's name, the recorded events and the controllers pushed on the
 * stack. The config is shared state, and code under test may read it while a notification is being
 * handled, so the helpers change it before they post.
 */
#include "Controllers/Me/TLMSettingsViewController.h"
#include "Controllers/Me/TLMenuViewController.h"
#include "Controllers/Me/TLMyClassroomViewController.h"
#include "Controllers/Me/TLMyCollectionsViewController.h"
#include "Controllers/Me/TLMyCoursesViewController.h"
#include "Controllers/Me/TLUserInfoCell.h"
#include "Controllers/Me/V9TLMenuViewController.h"
#include "Controllers/Me/V9TLMyCoursesViewController.h"
#include "Helpers/TLTools.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/NavigationBar.h"
#include "tests/Controllers/Me/study_test_support.h"

#include <memory>

namespace {

using studytest::str;

// Frames are compared as text so that a failure prints the whole rectangle: x 0, y 16, width 320
// and height 90 give "0,16 320x90".
std::string meFrame(const os::Rect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}
std::string meFrame(double x, double y, double w, double h) { return meFrame(os::Rect(x, y, w, h)); }

class MeTabTest : public studytest::StudyListTest {
protected:
    void SetUp() override {
        studytest::StudyListTest::SetUp();
        server_.installMeLists();
    }
    // The tab on its navigation container, as the root tab shows it.
    template <class Tab>
    Tab* openTab() {
        // Each call builds a fresh tab and makes it the window's root, so one test can open
        // several in turn. tabNavigation_ then refers to the latest one only.
        auto* tab = new Tab;
        tabNavigation_ = new os::NavigationController(tab);
        window()->setRootViewController(tabNavigation_);
        toolstest::drainEvents();
        // Settling lets the work started by opening the tab finish, so later checks and event
        // counts do not mix with it.
        tltest::settle();
        return tab;
    }
    static QStringList titles(TLMenuViewController* tab) { return tab->contentViewsTitle(); }
    void loginAs(QStringList roles) {
        auto user = std::make_shared<TLUserData>();
        // This id differs from the "3" of the user the fixture starts with, so a page that still
        // holds the earlier user can be told apart.
        user->userIdentifier = QStringLiteral("9");
        user->nickname = QStringLiteral("王老师");
        user->roles = std::move(roles);
        TLConfig::sharedConfig()->setUserData(user);
        TLConfig::sharedConfig()->setUserToken(QString::fromLatin1(demo::Accounts::kStudentToken));
        // User and token are already in the config at this point. An observer that reads them
        // while handling the login must find the new user and not the one before.
        os::NotificationCenter::defaultCenter().post(TLTools::kUserLoginNotification, QVariant::fromValue(user));
        tltest::settle();
    }
    void logout() {
        // Both values are cleared before the notification goes out, so that observers find nobody
        // logged in.
        TLConfig::sharedConfig()->setUserToken(QString());
        TLConfig::sharedConfig()->setUserData(nullptr);
        os::NotificationCenter::defaultCenter().post(TLTools::kUserLogoutNotification);
        tltest::settle();
    }
    os::NavigationController* tabNavigation_ = nullptr;
};

TEST_F(MeTabTest, EachGenerationAndRoleHasItsPageSet) {
    struct Case {
        bool secondGeneration;
        QStringList roles;
        QStringList titles;
        double spacing;
    };
    const double w = os::Screen::main().bounds().width();
    // On a screen 320 wide the expected spacings are 40, 40, 77.5 and 21.25. A teacher gets an
    // extra page in the second generation only; in the first, both roles have the same four.
    const Case cases[] = {
        {false, {"ROLE_USER"}, {"课程", "班级", "收藏", "问答"}, (w - 140 - 60) / 3},
        {false, {"ROLE_TEACHER"}, {"课程", "班级", "收藏", "问答"}, (w - 140 - 60) / 3},
        {true, {"ROLE_USER"}, {"学习", "收藏", "问答"}, (w - 105 - 60) * 0.5},
        {true, {"ROLE_USER", "ROLE_TEACHER"}, {"教学", "学习", "收藏", "问答"}, (w - 175 - 60) * 0.25},
    };
    for (const Case& c : cases) {
        // The role is changed without a login notification, so it has to be in place before the
        // tab is built.
        TLConfig::sharedConfig()->userData()->roles = c.roles;
        // The cast gives both branches of the conditional one type, the first generation's class,
        // from which the second derives.
        TLMenuViewController* tab = c.secondGeneration ? static_cast<TLMenuViewController*>(openTab<V9TLMenuViewController>())
                                                       : openTab<TLMenuViewController>();
        EXPECT_EQ(titles(tab), c.titles) << c.roles.join(',').toStdString();
        EXPECT_DOUBLE_EQ(tab->contentView()->itemSpacing(), c.spacing);
        EXPECT_EQ(tab->contentView()->numberOfPages(), c.titles.size());
        const QList<os::ViewController*> pages = tab->contentViewsArray();
        if (c.secondGeneration) {
            EXPECT_EQ(str(tab->title()), "我");
            auto* first = qobject_cast<V9TLMyCoursesViewController*>(pages.first());
            ASSERT_TRUE(first);
            // Teaching and study pages share one class and differ in the teacher id. With four
            // titles the teaching page comes first and carries the user's id "3"; with three the
            // study page comes first and its id is empty.
            EXPECT_EQ(str(first->teacherId()), c.titles.size() == 4 ? "3" : "");
            // Counted from the end, the collections page is found at index 1 of three pages as
            // well as at index 2 of four.
            EXPECT_TRUE(qobject_cast<V9TLMyCollectionsViewController*>(pages.at(pages.size() - 2)));
            EXPECT_EQ(str(static_cast<studytest::RoutedPage*>(pages.last())->what()), "v9 questions");
        } else {
            EXPECT_EQ(str(tab->title()), "我的");
            EXPECT_TRUE(qobject_cast<TLMyCoursesViewController*>(pages.at(0)));
            EXPECT_TRUE(qobject_cast<TLMyClassroomViewController*>(pages.at(1)));
            EXPECT_TRUE(qobject_cast<TLMyCollectionsViewController*>(pages.at(2)));
            EXPECT_EQ(str(static_cast<studytest::RoutedPage*>(pages.at(3))->what()), "questions");
        }
    }
}

TEST_F(MeTabTest, TheTabBarItemAndThePagerFollowTheTabsDesign) {
    auto* tab = openTab<TLMenuViewController>();
    EXPECT_EQ(str(tab->tabBarItem()->title()), "我的");
    EXPECT_FALSE(tab->shouldAutorotate());
    os::TabPagerController* pager = tab->contentView();
    EXPECT_DOUBLE_EQ(pager->titleBarHeight(), 50);
    EXPECT_DOUBLE_EQ(pager->itemWidth(), 35);
    EXPECT_DOUBLE_EQ(pager->underlineHeight(), 3);
    EXPECT_DOUBLE_EQ(pager->underlineWidth(), 35);
    EXPECT_EQ(pager->underlineColor(), os::rgb(255, 114, 0));
    EXPECT_EQ(pager->titleColor(), os::rgb(113, 119, 125));
    EXPECT_EQ(pager->selectedTitleColor(), os::rgb(113, 119, 125));
    EXPECT_DOUBLE_EQ(pager->view()->frame().y(), 120);
    // The pager takes what is left below the header area: a view 568 high leaves it 448.
    EXPECT_DOUBLE_EQ(pager->view()->frame().height(), tab->view()->bounds().height() - 120);
    EXPECT_EQ(tabNavigation_->navigationBar()->barTintColor(), os::rgb(255, 114, 0));
    EXPECT_EQ(str(tab->userInfoView()->userName()->text()), "张小北");
    auto* v9 = openTab<V9TLMenuViewController>();
    EXPECT_EQ(str(v9->tabBarItem()->title()), "我");
}

TEST_F(MeTabTest, ALoginRebuildsEveryPageAndALogoutOnlyTheHeader) {
    auto* tab = openTab<V9TLMenuViewController>();
    const QList<os::ViewController*> before = tab->contentViewsArray();
    ASSERT_EQ(before.size(), 3);
    // The plain pointers in the earlier list dangle once the pages are destroyed. These turn null
    // instead, which is how the test can tell that every page was replaced.
    QList<QPointer<os::ViewController>> watched;
    for (os::ViewController* page : before)
        watched.append(page);

    // This login comes while another user is still logged in, so the tab must go from three pages
    // to four without a logout in between.
    loginAs({QStringLiteral("ROLE_TEACHER")});
    EXPECT_EQ(titles(tab), (QStringList{"教学", "学习", "收藏", "问答"}));
    for (const QPointer<os::ViewController>& page : watched)
        EXPECT_TRUE(page.isNull());
    const QList<os::ViewController*> afterLogin = tab->contentViewsArray();
    EXPECT_EQ(str(qobject_cast<V9TLMyCoursesViewController*>(afterLogin.first())->teacherId()), "9");
    EXPECT_EQ(str(tab->userInfoView()->userName()->text()), "王老师");

    logout();
    // The lists compare by pointer, so equality means that the very same page objects are still
    // there after the logout.
    EXPECT_EQ(tab->contentViewsArray(), afterLogin);
    EXPECT_EQ(str(tab->userInfoView()->userName()->text()), "未登录");
    EXPECT_FALSE(tab->userData());

    // Logging in as a plain user switches back to three pages.
    loginAs({QStringLiteral("ROLE_USER")});
    // Pages kept through the logout must give way now, which shows that the tab still answers a
    // login after one full round.
    EXPECT_EQ(titles(tab), (QStringList{"学习", "收藏", "问答"}));
    // The tab listens for the next logout again.
    logout();
    EXPECT_EQ(str(tab->userInfoView()->userName()->text()), "未登录");
}

TEST_F(MeTabTest, PagesSlideTheHeaderAwayAndBack) {
    auto* tab = openTab<TLMenuViewController>();
    const double width = tab->view()->frame().width();
    const double height = tab->view()->frame().height();
    ASSERT_FALSE(questionScrolls_.isEmpty());
    // A page's report: true hides the header, false shows it.
    questionScrolls_.last()(true);
    tltest::settle();
    // At y -105 with a height of 90 the header ends at -15, entirely above the view, and the pager
    // takes over the full bounds.
    EXPECT_EQ(meFrame(tab->userInfoView()->frame()), meFrame(0, -105, width, 90));
    EXPECT_EQ(meFrame(tab->contentView()->view()->frame()), meFrame(tab->view()->bounds()));
    // A second report of the same kind must change nothing. Hiding moves the header up by 121,
    // from 16 to -105, and a repeated shift would take it to -226.
    questionScrolls_.last()(true);
    tltest::settle();
    EXPECT_EQ(meFrame(tab->userInfoView()->frame()), meFrame(0, -105, width, 90));
    auto* courses = qobject_cast<TLMyCoursesViewController*>(tab->contentViewsArray().first());
    ASSERT_TRUE(courses && courses->scrollToTopOffset());
    // The header is brought back by a different page from the one that hid it, so the hidden state
    // has to belong to the tab and not to the page that reports.
    courses->scrollToTopOffset()(false);
    tltest::settle();
    EXPECT_EQ(meFrame(tab->userInfoView()->frame()), meFrame(0, 16, width, 90));
    EXPECT_EQ(meFrame(tab->contentView()->view()->frame()), meFrame(0, 120, width, height - 120));
}

TEST_F(MeTabTest, TheHeaderOpensTheProfilePageLoggedInOrNot) {
    auto* tab = openTab<TLMenuViewController>();
    logout();
    // The handler is called directly with no touches, so opening the page cannot depend on where
    // the header was touched. The logout above makes sure it does not depend on a user either.
    tab->userInfoView()->touchesEnded({});
    toolstest::drainEvents();
    EXPECT_EQ(str(static_cast<studytest::RoutedPage*>(tabNavigation_->topViewController())->what()),
              "web " + str(TLConfig::sharedConfig()->apiBaseURLString()) + "/mobile/main#/myinfo");
    EXPECT_TRUE(tabNavigation_->topViewController()->hidesBottomBarWhenPushed());
    EXPECT_EQ(events(), QStringList{QStringLiteral("i_userInformationPortal")});
    // The profile page's changes reach the header.
    auto user = std::make_shared<TLUserData>();
    user->nickname = QStringLiteral("改过的名字");
    TLConfig::sharedConfig()->setUserData(user);
    // The notification carries no user, so the header has to take the new name from the config,
    // which was updated just before.
    os::NotificationCenter::defaultCenter().post(QStringLiteral("UpdateUserInfo"));
    EXPECT_EQ(str(tab->userInfoView()->userName()->text()), "改过的名字");
}

TEST_F(MeTabTest, PageEventsFollowThePageWhereverItStands) {
    struct Case {
        bool secondGeneration;
        QStringList roles;
        QStringList events;
    };
    const Case cases[] = {
        {false, {"ROLE_USER"}, {"i_classroom", "i_collection", "i_Q&A"}},
        {true, {"ROLE_USER"}, {"i_collection", "i_Q&A"}},
        {true, {"ROLE_TEACHER"}, {"i_study", "i_collection", "i_Q&A"}},
    };
    for (const Case& c : cases) {
        TLConfig::sharedConfig()->userData()->roles = c.roles;
        TLMenuViewController* tab = c.secondGeneration ? static_cast<TLMenuViewController*>(openTab<V9TLMenuViewController>())
                                                       : openTab<TLMenuViewController>();
        // Opening the tab may record events of its own, and the list also holds those of earlier
        // cases. Only what comes after this mark is compared.
        const qsizetype seen = events().size();
        // Starts at 1 because page 0 is already showing. That is why "i_study" is expected for the
        // teacher only: there the study page stands second, while for a plain user it is page 0
        // and is not selected here.
        for (int page = 1; page < tab->contentView()->numberOfPages(); ++page) {
            tab->contentView()->selectPage(page, false);
            tltest::settle();
        }
        EXPECT_EQ(events().mid(seen), c.events) << c.roles.join(',').toStdString();
    }
}

// The pages the tab pushes draw their bar items in the bar's tint: white on
// the orange bar, so back and the other items can be seen.
TEST_F(MeTabTest, PagesPushedFromTheTabHaveItemsThatShowOnItsBar) {
    for (const bool secondGeneration : {false, true}) {
        SCOPED_TRACE(secondGeneration ? "second generation" : "first generation");
        if (secondGeneration)
            openTab<V9TLMenuViewController>();
        else
            openTab<TLMenuViewController>();
        os::NavigationBar* bar = tabNavigation_->navigationBar();
        const QColor orange = os::rgb(255, 114, 0);
        const bool orangeBar = bar->barTintColor() == orange;
        // This ties the bar's colour to the generation, so the tint check that follows cannot pass
        // by taking the wrong branch: the first has white items on orange, the second orange items
        // on a bar of another colour.
        EXPECT_EQ(orangeBar, !secondGeneration);
        EXPECT_EQ(bar->tintColor(), orangeBar ? os::white() : orange);
    }
}

TEST_F(MeTabTest, TheSettingsControlPushesTheSettingsPage) {
    auto* tab = openTab<TLMenuViewController>();
    // The control in the tab's bar, white on the orange bar.
    os::BarButtonItem* settings = tab->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->tintColor(), os::white());
    // Triggering the item stands in for a tap on it. The push may need pending events to finish,
    // so they are drained before the top controller is read.
    settings->trigger();
    toolstest::drainEvents();
    EXPECT_TRUE(qobject_cast<TLMSettingsViewController*>(tabNavigation_->topViewController()));
    EXPECT_TRUE(tabNavigation_->topViewController()->hidesBottomBarWhenPushed());
    EXPECT_EQ(events(), QStringList{QStringLiteral("i_settings")});
}

}  // namespace
