/*
 * Runs the group list and its chat inside a navigation controller and a window, with avatars
 * served by a local demo server. The list keeps three things in step: its rows, a mark of 0 or 1
 * for each row, and a dictionary from group id to that group's messages. An incoming message goes
 * to the open chat if the ids match, otherwise it sets the row's mark, which shows as a dot. The
 * dot is added after the row's avatar has settled, so tests wait for it before reading it.
 */
#include "LumbrixClassroom/GroupChatTableViewController.h"
#include "LumbrixClassroom/GroupTableViewController.h"
#include "list_support.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Animation.h"
#include "os/ui/Font.h"
#include "os/ui/ImageCache.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Window.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lumbrixlists;

namespace {

// The owner is deliberately the second member, after one with another xid. Code that took the
// first member instead of matching ownerid would show "other".
QJsonObject group(const QString& id, int owner, const QString& nickname, const QString& avatar = {}) {
    return QJsonObject{{"groupid", id},
                       {"ownerid", owner},
                       {"members", QJsonArray{QJsonObject{{"xid", owner + 1}, {"nickname", "other"}},
                                              QJsonObject{{"xid", owner}, {"nickname", nickname}, {"avatar", avatar}}}}};
}

QJsonObject message(const QString& id, const QString& text) {
    return QJsonObject{{"groupid", id}, {"msg", text}, {"nickname", "Ann"}, {"role", "user"}, {"time", "0"}};
}

// The server is started once for the suite and shared, so SetUp clears its replies and recorded
// requests before every test.
class GroupLists : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new tltest::DemoServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // The picture cache is shared by the process; without the reset an avatar from an earlier
        // test could be used with no request.
        os::ImageCache::resetShared();
        server_->clearReplies();
        server_->clearRequests();
        groups_ = new GroupTableViewController;
        navigation_ = new os::NavigationController(groups_);
        window_ = std::make_unique<os::Window>(os::Rect(0, 0, 375, 667));
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        tltest::drainEvents();
    }
    void TearDown() override {
        // A reply still held would stay on the shared server into the next test. After that the
        // window goes, and the drain runs whatever its removal queued.
        server_->releaseHeld();
        window_.reset();
        tltest::drainEvents();
    }
    QString address(const std::string& path) const {
        return QString::fromStdString(tltest::baseAddress(*server_) + path);
    }
    os::TableViewCell* row(int r) { return shownCell(groups_->tableView(), r); }
    // The tag is made from the row number, so a dot left with another row's tag is not found. Null
    // means that the row is not shown or that its dot has not been added yet.
    os::View* dot(int r) {
        os::TableViewCell* cell = row(r);
        return cell ? cell->contentView()->viewWithTag(GroupTableViewController::dotTag(r)) : nullptr;
    }
    // Waits until row r has its dot (its picture settled).
    os::View* settledDot(int r) {
        // On a timeout this records a failure and still returns null, so callers assert on the
        // result before they use the pointer further.
        EXPECT_TRUE(tltest::waitUntil([&] { return dot(r) != nullptr; })) << "row " << r;
        return dot(r);
    }

    static tltest::DemoServer* server_;
    tltest::TempDataRoot dataRoot_;
    os::AnimationsEnabledScope noAnimations_{false};
    GroupTableViewController* groups_ = nullptr;
    os::NavigationController* navigation_ = nullptr;
    std::unique_ptr<os::Window> window_;
};

tltest::DemoServer* GroupLists::server_ = nullptr;

