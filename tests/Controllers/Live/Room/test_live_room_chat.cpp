// The room chat: its connection (the socket address and its query values,
// replies without servers, dropped kinds) and its screen (joins, texts,
// roles, chat switches, time lines, sends).

#include "live_room_test_support.h"

#include "ChatKit/QVMessage.h"
#include "Controllers/Live/TLLiveNoticeView.h"
#include "os/ui/Application.h"
#include "os/ui/TextView.h"

#include <QUrlQuery>

namespace {

using roomtest::chatServer;
using roomtest::RoomTest;

// Tests the room chat at two levels: the message manager, which fetches a socket token and opens
// the connection, and the chat page, which turns what the manager hands on into lines, input state
// and the announcement bar. The first two tests call the manager alone; the others open the page
// with openChat. openChat waits for the join and for the client record, so a late record can't
// change the right to chat in the middle of a test. The chat server outlives each test, so its
// connections and joins are compared with a count taken beforehand.
class RoomChatTest : public RoomTest {
protected:
    TLLiveChatViewController* openChat(std::shared_ptr<TLLiveData> data = {}) {
        const int joins = int(chatServer().commands("add").size());
        auto* chat = push(new TLLiveChatViewController(data ? data : room()));
        EXPECT_TRUE(tltest::waitUntil([&] { return int(chatServer().commands("add").size()) > joins; }));
        EXPECT_TRUE(tltest::waitUntil([&] { return chat->clientRecordAnswers() > 0; }));
        tltest::drainEvents();
        return chat;
    }
    // Lets a test compare the whole chat at once, so a line too many or in the wrong order fails
    // as well.
    static QStringList texts(TLLiveChatViewController* chat) {
        QStringList list;
        for (const QVMessagePtr& message : chat->messages())
            list.append(message->text());
        return list;
    }
};

TEST_F(RoomChatTest, TheSocketAddressCarriesTheTokenAndTheNameAsOneValueEach) {
    // Each name holds something a query treats specially: "&" and "=" separate, "+" can be read as
    // a space and "%" opens an escape. "%41" must come back as it is and not as "A".
    for (const QString& name : {QStringLiteral(" "), QStringLiteral("A&B"), QStringLiteral("a=b"), QStringLiteral("1+1"),
                                QStringLiteral("100%"), QStringLiteral("%41"), QStringLiteral("小林")}) {
        SCOPED_TRACE(name.toStdString());
        auto data = room();
        data->clientName = name;
        const int connections = chatServer().connectionCount();
        TLLiveMessageManager::sharedManager()->connectToLiveIMServerWithLiveData(data, {});
        ASSERT_TRUE(tltest::waitUntil([&] { return chatServer().connectionCount() > connections; }));
        // Connections are numbered from 0, so the newest is the count less one.
        const QUrlQuery query = chatServer().connectionQuery(chatServer().connectionCount() - 1);
        EXPECT_EQ(query.queryItemValue("clientName", QUrl::FullyDecoded), name);
        EXPECT_EQ(query.queryItemValue("token", QUrl::FullyDecoded), QStringLiteral("login&token"));
        // An unescaped "&" in the name or in "login&token" would split off a third item.
        EXPECT_EQ(query.queryItems().size(), 2);
        // Ends the connection so that the next name opens one of its own, with its own address.
        TLLiveMessageManager::sharedManager()->disconnectLiveIMServer();
    }
    const auto requests = requestsTo("GET", "/live/rooms/9/socket_token");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().header("auth-token"), "room-token");
}

