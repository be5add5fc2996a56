// The settings page: its rows, the logout footer, the cellular switch, the
// logout and the logins made elsewhere.
#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/DownloadManager/TLDownloadManager.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Controllers/Me/TLFeedbackViewController.h"
#include "Controllers/Me/TLSAboutsViewController.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/TabBarItem.h"
#include "tests/Controllers/Me/settings_test_support.h"

#include <QCoreApplication>

namespace {

using settingstest::Generation;
using settingstest::kGenerations;

// Adds what these tests need beyond the shared settings fixture: a known application version for
// the version row and a download that keeps running for the cellular switch.
class SettingsPageTest : public settingstest::SettingsTest {
protected:
    void SetUp() override {
        settingstest::SettingsTest::SetUp();
        // The version belongs to the whole process, so the old one is kept and put back in
        // TearDown().
        previousVersion_ = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("3.2.1"));
    }
    void TearDown() override {
        settingstest::SettingsTest::TearDown();
        // The download queue is shared too; resetting it keeps a lesson queued by one test from
        // running on into the next.
        TLDownloadTasks::resetDownloadTasks();
        QCoreApplication::setApplicationVersion(previousVersion_);
    }

    // One lesson downloading in the shared queue: its user is logged in and
    // the school holds its playlist request, so it keeps running.
    void startADownload() {
        logIn();
        // The reply inside is held until releaseHeld(), so the lesson neither finishes nor fails
        // while the switch is being tested.
        server_.setReply("POST", "/mapi_v2/Lesson/getLesson", demo::Reply::held(demo::Reply::json(200, "{}")));
        // Earlier rounds may have left such requests in the log, so the wait below is for one more
        // than there were.
        const size_t asked = requestsTo("POST", "/mapi_v2/Lesson/getLesson").size();
        auto lesson = std::make_shared<TLDownLessonsData>();
        lesson->Id = QStringLiteral("77");
        TLDownloadTasks::shareTasks()->downloadVideoWithArray({lesson});
        // In the log, so that the test's final release reaches it.
        EXPECT_TRUE(waitForRequests(server_, "POST", "/mapi_v2/Lesson/getLesson", asked + 1));
    }
    // Follows the queue from the current lesson to its download manager by the lesson's Id. No
    // current lesson or no manager under that Id counts as not downloading, as does a manager that
    // has stopped.
    static bool downloading() {
        TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
        const auto& lesson = tasks->downloadingVideo();
        const auto manager = lesson ? tasks->taskDictionary().value(lesson->Id) : nullptr;
        return manager && manager->isDownloading();
    }

    // Null while nobody is logged in, because the page then has no logout button.
    static os::Button* footerButton(TLMSettingsViewController* page) {
        return qobject_cast<os::Button*>(page->logoutButton());
    }

    QString previousVersion_;
};