TEST_F(GroupLists, MessagesRouteToTheOpenChatOrSetTheDot) {
    groups_->addObj(group("g1", 10, "Owner1"));
    groups_->addObj(group("g2", 20, "Owner2"));
    groups_->tableView()->reloadData();
    EXPECT_EQ(groups_->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(labelTexts(row(0)->contentView()).join("|"), "Owner1");
    EXPECT_EQ(groups_->tableView()->rowHeight(), 50);

    groups_->addMessage(message("g2", "early"));
    // Marks go by row, not by id: g2 is row 1, so its message gives {0, 1}.
    EXPECT_EQ(groups_->messageMark, (QList<int>{0, 1}));
    ASSERT_TRUE(settledDot(1));
    EXPECT_FALSE(dot(1)->hidden());
    EXPECT_TRUE(settledDot(0)->hidden());

    // Opening a group clears its dot and shares its messages with the chat.
    groups_->didSelectRowAtIndexPath(groups_->tableView(), os::IndexPath::forRow(1, 0));
    GroupChatTableViewController* chat = groups_->gcTVC();
    EXPECT_EQ(navigation_->topViewController(), chat);
    EXPECT_EQ(groups_->messageMark, (QList<int>{0, 0}));
    EXPECT_EQ(chat->groupid, "g2");
    EXPECT_EQ(groups_->groupid, "g2");
    EXPECT_EQ(chat->nickname, "Owner2");
    // The same list object, not an equal copy. A message the list controller appends is therefore
    // already in the chat's data.
    EXPECT_EQ(chat->dataSource().get(), groups_->groupDict.value("g2").get());
    EXPECT_EQ(chat->heightArray().size(), 1);  // recalculated on appearing

    const double W = chat->tableView()->frame().width();
    groups_->addMessage(message("g2", "now"));
    EXPECT_EQ(chat->tableView()->numberOfRowsInSection(0), 2);
    // A row is as high as its text, wrapped to the table's width less 20, plus 30 points.
    EXPECT_EQ(chat->heightArray().last(),
              os::boundingRectOfText("now", {W - 20, 9999}, os::systemFont(14)).height() + 30);
    // A message for the open group sets no mark, since the user is already looking at it. The next
    // one, for g1, must do the opposite: mark row 0 and leave the chat's two rows alone.
    EXPECT_EQ(groups_->messageMark, (QList<int>{0, 0}));
    groups_->addMessage(message("g1", "other group"));
    EXPECT_EQ(groups_->messageMark, (QList<int>{1, 0}));
    EXPECT_EQ(chat->tableView()->numberOfRowsInSection(0), 2);

    // Coming back closes the chat for routing.
    chat->btnClicked();
    tltest::drainEvents();
    EXPECT_EQ(navigation_->topViewController(), groups_);
    // Routing goes by the chat's group id. Clearing it on the way back is what makes the next g2
    // message set a mark again.
    EXPECT_TRUE(groups_->gcTVC()->groupid.isEmpty());
    groups_->addMessage(message("g2", "later"));
    EXPECT_EQ(groups_->messageMark, (QList<int>{1, 1}));
    // "early", "now" and "later": the messages are kept whether they came before, during or after
    // the chat was open.
    EXPECT_EQ(groups_->groupDict.value("g2")->size(), 3);

    // A message for a group never created is dropped.
    groups_->addMessage(message("nope", "lost"));
    EXPECT_FALSE(groups_->groupDict.contains("nope"));
    EXPECT_EQ(groups_->messageMark.size(), 2);
}

TEST_F(GroupLists, AGroupMadeAgainUnderItsIdKeepsOneRowAndStartsAnew) {
    groups_->addObj(group("g1", 10, "First"));
    groups_->addMessage(message("g1", "a"));
    // Same id but a new owner and nickname. The row is replaced in place, and the old message and
    // its mark are dropped with the old group.
    groups_->addObj(group("g1", 11, "Again"));
    groups_->tableView()->reloadData();
    EXPECT_EQ(groups_->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(groups_->messageMark, QList<int>{0});
    EXPECT_TRUE(groups_->groupDict.value("g1")->isEmpty());
    EXPECT_EQ(labelTexts(row(0)->contentView()).join("|"), "Again");
}

TEST_F(GroupLists, RemovalByIdKeepsRowsDotsAndMessagesAligned) {
    for (const char* id : {"g1", "g2", "g3"})
        groups_->addObj(group(id, 10, QString("Owner-") + id));
    groups_->addMessage(message("g2", "unread"));
    // The room's removal names the group in a payload of its own.
    const QJsonObject payload{{"groupid", "g1"}, {"reason", "closed"}};
    // Before this the marks are {0, 1, 0}. Taking out row 0 has to shift them to {1, 0}; if the
    // marks stayed put, the dot would move to g3.
    EXPECT_TRUE(groups_->removeGroup(payload.value("groupid").toString()));
    // An id that is no longer there gives false and leaves the two remaining rows as they are.
    EXPECT_FALSE(groups_->removeGroup("g1"));
    EXPECT_EQ(groups_->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(groups_->messageMark, (QList<int>{1, 0}));
    EXPECT_EQ(groups_->groupDict.keys().size(), 2);
    EXPECT_FALSE(groups_->groupDict.contains("g1"));
    EXPECT_EQ(labelTexts(row(0)->contentView()).join("|"), "Owner-g2");
    EXPECT_FALSE(settledDot(0)->hidden());
    EXPECT_TRUE(settledDot(1)->hidden());
    // Opening the first row opens g2.
    groups_->didSelectRowAtIndexPath(groups_->tableView(), os::IndexPath::forRow(0, 0));
    // Selection is by row, so this shows that the row numbers and the group ids moved together.
    EXPECT_EQ(groups_->gcTVC()->groupid, "g2");
    EXPECT_EQ(groups_->gcTVC()->dataSource()->size(), 1);
    // Removing the open group stops its chat taking messages.
    EXPECT_TRUE(groups_->removeGroup("g2"));
    EXPECT_TRUE(groups_->gcTVC()->groupid.isEmpty());
    groups_->addMessage(message("g2", "after"));
    // The chat still holds its list with the one message from before the removal, so the list
    // stays readable although the group is gone. The new message is not added to it.
    EXPECT_EQ(groups_->gcTVC()->dataSource()->size(), 1);
}

TEST_F(GroupLists, ALateAvatarLandsOnlyOnItsOwnRow) {
    // The two pictures differ in size, 7 by 7 against 5 by 5, so the size alone tells which one
    // landed in the cell.
    const QByteArray late = tltest::pngOf(7, 7, Qt::red);
    const QByteArray prompt = tltest::pngOf(5, 5, Qt::green);
    demo::Reply held;
    held.body = std::string(late.constData(), size_t(late.size()));
    held.contentType = "image/png";
    server_->setReply("GET", "/avatars/late.png", demo::Reply::held(held));
    server_->setReply("GET", "/avatars/prompt.png", 200, std::string(prompt.constData(), size_t(prompt.size())),
                      "image/png");
    groups_->addObj(group("late", 10, "Late", address("/avatars/late.png")));
    groups_->tableView()->reloadData();
    os::TableViewCell* first = row(0);
    ASSERT_TRUE(first);
    // The late request has to have reached the server before its group is removed; otherwise there
    // would be no fetch in flight to arrive late.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_->heldCount() == 1; }));

    // The late group goes; its cell is reused for the next group.
    groups_->removeGroup("late");
    groups_->addObj(group("prompt", 20, "Prompt", address("/avatars/prompt.png")));
    groups_->tableView()->reloadData();
    // The same cell object must come back. If the table made a new cell, the late picture could
    // not reach this row and the test would prove nothing.
    ASSERT_EQ(row(0), first);
    ASSERT_TRUE(settledDot(0));
    EXPECT_EQ(first->imageView()->image().size(), (os::Size{5, 5}));

    server_->releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return server_->requestsTo("GET", "/avatars/late.png").size() == 1; }));
    // Once the reply is out, the fetch has to finish and its queued work has to run. Checking
    // sooner would pass simply because the late picture had not arrived yet.
    ASSERT_TRUE(tltest::waitUntil([&] { return os::ImageCache::shared().runningFetches() == 0; }));
    tltest::drainEvents();
    EXPECT_EQ(first->imageView()->image().size(), (os::Size{5, 5}));
    EXPECT_EQ(first->contentView()->subviews().size(), 3);  // picture, name, one dot
}