TEST_F(RoomChatTest, ATokenReplyWithoutServersConnectsNothing) {
    // Once the servers are missing altogether and once they are there but empty; neither gives an
    // address to connect to.
    for (const char* tokens : {R"({"loginToken":"l","joinToken":"j"})", R"({"servers":{},"loginToken":"l"})"}) {
        reply("GET", "/live/rooms/9/socket_token", tokens);
        const size_t asked = requestCount("GET", "/live/rooms/9/socket_token");
        const int connections = chatServer().connectionCount();
        TLLiveMessageManager::sharedManager()->connectToLiveIMServerWithLiveData(room(), {});
        // A connection that must not come can't be waited for, so the test waits for the request,
        // lets the reply be handled and then compares the counts.
        ASSERT_TRUE(waitForRequest("GET", "/live/rooms/9/socket_token", asked + 1));
        tltest::drainEvents();
        EXPECT_EQ(chatServer().connectionCount(), connections) << tokens;
        EXPECT_EQ(TLLiveIMClient::sharedClient()->getLiveConnectionStatus(), 3);
    }
}

TEST_F(RoomChatTest, KindsHiddenFromTheRoomNeverReachTheObserversAndJoinsAlwaysDo) {
    openChat();
    const int before = pushes_;
    // Sent directly, because deliver would wait for a push that these two kinds must not cause.
    chatServer().sendMessage(liveMessage("h1", "101001", {}));
    chatServer().sendMessage(liveMessage("h2", "101003", {}));
    deliver(liveMessage("h3", "102002", {{"info", "新公告"}}));
    // The three messages travel in order on one connection, so when the last has been pushed the
    // first two have been handled. A rise of one shows that both were dropped.
    EXPECT_EQ(pushes_, before + 1);
    // The manager passes on a join of another conversation too; it is the page that picks out its
    // own room, as the next test shows.
    deliverCommand({{"cmd", "memberJoined"}, {"convNo", "other-conv"}, {"clientName", "小周"}, {"time", 1801789200}});
    EXPECT_EQ(pushes_, before + 2);
}

TEST_F(RoomChatTest, JoinsOfThisRoomAddALineAndOfAnotherNone) {
    TLLiveChatViewController* chat = openChat();
    // deliverCommand returns after the push, so the empty chat means that the page turned the join
    // down and not that it is still on its way.
    deliverCommand({{"cmd", "memberJoined"}, {"convNo", "other-conv"}, {"clientName", "小周"}, {"time", 1801789200}});
    EXPECT_TRUE(chat->messages().isEmpty());
    deliverCommand({{"cmd", "memberJoined"}, {"convNo", "room-conv"}, {"clientName", "小周"}, {"time", 1801789200}});
    ASSERT_EQ(chat->messages().size(), 1);
    EXPECT_EQ(chat->messages().first()->text(), QStringLiteral("小周 加入直播教室"));
    EXPECT_EQ(chat->messages().first()->timestamp().toSecsSinceEpoch(), 1801789200);
}

TEST_F(RoomChatTest, TextsShowOnceWithTheirSendersRoles) {
    TLLiveChatViewController* chat = openChat();
    deliver(liveMessage("t1", "102001", {{"info", "大家好"}}, "7", "room-conv", "teacher"));
    // The sender is this user, whose texts the page has already shown when they were sent, so it
    // must not add them again on arrival.
    deliver(liveMessage("t2", "102001", {{"info", "我自己的"}}, "41", "room-conv", "student"));
    deliver(liveMessage("t3", "102001", {{"info", "别的房间"}}, "8", "other-conv", "master"));
    ASSERT_EQ(texts(chat), QStringList{QStringLiteral("大家好")});
    EXPECT_EQ(chat->messages().first()->roleType(), 1);
    EXPECT_EQ(chat->messages().first()->sender(), QStringLiteral("王老师"));
    EXPECT_TRUE(chat->messages().first()->shouldShowUserName());
    EXPECT_EQ(chat->messages().first()->bubbleMessageType(), QVBubbleMessageTypeReceiving);
    // The message has its time in seconds outside and in milliseconds inside the body; the line
    // must carry the moment in seconds, not a value a thousand times too large.
    EXPECT_EQ(chat->messages().first()->timestamp().toSecsSinceEpoch(), 1801789200);

    // "student" and an empty role both give 0, so a message without a role is shown as a
    // student's.
    const QList<std::pair<QString, qint64>> roles{
        {"teacher", 1}, {"master", 2}, {"support", 3}, {"assist", 4}, {"student", 0}, {"", 0}};
    for (const auto& [role, number] : roles)
        EXPECT_EQ(TLLiveChatViewController::setRoleType(role), number) << role.toStdString();
}

