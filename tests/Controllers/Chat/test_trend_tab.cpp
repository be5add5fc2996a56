// The messages tab: its title through the IM connection and the offline
// check, the badge, the empty state, login and logout, the store file, the
// course groups, its rows, deletion and taps.
#include "Controllers/Chat/TLContactViewController.h"
#include "Controllers/Chat/TLSNewsViewController.h"
#include "Helpers/TLTools.h"
#include "Models/TLSchoolAppData.h"
#include "TolvaneIM/TLIMClient.h"
#include "os/foundation/Locale.h"
#include "os/foundation/Paths.h"
#include "os/ui/Application.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Font.h"
#include "os/ui/NavigationItem.h"
#include "tests/Controllers/Chat/trend_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace trendtest {
namespace {

const QString kTeacherConv = QStringLiteral("conv-3-7");

// Walks the title through a whole connection: connecting, fetching, then the resting title once
// the offline check has ended with nothing in it.
TEST_F(TrendTest, TheTitleFollowsTheConnectionAndAnEmptyOfflineCheck) {
    TLTrendViewController* tab = show();
    EXPECT_EQ(str(title(tab)), "连接中...");
    EXPECT_EQ(tab->navigationItem()->titleView(), tab->titleLabel());
    ASSERT_TRUE(tltest::waitUntil([&] { return title(tab) == QStringLiteral("收取中..."); }, 20000));
    // The batch answers the client's own offlineMsg command, so the test sends it only after that
    // command has arrived.
    ASSERT_TRUE(tltest::waitUntil([&] { return !im_.commands(QStringLiteral("offlineMsg")).isEmpty(); }, 20000));
    // The final, empty batch: "动态" and no post.
    ASSERT_TRUE(im_.sendOfflineBatch(QJsonArray{}, QStringLiteral("finished")));
    ASSERT_TRUE(tltest::waitUntil([&] { return title(tab) == QStringLiteral("动态"); }, 20000));
    quiet();
    // The fixture's observer counts the posts; the wait before this line gives a late one time to
    // be counted.
    EXPECT_EQ(offlinePosted_, 0);
    EXPECT_TRUE(tab->trendListDataArray().isEmpty());

    // With the socket open a trigger changes nothing, the title included.
    const size_t logins = requestCount("/api/im/me/login");
    // Two triggers in a row, a direct call and the return to the foreground. A new attempt would
    // show as "连接中..." in the title or as one more login request than the count taken before.
    tab->IMConnection();
    post(os::Application::willEnterForegroundNotification);
    EXPECT_EQ(str(title(tab)), "动态");
    EXPECT_EQ(requestCount("/api/im/me/login"), logins);
}

// Two batches each bring a message, but only the second is marked finished: the notification must
// come once for the whole check, not once per batch.
TEST_F(TrendTest, AnOfflineCheckWithMessagesReloadsAndPostsOnce) {
    TLTrendViewController* tab = show();
    ASSERT_TRUE(tltest::waitUntil([&] { return !im_.commands(QStringLiteral("offlineMsg")).isEmpty(); }, 20000));
    ASSERT_TRUE(im_.sendOfflineBatch(QJsonArray{textMessage(QStringLiteral("n1"), QStringLiteral("早"), "7", kTeacherConv)},
                                     QString()));
    ASSERT_TRUE(im_.sendOfflineBatch(QJsonArray{textMessage(QStringLiteral("n2"), QStringLiteral("好"), "8", "conv-3-8")},
                                     QStringLiteral("finished")));
    ASSERT_TRUE(tltest::waitUntil([&] { return title(tab) == QStringLiteral("动态") && offlinePosted_ == 1; }, 20000));
    ASSERT_TRUE(waitForRows(tab, 2));
    quiet();
    EXPECT_EQ(offlinePosted_, 1);
    // The conversation of the later message stands on top, and the badge is 2 because each of the
    // two holds one unread message.
    EXPECT_EQ(rowNumbers(tab), (QStringList{"conv-3-8", kTeacherConv}));
    EXPECT_EQ(str(badge(tab)), "2");
    EXPECT_EQ(tab->tableView()->numberOfRowsInSection(0), 2);
}

// A login answered with 500 ends the connection attempt; whether the title then says so depends on
// the school's switch, which is set before the tab is shown.
TEST_F(TrendTest, AFailedConnectionReadsByTheSchoolsIMSwitch) {
    struct Case {
        bool imEnabled;
        const char* title;
    };
    const Case cases[] = {{true, "动态(未连接)"}, {false, "动态"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        server_.setReply("POST", "/api/im/me/login", 500, R"({"error": {"code": 500, "message": "down"}})");
        TLConfig::sharedConfig()->setIMEnabled(c.imEnabled);
        // Without a new manager the second case would carry on with the connection state the first
        // one left behind.
        TLMessageManager::resetManager();
        TLTrendViewController* tab = show();
        EXPECT_EQ(str(title(tab)), "连接中...");
        ASSERT_TRUE(tltest::waitUntil([&] { return title(tab) == QString::fromUtf8(c.title); }, 20000));
        // The tab of this case leaves the stack and pending events run before the next case
        // changes the switch and resets the manager.
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(TrendTest, EachLoginAsksTheSchoolsIMSwitchThatLaterFailuresRead) {
    // The login fails throughout, so one tab can show the failure title for both values of the
    // switch.
    server_.setReply("POST", "/api/im/me/login", 500, R"({"error": {"code": 500, "message": "down"}})");
    TLTrendViewController* tab = show();
    struct Case {
        bool schoolIM;
        const char* notification;
        const char* title;
    };
    // Either notification must make the app ask for the switch. The second case turns it back on,
    // so its wait cannot be met by the value the first one left.
    const Case cases[] = {
        {false, "UserLogin", "动态"},
        {true, "NetworkReachable", "动态(未连接)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notification);
        server_.imService().setAppImEnabled(c.schoolIM);
        // The log grows over both cases; only a count above this one proves a new request. The
        // wait also needs the stored setting, which changes once the answer has been handled.
        const size_t asked = server_.requestsTo("GET", "/api/setting/app_im").size();
        post(QString::fromLatin1(c.notification));
        ASSERT_TRUE(tltest::waitUntil(
            [&] {
                return server_.requestsTo("GET", "/api/setting/app_im").size() > asked &&
                       TLConfig::sharedConfig()->IMEnabled() == c.schoolIM;
            },
            20000));
        // Whatever the notification started ends here, so the titles checked next belong to the
        // foreground post alone.
        quiet();
        // The next failure reads the switch as the school gave it.
        os::NotificationCenter::defaultCenter().post(os::Application::willEnterForegroundNotification);
        EXPECT_EQ(str(title(tab)), "连接中...");
        ASSERT_TRUE(tltest::waitUntil([&] { return title(tab) == QString::fromUtf8(c.title); }, 20000));
    }
}

TEST_F(TrendTest, BadgesSumTheUnreadMessagesOfEveryConversation) {
    struct Case {
        QList<qint64> unread;
        const char* badge;  // null: none
    };
    // The edges of the sum: rows with nothing unread give no badge, 90 + 9 = 99 is the last plain
    // number, and from 100 on, in one conversation or as 200 + 50, three dots stand for it.
    const Case cases[] = {
        {{0, 0}, nullptr}, {{1}, "1"}, {{90, 9}, "99"}, {{100}, "···"}, {{200, 50}, "···"},
    };
    for (const bool second : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.badge ? c.badge : "none");
            // The store lives on through the loops. After {90, 9}, a "b" left behind would give
            // the {100} case a second row and 9 more unread messages.
            TLIMDBManager::sharedManager()->deleteConversationByNo(QStringLiteral("a"));
            TLIMDBManager::sharedManager()->deleteConversationByNo(QStringLiteral("b"));
            // The first count goes to a notice and the second to a user conversation, so the sum
            // is seen to run across types.
            for (int i = 0; i < c.unread.size(); ++i)
                storeConversation(i == 0 ? QStringLiteral("notice") : QStringLiteral("user"), i == 0 ? "a" : "b",
                                  c.unread[i]);
            TLTrendViewController* tab = show(second);
            ASSERT_TRUE(waitForRows(tab, c.unread.size()));
            quiet();
            EXPECT_EQ(tab->trendListDataArray().size(), c.unread.size());
            EXPECT_EQ(tab->tabBarItem()->badgeValue().isNull(), c.badge == nullptr);
            if (c.badge) {
                EXPECT_EQ(str(badge(tab)), c.badge);
            }
            // The empty state depends on the rows, not on the unread count: it stays away for {0,
            // 0} too.
            EXPECT_FALSE(tab->emptyState()->isShowing());
            navigation_->popToRootViewControllerAnimated(false);
            toolstest::drainEvents();
        }
    }
}

TEST_F(TrendTest, AnEmptyStoreShowsTheEmptyStateAndNoBadge) {
    TLTrendViewController* tab = show();
    // Waiting for zero rows would be no use here: the list starts empty, so that wait would end
    // before the store had answered.
    quiet();
    EXPECT_TRUE(tab->trendListDataArray().isEmpty());
    EXPECT_TRUE(tab->emptyState()->isShowing());
    EXPECT_EQ(str(tab->emptyState()->titleLabel()->text()), "暂无动态消息");
    EXPECT_EQ(tab->emptyState()->titleLabel()->textColor(), os::rgbF(113.0 / 255, 119.0 / 255, 125.0 / 255));
    EXPECT_TRUE(tab->emptyState()->titleLabel()->font().bold());
    EXPECT_EQ(tab->emptyState()->imageView()->image().name(), QStringLiteral("EmptyTrendIcon"));
    EXPECT_TRUE(tab->tabBarItem()->badgeValue().isNull());
    // The tab's own item and bar buttons.
    EXPECT_EQ(str(tab->tabBarItem()->title()), "消息");
    EXPECT_EQ(tab->tabBarItem()->image().name(), QStringLiteral("TrendIcon"));
    EXPECT_EQ(tab->tabBarItem()->selectedImage().name(), QStringLiteral("TrendIconSelected"));
    EXPECT_EQ(tab->navigationItem()->rightBarButtonItem()->image().name(), QStringLiteral("QRScanIcon"));
    EXPECT_EQ(tab->navigationItem()->leftBarButtonItem()->image().name(), QStringLiteral("ContactIcon"));
}

// With neither token nor user, showing the tab and a network notification must both leave the
// server alone: no login, no course list, no switch request.
TEST_F(TrendTest, NobodyLoggedInStartsNothing) {
    TLConfig::sharedConfig()->setUserToken(QString());
    TLConfig::sharedConfig()->setUserData(nullptr);
    // The log is emptied after the user is gone and before the tab exists, so whatever it holds
    // later was asked for without a login.
    server_.clearRequests();
    TLTrendViewController* tab = show();
    post(TLTools::kNetworkReachableNotification);
    quiet();
    // The title never moves to "连接中...", because no connection attempt begins.
    EXPECT_EQ(str(title(tab)), "消息");
    EXPECT_TRUE(server_.requestsTo("POST", "/api/im/me/login").empty());
    EXPECT_TRUE(server_.requestsTo("GET", "/api/me/courses").empty());
    EXPECT_TRUE(server_.requestsTo("GET", "/api/setting/app_im").empty());
    EXPECT_TRUE(tab->trendListDataArray().isEmpty());
}

TEST_F(TrendTest, LogoutClosesTheSocketAndEmptiesTheListAndTheBadge) {
    storeConversation(QStringLiteral("user"), kTeacherConv, 3);
    TLTrendViewController* tab = show();
    // Logout has to undo both the open socket and the filled list, so both must be there first;
    // otherwise the checks after it would pass without proving anything.
    ASSERT_TRUE(tltest::waitUntil([&] { return manager_->serverConnected() && badge(tab) == QStringLiteral("3"); }, 20000));
    quiet();
    ASSERT_EQ(str(badge(tab)), "3");
    TLTools::userLogoutActionWithUserData(TLConfig::sharedConfig()->userData(), TLConfig::sharedConfig()->userToken());
    ASSERT_TRUE(waitForRows(tab, 0));
    quiet();
    EXPECT_TRUE(tab->trendListDataArray().isEmpty());
    EXPECT_TRUE(tab->tabBarItem()->badgeValue().isNull());
    EXPECT_TRUE(tab->emptyState()->isShowing());
    // The socket may close later than the list empties, so its state is polled rather than read
    // once.
    ASSERT_TRUE(tltest::waitUntil([] { return TLIMClient::sharedClient()->getConnectionStatus() != 1; }, 20000));
    // The store object went with the user: it has no file until the next login.
    EXPECT_TRUE(TLIMDBManager::sharedManager()->databasePath().isEmpty());
}

TEST_F(TrendTest, EachLoginOpensTheStoreOfItsSchoolHostAndUser) {
    TLTrendViewController* tab = show();
    quiet();
    post(TLTools::kUserLoginNotification);
    const QString documents = os::paths::documentsDir();
    EXPECT_EQ(TLIMDBManager::sharedManager()->databasePath(), QDir(documents).filePath("127.0.0.1_3.sqlite"));
    quiet();
    EXPECT_FALSE(server_.requestsTo("GET", "/api/setting/app_im").empty());

    // Only the user data changes, and a network notification follows instead of a login one: the
    // store must still move from the file of user 3 to that of user 9.
    auto other = std::make_shared<TLUserData>();
    other->userIdentifier = QStringLiteral("9");
    TLConfig::sharedConfig()->setUserData(other);
    post(TLTools::kNetworkReachableNotification);
    const QString path = TLIMDBManager::sharedManager()->databasePath();
    EXPECT_EQ(path, QDir(documents).filePath("127.0.0.1_9.sqlite"));
    // The tables are there, as the sqlite3 program reads them.
    EXPECT_EQ(storeRows("select name from sqlite_master where type = 'table' and name like 'im_%' order by name;"),
              (QStringList{"im_contacts", "im_conv", "im_message"}));
    // User 9's file has just been made, so no row of user 3 may remain in the list.
    EXPECT_TRUE(tab->trendListDataArray().isEmpty());
    quiet();
}

// The student's course groups, as the demo school lists them: course 1's
// group has a row already, course 3's is new, course 2 has a parent and
// course 5 no number; teaching adds course 5's group and course 3 again.
TEST_F(TrendTest, CourseGroupsAreMergedKeepingTheStoredRows) {
    for (const bool teacher : {false, true}) {
        SCOPED_TRACE(teacher);
        // Each round opens a file of its own; in a shared one the teacher's round would start with
        // the groups the student's round had merged.
        TLIMDBManager::resetManager();
        TLIMDBManager::sharedManager()->setDatabasePath(
            QDir(os::paths::documentsDir()).filePath(teacher ? "teacher.sqlite" : "student.sqlite"));
        // The text, the unread count of 2 and the name are there to be lost: a merge that wrote
        // over the stored row would change them.
        auto stored = conversation(QStringLiteral("course"), QStringLiteral("c0f1a2b3c4d5e6f708192a3b4c5d6e7f"),
                                   QStringLiteral("1"), QStringLiteral("林老师: 讲义已上传"));
        stored->unRead = 2;
        stored->targetName = QStringLiteral("摄影入门 · 基础班");
        ASSERT_TRUE(TLIMDBManager::sharedManager()->insertConversation(*stored));
        TLConfig::sharedConfig()->setUserToken(QString::fromLatin1(demo::Accounts::kStudentToken));
        // The teacher role is what adds the second request, the one with relation "teaching".
        TLConfig::sharedConfig()->userData()->roles =
            teacher ? QStringList{"ROLE_USER", "ROLE_TEACHER"} : QStringList{"ROLE_USER"};
        server_.clearRequests();
        TLTrendViewController* tab = show();
        // A student ends with the stored row and course 3's group, 2 rows; a teacher also gets
        // course 5's, 3 rows. Course 3 comes in both of the teacher's lists and still counts once.
        ASSERT_TRUE(waitForRows(tab, teacher ? 3 : 2));
        quiet();
        const auto asked = server_.requestsTo("GET", "/api/me/courses");
        QStringList relations;
        for (const auto& request : asked) {
            relations.append(QString::fromStdString(request.queryValue("relation")));
            EXPECT_EQ(request.queryValue("limit"), "99");
        }
        // Both go out at once: their order on the wire is the network's.
        relations.sort();
        const QStringList expected = teacher ? QStringList{"learn", "teaching"} : QStringList{"learn"};
        EXPECT_EQ(relations, expected);
        const QStringList rows = rowNumbers(tab);
        SCOPED_TRACE(rows.join(QLatin1Char(',')).toStdString());
        // Counting instead of asking whether the row is there catches a group added twice.
        EXPECT_EQ(rows.count("c0f1a2b3c4d5e6f708192a3b4c5d6e7f"), 1);
        EXPECT_EQ(rows.count("course-3-group"), 1);
        EXPECT_EQ(rows.contains("course-5-group"), teacher);
        EXPECT_FALSE(rows.contains("course-2-group"));
        // The course without a number must not turn into a row with an empty one.
        EXPECT_FALSE(rows.contains(QString()));
        EXPECT_EQ(rows.size(), teacher ? 3 : 2);
        // The stored row keeps its data and place; a new group comes first.
        EXPECT_EQ(rows.last(), QStringLiteral("c0f1a2b3c4d5e6f708192a3b4c5d6e7f"));
        EXPECT_EQ(storeRows("select laterMsg || '|' || unRead from im_conv where convNo = "
                            "'c0f1a2b3c4d5e6f708192a3b4c5d6e7f';"),
                  QStringList{"林老师: 讲义已上传|2"});
        // In SQL, joining with NULL gives NULL, so the empty place before the last bar shows that
        // laterMsg is stored as an empty text. The closing 1 is the result of the LIKE on the
        // avatar's address.
        EXPECT_EQ(storeRows("select type || '|' || targetId || '|' || targetName || '|' || laterMsg || '|' || "
                            "(avatar like '%/files/course/3-middle.jpg') from im_conv where convNo = 'course-3-group';"),
                  QStringList{"course|3|零基础英语口语||1"});
        // The sum is still the stored row's 2: a merged group brings no unread messages.
        EXPECT_EQ(str(badge(tab)), "2");
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(TrendTest, RowsShowTheirKindPlaceholderTextAndBadge) {
    struct Case {
        const char* type;
        quint64 kind;
        const char* label;  // null: hidden
        QColor colour;
    };
    const Case cases[] = {
        {"classroom", 0, "班级", os::rgbF(74.0 / 255, 144.0 / 255, 226.0 / 255)},
        {"course", 1, "课程", os::rgbF(1.0, 114.0 / 255, 0)},
        {"teacher", 2, "教师", os::rgbF(1.0, 170.0 / 255, 0)},
        {"user", 3, nullptr, {}},
        {"article", 4, nullptr, {}},
        {"global", 5, nullptr, {}},
        {"notice", TLTrendListCell::kOtherKind, nullptr, {}},
        {"news", TLTrendListCell::kOtherKind, nullptr, {}},
        {"friend", TLTrendListCell::kOtherKind, nullptr, {}},
    };
    // One cell takes all the cases in turn, as a reused row does, so a label, colour or badge left
    // over from the case before would be noticed.
    TLTrendListCell cell;
    cell.setFrame({0, 0, 375, 65});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The tags are dropped with nothing put in their place, not even for the line break, so
        // the two lines run together as "第一行第二行".
        auto conv = conversation(QString::fromLatin1(c.type), QStringLiteral("n"), QStringLiteral("7"),
                                 QStringLiteral("<p>第一行<br/>第<b>二</b>行</p> 1 < 2"));
        conv->avatar = server_.urlString(QStringLiteral("missing/avatar.png"));
        // Only the first case has unread messages; the next one must therefore take its badge
        // away.
        conv->unRead = c.kind == 0 ? 5 : 0;
        cell.setTlCellData(conv);
        EXPECT_EQ(cell.tlCellType(), c.kind);
        EXPECT_EQ(cell.tCellType()->hidden(), c.label == nullptr);
        if (c.label) {
            EXPECT_EQ(str(cell.tCellType()->text()), c.label);
            EXPECT_EQ(cell.tCellType()->backgroundColor(), c.colour);
        }
        EXPECT_EQ(str(cell.tCellName()->text()), "林老师");
        // Tags go; a lone "<" stays.
        EXPECT_EQ(str(cell.tCellContent()->text()), "第一行第二行 1 < 2");
        const QString type = QString::fromLatin1(c.type);
        // An avatar that cannot be had leaves the kind's default in its place
        // (read rows too: no badge covers an empty place).
        const QString placeholder = type == "classroom"                    ? "classroomDefault"
                                    : type == "course"                     ? "courseDefault"
                                    : type == "teacher" || type == "user" ? "AvatarIcon"
                                                                           : "icon";
        // No wait comes before this check: setTlCellData itself puts the placeholder in, without
        // waiting for the avatar's request to fail.
        EXPECT_EQ(cell.tCellImage()->image().name(), placeholder);
        // The badge of a reused row: shown for 5, gone for 0.
        EXPECT_EQ(cell.markAsRead(), conv->unRead);
        EXPECT_EQ(cell.unreadBadge() != nullptr, conv->unRead != 0);
        if (cell.unreadBadge()) {
            EXPECT_EQ(str(cell.unreadBadge()->text()), "5");
            EXPECT_EQ(cell.unreadBadge()->font(), os::systemFont(12));
            EXPECT_EQ(cell.unreadBadge()->superview(), cell.unReadCountView());
        }
    }
    // The badge's area covers exactly the avatar, which holds only once the cell has been laid
    // out.
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.unReadCountView()->frame(), cell.tCellImage()->frame());
    // Highlight keeps the label's colour.
    cell.listCellWithType(1);
    cell.setHighlighted(true);
    cell.setSelected(true);
    EXPECT_EQ(cell.tCellType()->backgroundColor(), os::rgbF(1.0, 114.0 / 255, 0));
}

TEST_F(TrendTest, RowTimesAreChatStyleInTheAppsLocaleAndZone) {
    using namespace std::chrono;
    // Now: Wednesday 2026-12-16 12:00 in Shanghai (04:00 UTC).
    const QDateTime now(QDate(2026, 12, 16), QTime(4, 0), Qt::UTC);
    os::clock::setWallTime(system_clock::time_point(milliseconds(now.toMSecsSinceEpoch())));
    // Locale and zone are set for the whole app, so the expected texts do not depend on the
    // machine's own settings.
    os::locale::setCurrent(QLocale(QLocale::English, QLocale::UnitedStates));
    os::locale::setTimeZone(QTimeZone("Asia/Shanghai"));
    // Builds a time as text, in seconds with a fraction: at(1) is the second before now plus .25,
    // so 0.75 seconds ago.
    const auto at = [&](qint64 secondsBefore) {
        return QString::number(now.toSecsSinceEpoch() - secondsBefore) + QStringLiteral(".25");
    };
    EXPECT_EQ(str(TLTrendListCell::relativeTime(at(1))), "Just now");
    // Three hours before noon is 9:00 of the same day, which shows as a clock time.
    EXPECT_EQ(str(TLTrendListCell::relativeTime(at(3 * 3600))), "9:00 AM");
    // The space at the end belongs to the expected text.
    EXPECT_EQ(str(TLTrendListCell::relativeTime(at(24 * 3600))), "Yesterday ");
    // Three days before a Wednesday is a Sunday, still near enough for the weekday's name.
    EXPECT_EQ(str(TLTrendListCell::relativeTime(at(3 * 24 * 3600))), "Sunday");
    EXPECT_EQ(str(TLTrendListCell::relativeTime(at(10 * 24 * 3600))), "12/6");
    // 40 days back is 6 November of the same year, yet the year is shown: the distance decides,
    // not a change of year, since 10 days back gives just "12/6".
    EXPECT_EQ(str(TLTrendListCell::relativeTime(at(40 * 24 * 3600))), "26/11/6");
    EXPECT_EQ(str(TLTrendListCell::relativeTime(at(365 * 24 * 3600))), "25/12/16");
    // 10:00 UTC yesterday: 18:00 of yesterday in Shanghai, 05:00 of today in New York.
    EXPECT_EQ(str(TLTrendListCell::relativeTime(at(18 * 3600))), "Yesterday ");
    // In New York it is now 23:00 on the 15th, so the same moment falls on the current day there
    // and shows as a clock time.
    os::locale::setTimeZone(QTimeZone("America/New_York"));
    EXPECT_EQ(str(TLTrendListCell::relativeTime(at(18 * 3600))), "5:00 AM");
    // Both settings outlive the test unless they are handed back here.
    os::locale::setCurrent(std::nullopt);
    os::locale::setTimeZone(std::nullopt);
}

// The conversations are stored from bottom to top: the one stored last is listed first. Their
// unread counts 1, 2 and 4 differ, so the badge's sum tells which row has gone.
TEST_F(TrendTest, RowsSwipeOneAtATimeAndDeleteLeavesTheMessages) {
    storeConversation(QStringLiteral("notice"), QStringLiteral("notice"), 1);
    storeConversation(QStringLiteral("user"), QStringLiteral("conv-3-8"), 2);
    storeConversation(QStringLiteral("user"), kTeacherConv, 4);
    // One message in the conversation to be deleted, to see that it outlasts its row.
    storeText(kTeacherConv, 1);
    TLTrendViewController* tab = show();
    ASSERT_TRUE(waitForRows(tab, 3));
    quiet();
    ASSERT_EQ(rowNumbers(tab), (QStringList{kTeacherConv, "conv-3-8", "notice"}));
    ASSERT_EQ(str(badge(tab)), "7");
    os::TableView* table = tab->tableView();
    // A notice has no button; the others one red "删除".
    EXPECT_FALSE(table->showSwipeActionsForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(table->showSwipeActionsForRowAtIndexPath({0, 1}));
    // Opening row 0 while row 1 is open must close row 1; the table knows a single swiped row.
    ASSERT_TRUE(table->showSwipeActionsForRowAtIndexPath({0, 0}));
    EXPECT_EQ(table->swipedIndexPath(), (os::IndexPath{0, 0}));
    ASSERT_EQ(table->swipeActionButtons().size(), 1);
    const QList<os::TableViewRowAction> actions = tab->editActionsForRowAtIndexPath(table, {0, 0});
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(str(actions[0].title), "删除");
    EXPECT_EQ(actions[0].backgroundColor, os::rgbF(253.0 / 255, 72.0 / 255, 82.0 / 255));

    // The handler is called directly with its own action and path, standing in for a tap on the
    // button.
    actions[0].handler(actions[0], {0, 0});
    quiet();
    EXPECT_EQ(rowNumbers(tab), (QStringList{"conv-3-8", "notice"}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_FALSE(table->swipedIndexPath());
    // 7 less the deleted conversation's 4.
    EXPECT_EQ(str(badge(tab)), "3");
    EXPECT_EQ(storeRows("select count(*) from im_conv where convNo = 'conv-3-7';"), QStringList{"0"});
    EXPECT_EQ(storeRows("select count(*) from im_message where convNo = 'conv-3-7';"), QStringList{"1"});
}

TEST_F(TrendTest, TapsOpenTheChatOrTheNewsScreen) {
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second);
        // The rows of the first round are still in the store when the second begins and would
        // clash with the same numbers stored again.
        TLIMDBManager::sharedManager()->deleteConversationByNo(QStringLiteral("news"));
        TLIMDBManager::sharedManager()->deleteConversationByNo(QStringLiteral("course-9"));
        auto news = conversation(QStringLiteral("news"), QStringLiteral("news"), QStringLiteral("1"));
        // The address only has to reach the news page unchanged, so no picture is needed behind
        // it.
        news->avatar = QStringLiteral("http://127.0.0.1:1/news.png");
        ASSERT_TRUE(TLIMDBManager::sharedManager()->insertConversation(*news));
        storeConversation(QStringLiteral("course"), QStringLiteral("course-9"));
        TLTrendViewController* tab = show(second);
        ASSERT_TRUE(waitForRows(tab, 2));
        quiet();
        ASSERT_EQ(rowNumbers(tab), (QStringList{"course-9", "news"}));

        tab->didSelectRowAtIndexPath(tab->tableView(), {0, 0});
        toolstest::drainEvents();
        auto* chat = qobject_cast<TLChatViewController*>(navigation_->topViewController());
        ASSERT_NE(chat, nullptr);
        // The cast to the base chat class has to succeed in both rounds; only the tab of the
        // second generation may open the derived one.
        EXPECT_EQ(qobject_cast<V9TLChatViewController*>(chat) != nullptr, second);
        EXPECT_EQ(chat->conversation()->convNo, QStringLiteral("course-9"));
        EXPECT_TRUE(chat->hidesBottomBarWhenPushed());
        // Back to the tab first, so that the second tap pushes its page from there and the top of
        // the stack can be checked again.
        navigation_->popViewControllerAnimated(false);
        toolstest::drainEvents();

        tab->didSelectRowAtIndexPath(tab->tableView(), {0, 1});
        toolstest::drainEvents();
        auto* page = qobject_cast<TLSNewsViewController*>(navigation_->topViewController());
        ASSERT_NE(page, nullptr);
        const auto& app = page->newsAppData();
        ASSERT_TRUE(app);
        EXPECT_EQ(str(app->code), "news");
        EXPECT_EQ(str(app->name), "资讯");
        EXPECT_EQ(str(app->title), "网校资讯服务");
        // The identifier is the row's targetId, and the avatar below is the row's address turned
        // into a URL.
        EXPECT_EQ(str(app->appIdentifierid), "1");
        EXPECT_EQ(app->avatar, QUrl(news->avatar));
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

// A news row may lack both its target and its avatar: the page must still open, with empty values
// in its data.
TEST_F(TrendTest, ANewsRowWithoutIdOrAvatarGivesEmptyTexts) {
    auto news = conversation(QStringLiteral("news"), QStringLiteral("news"), QString());
    ASSERT_TRUE(TLIMDBManager::sharedManager()->insertConversation(*news));
    TLTrendViewController* tab = show();
    ASSERT_TRUE(waitForRows(tab, 1));
    quiet();
    tab->didSelectRowAtIndexPath(tab->tableView(), {0, 0});
    toolstest::drainEvents();
    auto* page = qobject_cast<TLSNewsViewController*>(navigation_->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->newsAppData()->appIdentifierid.isEmpty());
    EXPECT_TRUE(page->newsAppData()->avatar.isEmpty());
}

TEST_F(TrendTest, TheLeftButtonOpensTheContactsOfItsGeneration) {
    for (const bool second : {false, true}) {
        TLTrendViewController* tab = show(second);
        // The contacts screen is not made with the tab; it appears with the first press of the
        // button.
        EXPECT_EQ(tab->contactViewController(), nullptr);
        tab->navigationItem()->leftBarButtonItem()->trigger();
        toolstest::drainEvents();
        auto* contacts = qobject_cast<TLContactViewController*>(navigation_->topViewController());
        ASSERT_NE(contacts, nullptr);
        EXPECT_EQ(qobject_cast<V9TLContactViewController*>(contacts) != nullptr, second);
        EXPECT_FALSE(contacts->pickMode());
        // The tab keeps hold of the very screen it pushed, not of a second one.
        EXPECT_EQ(tab->contactViewController(), contacts);
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

}  // namespace
}  // namespace trendtest