TEST_F(GroupLists, AvatarsThatFailKeepThePlaceholderAndStillGetTheDot) {
    server_->setReply("GET", "/avatars/text.png", 200, "not a picture", "text/plain");
    // Two ways to fail: no reply was set up for the first address, and the second answers 200 with
    // a body that is not a picture. The address doubles as the group id, which keeps the two ids
    // distinct.
    const QString cases[] = {address("/avatars/missing.png"), address("/avatars/text.png")};
    for (const QString& avatar : cases)
        groups_->addObj(group(avatar, 10, "Owner", avatar));
    groups_->tableView()->reloadData();
    for (int r : {0, 1}) {
        ASSERT_TRUE(settledDot(r)) << r;
        EXPECT_EQ(row(r)->imageView()->image().name(), "default_avatar");
    }
}

TEST_F(GroupLists, AnAvatarOtherThanHttpIsNeverFetched) {
    const QString port = QString::number(server_->port());
    // Three schemes other than http and one address with no scheme at all. Two of them carry the
    // demo server's own port.
    const QStringList avatars{"ftp://127.0.0.1:" + port + "/a.png", "file:///etc/hostname", "javascript:alert(1)",
                              QString("127.0.0.1:%1/a.png").arg(port)};
    for (const QString& avatar : avatars)
        groups_->addObj(group(avatar, 10, "Owner", avatar));
    groups_->tableView()->reloadData();
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(dot(r)) << r;  // settled at once: nothing to fetch
    // Two separate proofs: no fetch is running in the cache, and the server has seen no request
    // since SetUp cleared its record.
    EXPECT_EQ(os::ImageCache::shared().runningFetches(), 0);
    EXPECT_EQ(server_->requestCount(), 0u);
}

}  // namespace
