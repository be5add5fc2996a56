// The contacts family against the demo school's own lists: friends under
// many index letters, groups in sections, the service accounts, and a card
// forwarded through the picker that the demo IM socket receives.
#include "Controllers/Chat/TLCPickViewController.h"
#include "Models/TLSchoolAppData.h"
#include "demo/ImSocketServer.h"
#include "os/ui/AlertController.h"
#include "tests/Controllers/Chat/contacts_test_support.h"

namespace {

using contactstest::str;

// Runs the contact screens against the lists the demo school serves itself instead of replies set
// by the test. The first tests check how friends, groups and service accounts spread over
// sections. The longest one follows a card all the way: the manager presents the picker, a friend
// is chosen, an alert is confirmed, and the frame received by the demo socket is taken apart. That
// path needs the socket installed and connected before the card is forwarded. A last test covers
// the section header view on its own, without a server.
const QString kCard = QStringLiteral(R"({"type":"share.redirect","title":"摄影入门"})");

class ContactsDemoSchool : public contactstest::ContactsTest {
protected:
    // The row of `text` in the table, if shown.
    static std::optional<os::IndexPath> rowOf(os::TableView* table, const QString& text) {
        // Goes through the sections in order and returns the first match, so a text that occurs
        // twice gives the upper row.
        for (int section = 0; section < table->numberOfSections(); ++section) {
            const QStringList texts = rowTexts(table, section);
            const qsizetype row = texts.indexOf(text);
            if (row >= 0)
                return os::IndexPath::forRow(static_cast<int>(row), section);
        }
        return std::nullopt;
    }
};

TEST_F(ContactsDemoSchool, FriendsSpreadOverTheIndexWithAFewUnderTheHash) {
    auto* page = push(new TLContactViewController);
    ASSERT_TRUE(waitForRequests("GET", "/api/me/friends"));
    // The request being recorded does not mean its answer has arrived, so the test waits until the
    // screen has its data.
    ASSERT_TRUE(tltest::waitUntil([&] { return page->friendsData() != nullptr; }, 10000));
    settleReplies();
    const TLCollatedContacts& list = page->collationedFriendsArray();
    // Just a lower bound: besides the blank title and "#" there must be at least 18 letters.
    EXPECT_GE(list.titles.size(), 20);
    EXPECT_EQ(list.titles.first(), "");
    EXPECT_EQ(list.titles.last(), "#");
    EXPECT_TRUE(list.titles.contains("A") && list.titles.contains("Z") && list.titles.contains("J"));
    EXPECT_EQ(page->tableView()->sectionIndexTitles(), list.titles);
    QStringList underHash;
    // Both lists end with "#", so the last group of friends belongs to it.
    for (const auto& user : list.friends.last())
        underHash.append(user->nickname);
    underHash.sort();
    EXPECT_EQ(underHash, (QStringList{"007特工", "3班班长", "😀小太阳"}));
    // "A" holds a Latin and a pinyin name (the friends' sections follow the entries' title "").
    ASSERT_EQ(list.friends.size(), list.titles.size() - 1);
    // Titles have one more element than the friends' groups, the blank one in front. With "A"
    // directly after it, indexOf gives 1 and the group is at 0.
    const QList<std::shared_ptr<TLUserData>>& a = list.friends.at(list.titles.indexOf("A") - 1);
    QStringList names;
    for (const auto& user : a)
        names.append(user->nickname);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Ada O'Neil", "安然"}));
}

TEST_F(ContactsDemoSchool, GroupsFallIntoSectionsAndTheAccountsIncludeTheSchoolWideOne) {
    auto* groups = push(new TLServicesViewController(TLServicesViewController::DiscussionGroups));
    ASSERT_TRUE(waitForRequests("GET", "/api/me/chatrooms"));
    ASSERT_TRUE(tltest::waitUntil([&] { return !groups->rooms().isEmpty(); }, 10000));
    settleReplies();
    EXPECT_EQ(groups->tableView()->numberOfSections(), 4);
    navigation_->popToRootViewControllerAnimated(false);
    auto* accounts = push(new TLServicesViewController(TLServicesViewController::ServiceAccounts));
    ASSERT_TRUE(tltest::waitUntil([&] { return accounts->schoolApps().size() == 3; }, 10000));
    settleReplies();
    EXPECT_EQ(rowTexts(accounts->tableView(), 0), (QStringList{"资讯", "网校公告", "通知"}));
    // The second account is the one shown as 网校公告 in row 1 above.
    EXPECT_EQ(str(accounts->schoolApps().at(1)->code), "global");
}

TEST_F(ContactsDemoSchool, ACardForwardedToAFriendReachesTheDemoSocket) {
    // The socket has to be in place before the manager connects, or there would be nothing to
    // answer it.
    demo::ImSocketServer& socket = server_.installImSocket();
    bool connected = false;
    manager_->connectToIMServer([&](std::optional<os::Error> error) { connected = !error; });
    // Both the completion without an error and the manager's own state are awaited, since the card
    // can be sent only over an open connection.
    ASSERT_TRUE(tltest::waitUntil([&] { return connected && manager_->serverConnected(); }, 20000));

    // The manager presents the picker itself and handles the pick; this test sets no callback of
    // its own. The content and the type come back as "b" and "t" in the frame below.
    manager_->transpondMessageContent(kCard, QStringLiteral("multi"), nullptr);
    auto* container = qobject_cast<os::NavigationController*>(navigation_->presentedViewController());
    ASSERT_TRUE(container);
    auto* picker = qobject_cast<TLCPickViewController*>(container->topViewController());
    ASSERT_TRUE(picker);
    // "创建新的聊天" opens the friends of the demo school.
    picker->didSelectRowAtIndexPath(picker->tableView(), os::IndexPath::forRow(0, 0));
    auto* chooser = qobject_cast<TLContactViewController*>(container->topViewController());
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(tltest::waitUntil([&] { return chooser->friendsData() != nullptr; }, 10000));
    settleReplies();
    // Settling moves the clock past the socket's ping and the wait for its
    // pong, which opens the socket again: the card goes once it is open.
    ASSERT_TRUE(tltest::waitUntil([&] { return manager_->serverConnected(); }, 20000));
    const auto row = rowOf(chooser->tableView(), QStringLiteral("林老师"));
    // Dereferencing an empty optional is undefined, so the test stops here if the friend is not
    // listed.
    ASSERT_TRUE(row);
    chooser->didSelectRowAtIndexPath(chooser->tableView(), *row);

    // The school makes the conversation, the user confirms, the socket gets the card.
    os::AlertController* alert = nullptr;
    // The condition stores the alert as it looks for it, so the pointer is set once the wait
    // succeeds. The alert is searched over the picker's container, which is on top at this point.
    ASSERT_TRUE(tltest::waitUntil(
        [&] { return (alert = qobject_cast<os::AlertController*>(container->presentedViewController())) != nullptr; },
        10000));
    EXPECT_EQ(str(alert->message()), "林老师");
    const auto actions = alert->actions();
    // The button is found by its title, so its position does not matter; -1 stays if there is none
    // and stops the test.
    int confirm = -1;
    for (int i = 0; i < actions.size(); ++i)
        if (actions.at(i).title == QStringLiteral("确定"))
            confirm = i;
    ASSERT_GE(confirm, 0);
    alert->tapAction(confirm);
    ASSERT_TRUE(tltest::waitUntil([&] { return socket.commands(QStringLiteral("send")).size() == 1; }, 60000));
    const QJsonObject frame = socket.commands(QStringLiteral("send")).at(0);
    EXPECT_EQ(str(frame.value("convNo").toString()), "conv-3-5");
    EXPECT_EQ(str(frame.value("toId").toString()), "5");
    // The message travels as a JSON string inside the JSON frame and needs a second parse.
    const QJsonObject body = QJsonDocument::fromJson(frame.value("msg").toString().toUtf8()).object();
    EXPECT_EQ(str(body.value("t").toString()), "multi");
    // The card is compared as text: it must arrive exactly as given, without being parsed and
    // written again on the way.
    EXPECT_EQ(body.value("b").toString(), kCard);
    // The socket confirmed it: the picker is gone.
    ASSERT_TRUE(tltest::waitUntil([&] { return navigation_->presentedViewController() == nullptr; }, 20000));
}

TEST(ContactHeadView, ShowsEachTitleSetInItsInsetLabel) {
    TLContactHeadView head(os::Rect(0, 0, 375, 22));
    EXPECT_TRUE(head.title().isEmpty());
    ASSERT_TRUE(head.headTitle());
    EXPECT_EQ(head.headTitle()->superview(), &head);
    EXPECT_TRUE(head.headTitle()->text().isEmpty());
    // Ending with the empty title checks that an earlier text is really replaced.
    for (const char* title : {"A", "最近聊天", ""}) {
        head.setTitle(QString::fromUtf8(title));
        EXPECT_EQ(str(head.title()), title);
        EXPECT_EQ(str(head.headTitle()->text()), title);
    }
    // The view is not in any window here, so the layout has to be forced before the label's frame
    // can be read.
    head.layoutIfNeeded();
    // The label is inset by 15 on both sides: 375 - 30 = 345, and after the resize 320 - 30 = 290,
    // with the height following the view's.
    EXPECT_EQ(head.headTitle()->frame(), os::Rect(15, 0, 345, 22));
    head.setFrame(os::Rect(0, 0, 320, 30));
    head.layoutIfNeeded();
    EXPECT_EQ(head.headTitle()->frame(), os::Rect(15, 0, 290, 30));
    EXPECT_EQ(head.headTitle()->textColor(), os::rgb(113, 119, 125));
}

}  // namespace
