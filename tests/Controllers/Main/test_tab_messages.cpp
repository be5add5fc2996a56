// The messages tab in the window's root against the demo school's IM
// service: after the demo student's login it connects without being
// selected, takes the offline history and shows its badge; its teacher's
// row opens the chat.
#include "Controllers/Chat/TLChatViewController.h"
#include "Controllers/Chat/TLTrendListCell.h"
#include "Controllers/Chat/TLTrendViewController.h"
#include "Helpers/TLTools.h"
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLIMClient.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLMessageManager.h"
#include "demo/Accounts.h"
#include "os/ui/TabBarItem.h"
#include "tests/Controllers/Main/tab_test_support.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Programs.h"

#include <QSet>

#include <source_location>

namespace {

using tabtest::Generation;

// Runs the messages tab of the root tab controller against a local IM server and checks that a
// logged-in user is enough to connect it while another tab stays selected. The fixture resets the
// shared IM managers around each test and switches on the server's IM socket and lists. One test
// logs in after the tabs exist, compares the badge with a sum read from the database file, and
// goes on to open a chat; the other sets the user first and builds the tabs afterwards, once per
// generation.
class TabMessagesTest : public tabtest::TabTest {
protected:
    void SetUp() override {
        TabTest::SetUp();
        resetIM();
        server_.installImSocket();
        server_.installMeLists();
    }
    void TearDown() override {
        resetIM();
        TabTest::TearDown();
    }
    // These managers are shared by the whole process, so a connection, database or set of rows
    // left by one test would still be there for the next. SetUp, TearDown and each round of the
    // launch test call this.
    static void resetIM() {
        TLMessageManager::resetManager();
        TLIMClient::resetClient();
        TLIMDBManager::resetManager();
    }
    static void logInTheStudent() {
        auto student = std::make_shared<TLUserData>();
        student->userIdentifier = QStringLiteral("3");
        student->nickname = QStringLiteral("张小北");
        TLTools::userLoginActionWithUserData(student, QString::fromLatin1(demo::Accounts::kStudentToken));
        toolstest::drainEvents();
    }
    static QStringList storeRows(const QString& sql) {
        // A separate sqlite3 process reads the file, so the rows are what was really written to
        // disk and not what the app holds in memory. The .timeout command makes it wait up to
        // 10000 ms for a lock held by the app instead of failing at once.
        const tltest::ProgramOutput out = tltest::runProgram(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), TLIMDBManager::sharedManager()->databasePath(),
             sql});
        EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
        // The output ends in a newline, which would add an empty last entry; skipping empty parts
        // makes a one-row result a list of one. A NULL prints as an empty line and is dropped too.
        return QString::fromUtf8(out.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Until what the test started has reached its end (the login, the
    // offline history, the store's reads and their answers, the pictures),
    // the connection's timers left armed on the manual clock.
    static void quiet(std::source_location where = std::source_location::current()) { tltest::quiet(where); }
    // A set, so several conversations of one type count once. Comparing it with kEveryRowType
    // therefore asks for each of the eight types at least once and for no other type.
    static QSet<QString> rowTypes(const TLTrendViewController* trend) {
        QSet<QString> types;
        for (const auto& conversation : trend->trendListDataArray())
            types.insert(conversation->type);
        return types;
    }
    static inline const QSet<QString> kEveryRowType{"user",   "course", "classroom", "notice",
                                                    "global", "news",   "teacher",   "article"};
};

TEST_F(TabMessagesTest, AfterTheStudentsLoginTheTabConnectsTakesTheHistoryAndOpensTheTeachersChat) {
    TLRootTabViewController* tabs = installNew(Generation::First);
    TLTrendViewController* trend = tabs->trendViewController();
    ASSERT_NE(trend, nullptr);
    quiet();
    // Logged out: nothing connects.
    EXPECT_EQ(trend->titleLabel()->text(), QStringLiteral("消息"));
    EXPECT_TRUE(server_.requestsTo("POST", "/api/im/me/login").empty());
    EXPECT_TRUE(trend->tabBarItem()->badgeValue().isNull());

    logInTheStudent();
    // The title and the rows are awaited together, as a connected title alone would not show that
    // the history has been taken in.
    ASSERT_TRUE(tltest::waitUntil(
        [&] { return trend->titleLabel()->text() == QStringLiteral("动态") && rowTypes(trend) == kEveryRowType; }));
    quiet();
    // The tab was never selected.
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_TRUE(TLMessageManager::sharedManager()->serverConnected());
    // The expected name is made of the server's host and the user's id, the 3 that logInTheStudent
    // sets.
    EXPECT_EQ(TLIMDBManager::sharedManager()->databasePath().section(QLatin1Char('/'), -1),
              QStringLiteral("127.0.0.1_3.sqlite"));

    // Every kind of row of the history, and the unread total as the badge.
    EXPECT_EQ(rowTypes(trend), kEveryRowType);
    const QStringList total = storeRows(QStringLiteral("select sum(unRead) from im_conv;"));
    // With no rows in im_conv the sum is NULL, storeRows returns an empty list, and the test stops
    // here before first() is called on it.
    ASSERT_EQ(total.size(), 1);
    EXPECT_GT(total.first().toInt(), 0);
    // The badge gives the number up to 99 and three dots from 100 on: a total of 42 shows 42, a
    // total of 100 shows the dots.
    const QString expected = total.first().toInt() < 100 ? total.first() : QStringLiteral("···");
    EXPECT_EQ(trend->tabBarItem()->badgeValue(), expected);
    EXPECT_EQ(tabs->tabBar()->items().at(4)->badgeValue(), expected);

    // The tab, then the teacher's row.
    tapTab(tabs, 4);
    ASSERT_EQ(tabs->selectedIndex(), 4);
    quiet();
    // The row is found by its conversation number, so the test does not depend on how the list is
    // sorted. If it is absent, -1 remains and the assertion below stops the test.
    int teacherRow = -1;
    for (int row = 0; row < trend->trendListDataArray().size(); ++row)
        if (trend->trendListDataArray().at(row)->convNo == QLatin1String("conv-3-7"))
            teacherRow = row;
    ASSERT_GE(teacherRow, 0);
    trend->didSelectRowAtIndexPath(trend->tableView(), {0, teacherRow});
    toolstest::drainEvents();
    os::NavigationController* stack = tabs->navigationControllerAt(4);
    auto* chat = qobject_cast<TLChatViewController*>(stack->topViewController());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->conversation()->convNo, QStringLiteral("conv-3-7"));
    EXPECT_TRUE(chat->hidesBottomBarWhenPushed());
    ASSERT_TRUE(tltest::waitUntil([&] { return !chat->isLoading() && chat->messages().size() >= 5; }, 20000));
    quiet();
}

TEST_F(TabMessagesTest, AUserLoggedInAtLaunchIsConnectedWithTheTabUnselected) {
    for (const Generation generation : {Generation::First, Generation::Second}) {
        SCOPED_TRACE(tabtest::nameOf(generation));
        // The second round needs this: without it the second generation's tabs would meet the IM
        // state that the first generation's tabs left behind.
        resetIM();
        auto student = std::make_shared<TLUserData>();
        student->userIdentifier = QStringLiteral("3");
        // The user and token go straight into TLConfig before the tabs are built, with no login
        // action, so the tabs must find them on their own.
        TLConfig::sharedConfig()->setUserData(student);
        TLConfig::sharedConfig()->setUserToken(QString::fromLatin1(demo::Accounts::kStudentToken));
        std::unique_ptr<TLRootTabViewController> tabs(tabtest::makeTabs(generation));
        TLTrendViewController* trend = tabs->trendViewController();
        // Checked before any events are run, so the connection has to be started while the tabs
        // are being made.
        EXPECT_EQ(trend->titleLabel()->text(), QStringLiteral("连接中..."));
        ASSERT_TRUE(tltest::waitUntil([&] {
            return trend->titleLabel()->text() == QStringLiteral("动态") && !trend->tabBarItem()->badgeValue().isNull();
        }));
        quiet();
        EXPECT_FALSE(trend->tabBarItem()->badgeValue().isNull());
        EXPECT_FALSE(trend->isAppeared());
        EXPECT_EQ(tabs->selectedIndex(), 0);
        // Destroyed here rather than at the end of the round, so that the drain below handles
        // whatever events the destruction leaves queued.
        tabs.reset();
        toolstest::drainEvents();
    }
}

}  // namespace