TEST_F(RoomChatTest, TheOwnTextIsShownAtOnceSentAsALiveBodyAndNotShownAgain) {
    TLLiveChatViewController* chat = openChat();
    chat->didSendMessageWithText(QStringLiteral("老师好"));
    // Checked before any wait: the line appears without an answer from the server.
    ASSERT_EQ(texts(chat), QStringList{QStringLiteral("老师好")});
    EXPECT_EQ(statistics_.eventNames().count(QStringLiteral("liveRoom_messageSendButton")), 1);
    ASSERT_TRUE(tltest::waitUntil([&] { return !chatServer().commands("flashSend").isEmpty(); }));
    const QJsonObject sent = chatServer().commands("flashSend").last();
    EXPECT_EQ(sent.value("convNo").toString(), QStringLiteral("room-conv"));
    // The message body is JSON text inside the JSON command, so it has to be parsed a second time.
    const QJsonObject body = QJsonDocument::fromJson(sent.value("msg").toString().toUtf8()).object();
    EXPECT_EQ(body.value("type").toString(), QStringLiteral("102001"));
    EXPECT_EQ(body.value("clientId").toString(), QStringLiteral("41"));
    EXPECT_EQ(body.value("clientName").toString(), QStringLiteral("小林"));
    EXPECT_EQ(body.value("role").toString(), QStringLiteral("student"));
    EXPECT_EQ(body.value("data").toObject().value("info").toString(), QStringLiteral("老师好"));
    // The time is sent as text with a decimal point, unlike the whole numbers in the incoming
    // messages.
    EXPECT_TRUE(body.value("time").toString().contains('.'));
    EXPECT_TRUE(chat->messageInputView()->inputTextView()->text().isEmpty());

    // The server's echo of the text. Its msgNo is empty, so it can't be told from a new message by
    // number; the sender's id "41" is what marks it as the user's own.
    QJsonObject back = liveMessage("", "102001", {{"info", "老师好"}}, "41", "room-conv", "student");
    back.insert("cmd", "flashMessage");
    deliverCommand(back);
    EXPECT_EQ(texts(chat), QStringList{QStringLiteral("老师好")});
}

TEST_F(RoomChatTest, ASendTheSocketRefusesMarksTheMessageFailed) {
    TLLiveChatViewController* chat = openChat();
    // Without a connection the send fails at once, so the mark can be checked without waiting. The
    // message stays in the chat as failed instead of disappearing.
    TLLiveMessageManager::sharedManager()->disconnectLiveIMServer();
    chat->didSendMessageWithText(QStringLiteral("发不出去"));
    ASSERT_EQ(chat->messages().size(), 1);
    EXPECT_TRUE(chat->messages().first()->isFail());
}

TEST_F(RoomChatTest, ChatSwitchesOfThisClientAndOfTheRoomChangeTheInput) {
    TLLiveChatViewController* chat = openChat();
    QVMessageTextView* input = chat->messageInputView()->inputTextView();
    EXPECT_TRUE(chat->isCanChat());
    // This switch is meant for one client, named in the data; client 42's must leave this user's
    // input alone.
    deliver(liveMessage("c1", "103004", {{"clientId", "42"}, {"isCanChat", false}}));
    EXPECT_TRUE(chat->isCanChat());
    deliver(liveMessage("c2", "103004", {{"clientId", "41"}, {"isCanChat", false}}));
    EXPECT_FALSE(chat->isCanChat());
    EXPECT_FALSE(input->userInteractionEnabled());
    EXPECT_EQ(input->placeHolder(), QStringLiteral("当前不可发送消息"));
    // The switch for the whole room also lifts the ban set on this client just before, so the
    // latest switch decides.
    deliver(liveMessage("c3", "103005", {{"isAllCanChat", true}}));
    EXPECT_TRUE(chat->isCanChat());
    EXPECT_TRUE(input->userInteractionEnabled());
    EXPECT_EQ(input->placeHolder(), QStringLiteral("跟同学聊聊天吧..."));
    deliver(liveMessage("c4", "103005", {{"isAllCanChat", false}}));
    EXPECT_FALSE(chat->isCanChat());
}