TEST_F(SettingsPageTest, TheTabShowsTheRowsInOrderWithTheirAccessories) {
    for (Generation generation : kGenerations) {
        SCOPED_TRACE(tabtest::nameOf(generation));
        // The login comes first, so the tab is opened with a user present.
        logIn();
        TLMSettingsViewController* page = openSettingsTab(generation);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->title(), QStringLiteral("设置"));
        EXPECT_EQ(page->tabBarItem()->title(), QStringLiteral("设置"));
        os::TableView* table = page->tableView();
        // The table is the page's own view, not a child of it.
        ASSERT_EQ(page->view(), table);
        ASSERT_NE(table->tableHeaderView(), nullptr);
        EXPECT_EQ(table->tableHeaderView()->frame().height(), 15);

        const QStringList titles = {QStringLiteral("新消息通知"), QStringLiteral("允许4G网络下视频播放/缓存"),
                                    QStringLiteral("充值虚拟货币"), QStringLiteral("当前版本")};
        // There are two sections; the titles of the first are compared here, those of the second
        // in the test about feedback and about.
        ASSERT_EQ(page->settingsArray().size(), 2);
        EXPECT_EQ(page->settingsArray().first(), titles);
        ASSERT_EQ(table->numberOfRowsInSection(0), 4);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(titleAt(table, 0, row), titles[row]) << row;

        // Rows 0 and 2 lead somewhere, so they have an arrow and highlight. Row 1 is operated by
        // its switch and row 3 just shows the version, so neither does.
        const struct {
            int row;
            os::TableViewCellAccessoryType accessory;
            bool showsSwitch;
            bool highlights;
        } rows[] = {
            {0, os::TableViewCellAccessoryType::DisclosureIndicator, false, true},
            {1, os::TableViewCellAccessoryType::None, true, false},
            {2, os::TableViewCellAccessoryType::DisclosureIndicator, false, true},
            {3, os::TableViewCellAccessoryType::None, false, false},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.row);
            os::TableViewCell* cell = cellAt(table, 0, r.row);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->reuseIdentifier(), TLMSettingsViewController::kCellIdentifier);
            EXPECT_EQ(cell->accessoryType(), r.accessory);
            // The page has one switch, which must sit in row 1 and in no other row's cell.
            EXPECT_EQ(page->networkSwitch()->isDescendantOf(cell), r.showsSwitch);
            EXPECT_EQ(cell->selectionStyle() != os::TableViewCellSelectionStyle::None, r.highlights);
            EXPECT_EQ(cell->textLabel()->textColor(), os::rgb(43, 51, 59));
        }
        // The version row shows the app's short version.
        EXPECT_EQ(detailAt(table, 0, 3), QStringLiteral("3.2.1"));

        // Reloading hands the cells out again: the one switch moves along, never lost.
        for (int i = 0; i < 3; ++i)
            page->updateTableView();
        // Checked before it is used: a switch owned by a cell that was thrown away would be gone
        // by now.
        ASSERT_NE(page->networkSwitch(), nullptr);
        EXPECT_TRUE(page->networkSwitch()->isDescendantOf(cellAt(table, 0, 1)));
        EXPECT_FALSE(page->networkSwitch()->isDescendantOf(cellAt(table, 0, 0)));
        // Clears the user, so that the next generation starts logged out and logs in again.
        TLConfig::sharedConfig()->setUserData(nullptr);
    }
}

TEST_F(SettingsPageTest, TheLogoutFooterShowsOnlyWithAUser) {
    // Logged out: no footer.
    TLMSettingsViewController* page = openSettingsTab(Generation::First);
    // The three null checks belong together: without a user there is neither a footer nor a button
    // left over.
    EXPECT_EQ(page->userData(), nullptr);
    EXPECT_EQ(page->tableView()->tableFooterView(), nullptr);
    EXPECT_EQ(page->logoutButton(), nullptr);

    // Logged in: a 54-point footer with the orange logout button.
    logIn();
    // The tab is opened again, and the pointer now refers to the page of this opening, not to the
    // one checked above.
    page = openSettingsTab(Generation::First);
    ASSERT_NE(page->userData(), nullptr);
    os::View* footer = page->tableView()->tableFooterView();
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->frame().height(), 54);
    os::Button* logout = footerButton(page);
    ASSERT_NE(logout, nullptr);
    EXPECT_EQ(logout->superview(), footer);
    // The button keeps 15 points free on either side, hence the width less 30. Its top at 10 plus
    // its height of 44 ends exactly at the footer's 54.
    EXPECT_EQ(logout->frame(), os::Rect(15, 10, footer->frame().width() - 30, 44));
    EXPECT_EQ(logout->currentTitle(), QStringLiteral("退出登录"));
    EXPECT_EQ(logout->backgroundColor(), os::rgb(255, 114, 0));
    EXPECT_EQ(logout->cornerRadius(), 6);
}