TEST_F(RoomChatTest, ABannedClientRecordForbidsChat) {
    // Replaces the record from the set-up and must come before openChat, which reads it. The ban
    // is a JSON boolean here and the text "0" in the set-up, so both forms occur.
    reply("GET", "/live/rooms/9/clients/41", R"({"id":"1","clientId":"41","ban":true})");
    TLLiveChatViewController* chat = openChat();
    EXPECT_FALSE(chat->isCanChat());
    const auto requests = requestsTo("GET", "/live/rooms/9/clients/41");
    EXPECT_EQ(requests.back().header("auth-token"), "room-token");
}

TEST_F(RoomChatTest, MessagesLessThanThreeMinutesApartShareATimeLine) {
    TLLiveChatViewController* chat = openChat();
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1801789200);
    // b follows a by 179.9 s and shares its time line; c follows b by exactly 180 s and gets its
    // own. The gap is measured to the message before.
    QList<QVMessagePtr> list{QVMessage::initWithText("a", "s", start),
                             QVMessage::initWithText("b", "s", start.addMSecs(179900)),
                             QVMessage::initWithText("c", "s", start.addMSecs(179900 + 180000))};
    chat->setMessages(list);
    EXPECT_TRUE(chat->shouldDisplayTimestampForRowAtIndexPath(os::IndexPath::forRow(0, 0)));
    EXPECT_FALSE(chat->shouldDisplayTimestampForRowAtIndexPath(os::IndexPath::forRow(1, 0)));
    EXPECT_TRUE(chat->shouldDisplayTimestampForRowAtIndexPath(os::IndexPath::forRow(2, 0)));
    // Row 3 is one past the last message; it must answer true without reading a message that isn't
    // there.
    EXPECT_TRUE(chat->shouldDisplayTimestampForRowAtIndexPath(os::IndexPath::forRow(3, 0)));
}

TEST_F(RoomChatTest, TheLatestAnnouncementAndPushedOnesShowInTheBar) {
    TLLiveChatViewController* chat = openChat();
    ASSERT_TRUE(waitForRequests(server_, "GET", "/live/rooms/9/announcements/latest"));
    // The bar is made when the latest announcement arrives, so it may still be null after the
    // request was seen.
    ASSERT_TRUE(tltest::waitUntil([&] { return chat->noticeView() != nullptr; }));
    EXPECT_EQ(chat->noticeView()->noticeInfo(), QStringLiteral("今天讲第三章"));
    EXPECT_EQ(chat->noticeView()->frame(), os::Rect(0, 0, chat->view()->frame().width(), 36));
    EXPECT_FALSE(chat->noticeView()->hidden());
    deliver(liveMessage("n1", "102002", {{"info", "明天停课"}}));
    EXPECT_EQ(chat->noticeView()->noticeInfo(), QStringLiteral("明天停课"));
    // The bar shows an announcement for a limited time, which is over by 60.5 s; the text pushed
    // next brings it back.
    clock_.advanceSeconds(60.5);
    EXPECT_TRUE(chat->noticeView()->hidden());
    deliver(liveMessage("n2", "102002", {{"info", "补充一下"}}));
    EXPECT_FALSE(chat->noticeView()->hidden());
    // No time has passed since the last announcement, so it is the return to the foreground that
    // hides the bar, not its timer.
    os::NotificationCenter::defaultCenter().post(os::Application::willEnterForegroundNotification);
    EXPECT_TRUE(chat->noticeView()->hidden());
}

}  // namespace