TEST_F(SettingsPageTest, TheCellularSwitchStoresTheChoiceAndPausesDownloadsAwayFromWiFi) {
    using Status = os::net::Reachability::Status;
    // A pause takes both the cellular network and a running download. Wi-Fi leaves the download
    // alone, and cellular with nothing running shows no message; an empty message stands for none
    // shown.
    const struct {
        const char* name;
        Status network;
        bool running;
        QString message;
        bool stillRunning;
    } cases[] = {
        {"Wi-Fi with a download", Status::ReachableViaWiFi, true, QString(), true},
        {"cellular with a download", Status::ReachableViaWWAN, true, QStringLiteral("下载已暂停"), false},
        {"cellular without a download", Status::ReachableViaWWAN, false, QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The queue, the message on screen and the recorded events are shared between rounds, so
        // each is cleared before the next case.
        TLDownloadTasks::resetDownloadTasks();
        letMessagesGo();
        statistics_ = os::RecordingUsageStatistics();
        // Starts from "1", so that the switch appears on and the first tap is the one that turns
        // it off.
        TLConfig::sharedConfig()->setChooseNetwork(QStringLiteral("1"));
        // The network is set before a download starts and before the tap, as both steps may depend
        // on it.
        os::net::Reachability::shared().setOverride(c.network);
        if (c.running)
            startADownload();

        TLMSettingsViewController* page = openSettingsTab(Generation::First);
        os::Switch* control = page->networkSwitch();
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isOn());  // mirrors the stored choice when appearing

        tapSwitch(control);
        EXPECT_FALSE(control->isOn());
        EXPECT_EQ(TLConfig::sharedConfig()->chooseNetwork(), QStringLiteral("0"));
        // The choice has to reach the user defaults under its own key, not just the shared config.
        EXPECT_EQ(os::UserDefaults::standard().string(QStringLiteral("chooseNetwork")), QStringLiteral("0"));
        EXPECT_EQ(statistics_.eventNames(), QStringList{QStringLiteral("i_mySetting_4gCacheSwitch_off")});
        EXPECT_EQ(hudText(), c.message);
        EXPECT_EQ(downloading(), c.stillRunning);

        // Back on: "1", and nothing is paused or shown.
        letMessagesGo();
        // The pause message was let go just before, otherwise it would still be read below as a
        // message of this tap.
        tapSwitch(control);
        EXPECT_EQ(TLConfig::sharedConfig()->chooseNetwork(), QStringLiteral("1"));
        EXPECT_EQ(statistics_.eventNames().last(), QStringLiteral("i_mySetting_4gCachESwitch_on"));
        EXPECT_EQ(hudText(), QString());
    }
    // The playlist requests held for the downloads end.
    server_.releaseHeld();
}

TEST_F(SettingsPageTest, TheSwitchFollowsTheStoredChoiceEachTimeThePageAppears) {
    TLConfig::sharedConfig()->setChooseNetwork(QStringLiteral("0"));
    TLMSettingsViewController* page = openSettingsTab(Generation::First);
    EXPECT_FALSE(page->networkSwitch()->isOn());

    // Chosen elsewhere (the cellular question) while another tab shows.
    tabs()->setSelectedIndex(2);
    TLConfig::sharedConfig()->setChooseNetwork(QStringLiteral("1"));
    // Storing a choice does not move the switch by itself; it is read again when the page appears.
    EXPECT_FALSE(page->networkSwitch()->isOn());
    // Index 3 is the settings tab here, so this brings the same page back on screen.
    tabs()->setSelectedIndex(3);
    toolstest::drainEvents();
    EXPECT_TRUE(page->networkSwitch()->isOn());
}

TEST_F(SettingsPageTest, TheNotificationRowOpensTheNotificationSettings) {
    TLMSettingsViewController* page = openSettingsTab(Generation::First);
    tapRow(page->tableView(), 0, TLMSettingsViewController::NotificationRow);
    os::NavigationController* navigation = page->navigationController();
    // The root page plus the one just pushed.
    ASSERT_EQ(navigation->viewControllers().size(), 2);
    EXPECT_NE(qobject_cast<TLNotiSettingViewController*>(navigation->topViewController()), nullptr);
    // The whole list is compared, so a second event from the same tap would fail the test.
    EXPECT_EQ(statistics_.eventNames(), QStringList{QStringLiteral("i_mySetting_newMessageNotification")});

    // The rows without an action do nothing when tapped.
    navigation->popToRootViewControllerAnimated(false);
    toolstest::drainEvents();
    tapRow(page->tableView(), 0, TLMSettingsViewController::CellularRow);
    tapRow(page->tableView(), 0, TLMSettingsViewController::VersionRow);
    EXPECT_EQ(navigation->viewControllers().size(), 1);
    EXPECT_EQ(shownAlert(), nullptr);
    // Still the one event from the notification row: the rows without an action record nothing
    // either.
    EXPECT_EQ(statistics_.eventNames().size(), 1);
}

TEST_F(SettingsPageTest, TheSecondSectionOpensFeedbackAndAbout) {
    TLMSettingsViewController* page = openSettingsTab(Generation::First);
    os::TableView* table = page->tableView();
    ASSERT_EQ(table->numberOfSections(), 2);
    // value(1) gives an empty list when there is no second section, so a missing one fails the
    // comparison and does not stop the program.
    EXPECT_EQ(page->settingsArray().value(1), (QStringList{QStringLiteral("意见反馈"), QStringLiteral("关于")}));
    EXPECT_EQ(titleAt(table, 1, 0), QStringLiteral("意见反馈"));
    EXPECT_EQ(titleAt(table, 1, 1), QStringLiteral("关于"));
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(cellAt(table, 1, row)->accessoryType(), os::TableViewCellAccessoryType::DisclosureIndicator);
        EXPECT_FALSE(page->networkSwitch()->isDescendantOf(cellAt(table, 1, row)));
    }
    EXPECT_TRUE(qobject_cast<TLGroupedTableViewCell*>(cellAt(table, 1, 1))->isLastCell());

    os::NavigationController* navigation = page->navigationController();
    tapRow(table, 1, TLMSettingsViewController::FeedbackRow);
    EXPECT_NE(qobject_cast<TLFeedbackViewController*>(navigation->topViewController()), nullptr);
    // Back to the root before the next tap, so that the final stack of two pages holds just the
    // about page on top.
    navigation->popToRootViewControllerAnimated(false);
    toolstest::drainEvents();
    tapRow(table, 1, TLMSettingsViewController::AboutRow);
    EXPECT_NE(qobject_cast<TLSAboutsViewController*>(navigation->topViewController()), nullptr);
    EXPECT_EQ(navigation->viewControllers().size(), 2);
}

TEST_F(SettingsPageTest, LogoutAsksThenLogsOutAtTheSchoolAndShowsTabZeroWithTheStackAtItsRoot) {
    for (Generation generation : kGenerations) {
        // Runs the logout from both places where the page can live, as the root of its own tab and
        // pushed on the Me tab, because the second is destroyed by it.
        for (const bool pushedOnMeTab : {false, true}) {
            SCOPED_TRACE(tabtest::nameOf(generation));
            SCOPED_TRACE(pushedOnMeTab ? "pushed on the Me tab" : "the settings tab");
            // Empties the log, so that the single logout request expected below can't be one from
            // an earlier round.
            server_.clearRequests();
            logIn();
            // The tab's page is opened in both cases, as its state after a logout made on the
            // other page is checked as well.
            TLMSettingsViewController* tab = openSettingsTab(generation);
            TLMSettingsViewController* page = pushedOnMeTab ? pushSettingsOnMeTab() : tab;
            os::NavigationController* stack = page->navigationController();
            ASSERT_EQ(stack->viewControllers().size(), pushedOnMeTab ? 2 : 1);
            // Scrolled away from the top, so that the return to offset 0 after the logout can be
            // seen.
            page->tableView()->setContentOffset(os::Point{0, 40}, false);
            // Replaced after the page is open, so the first tap's event is the only one in the
            // list.
            statistics_ = os::RecordingUsageStatistics();

            // "取消" keeps everything.
            ASSERT_NE(os::synth::tap(footerButton(page)), nullptr);
            toolstest::drainEvents();
            os::AlertController* alert = shownAlert();
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->alertTitle(), QStringLiteral("退出登录"));
            EXPECT_EQ(buttonTitles(alert), (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
            EXPECT_EQ(statistics_.eventNames(), QStringList{QStringLiteral("i_my_Setting_logout")});
            tapAlertButton(QStringLiteral("取消"));
            // Used as a question about the login state: false while a user is logged in, true once
            // the logout is done.
            EXPECT_FALSE(TLTools::shouldLoginFirstByPresentingView(false));
            EXPECT_NE(page->userData(), nullptr);

            // "确定": logged out at once, at the school too.
            ASSERT_NE(os::synth::tap(footerButton(page)), nullptr);
            toolstest::drainEvents();
            // The logout pops a pushed page and deletes it, so the raw pointer must not be used
            // after the confirmation; this one tells whether the page is still there.
            QPointer<TLMSettingsViewController> shown(page);
            tapAlertButton(QStringLiteral("确定"));
            EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(false));
            EXPECT_TRUE(TLConfig::sharedConfig()->userToken().isEmpty());
            // These hold before the server has answered: the local logout does not wait for the
            // request.
            EXPECT_EQ(tabs()->selectedIndex(), 0);
            EXPECT_EQ(stack->viewControllers().size(), 1);
            ASSERT_TRUE(waitForRequests(server_, "POST", "/mapi_v2/User/logout"));
            const auto logouts = requestsTo("POST", "/mapi_v2/User/logout");
            // One request for the two taps, which also proves that "取消" sent none.
            ASSERT_EQ(logouts.size(), 1u);
            // The request still carries the user's token although the config's is already empty,
            // so the token has to be picked up before the local logout clears it.
            EXPECT_EQ(logouts.front().header("token"), tabtest::TabTest::kUserToken);
            EXPECT_EQ(requestsTo("POST", "/api/im/me/push").size(), 1u);
            if (pushedOnMeTab) {
                EXPECT_TRUE(shown.isNull());
                // The tab's page does not observe logouts: its footer stays
                // until its next "UserLogin" or its own logout.
                EXPECT_NE(tab->userData(), nullptr);
                EXPECT_NE(tab->tableView()->tableFooterView(), nullptr);
            } else {
                ASSERT_FALSE(shown.isNull());
                EXPECT_EQ(tab->userData(), nullptr);
                EXPECT_EQ(tab->tableView()->tableFooterView(), nullptr);
                EXPECT_EQ(tab->logoutButton(), nullptr);
                EXPECT_EQ(tab->tableView()->contentOffset().y, 0);
            }
            // Lets the round's remaining replies arrive before the next one clears the log and
            // logs in again.
            toolstest::settle();
        }
    }
}

TEST_F(SettingsPageTest, ALoginElsewhereUpdatesThePage) {
    TLMSettingsViewController* page = openSettingsTab(Generation::First);
    ASSERT_EQ(page->userData(), nullptr);
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = QStringLiteral("3");
    // Runs the login action without touching the page, which has to learn of the new user by
    // itself and build its footer without being opened again.
    TLTools::userLoginActionWithUserData(user, QStringLiteral("elsewhere-token"));
    // The page holds the very object passed to the login.
    EXPECT_EQ(page->userData(), user);
    EXPECT_NE(page->tableView()->tableFooterView(), nullptr);
    ASSERT_NE(footerButton(page), nullptr);
    EXPECT_EQ(footerButton(page)->currentTitle(), QStringLiteral("退出登录"));
    toolstest::settle();
}

TEST_F(SettingsPageTest, APageWithAPresentingScreenGetsACancelItemThatPopsIt) {
    // In a tab: no Cancel item.
    TLMSettingsViewController* tab = openSettingsTab(Generation::First);
    EXPECT_EQ(tab->navigationItem()->leftBarButtonItem(), nullptr);

    // Pushed on a presented stack: Cancel pops it.
    auto* stack = new os::NavigationController(new os::ViewController);
    // Presenting the stack is what gives its pages a presenting screen, the condition for the
    // Cancel item.
    tabs()->presentViewController(stack, false);
    toolstest::drainEvents();
    auto* page = new TLMSettingsViewController;
    stack->pushViewController(page, false);
    toolstest::drainEvents();
    os::BarButtonItem* cancel = page->navigationItem()->leftBarButtonItem();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->title(), QStringLiteral("取消"));
    // Runs the item's action without a tap on the bar.
    cancel->trigger();
    toolstest::drainEvents();
    // Cancel removes just the settings page and leaves the plain root.
    EXPECT_EQ(stack->viewControllers().size(), 1);
}

TEST_F(SettingsPageTest, TheNavigationBarIsOrangeWithWhiteTitleAndItems) {
    TLMSettingsViewController* page = openSettingsTab(Generation::First);
    os::NavigationBar* bar = page->navigationController()->navigationBar();
    // The same orange as the logout button's background.
    EXPECT_EQ(bar->barTintColor(), os::rgb(255, 114, 0));
    EXPECT_EQ(bar->titleColor(), os::white());
    EXPECT_EQ(bar->tintColor(), os::white());
    EXPECT_TRUE(bar->shadowHidden());
    EXPECT_FALSE(page->shouldAutorotate());
    // The expected mask is converted to unsigned to match the type it is compared with; portrait
    // is the only orientation in it.
    EXPECT_EQ(page->supportedInterfaceOrientations(), unsigned(os::InterfaceOrientationMaskPortrait));
}

}  // namespace
