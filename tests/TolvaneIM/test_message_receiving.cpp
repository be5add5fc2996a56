// What the message manager does with received messages: the store row,
// the preview, the conversation, "MessagePush" and the sounds; offline
// batches; late avatars.
#include "Models/TLSchoolAppData.h"
#include "Models/TLSiteData.h"
#include "TolvaneIM/TLMessagePreview.h"
#include "os/foundation/Dispatch.h"
#include "tests/TolvaneIM/im_test_support.h"

namespace imtest {
namespace {

using toolstest::settle;

// The manager posts the message as the notification's object. A variant holding any other type
// yields a null pointer here, so callers check the result before using it.
std::shared_ptr<TLMessage> pushedMessage(const os::Notification& n) {
    return n.object.value<std::shared_ptr<TLMessage>>();
}

// --- previews

struct PreviewCase {
    const char* name;
    const char* type;
    // A body can arrive as JSON text inside a string or as a real JSON object, so the field has to
    // hold both. push_news_object covers the second form.
    QJsonValue body;
    QString preview;
    // Expected liveStartNotice. It is true for the live_start push alone, the kind that Filing
    // below expects under "notice".
    bool notice;
};

// Decodes the piece from UTF-8 before repeating it, so the count is in characters and not in
// bytes: 150 times "课" is 150 characters, although it takes 450 bytes in the source.
QString repeated(const char* piece, int times) { return QString::fromUtf8(piece).repeated(times); }

// Runs each body through TLMessagePreviewOf and compares the text and the notice flag. The limit
// is 100 characters, and the dots start at exactly 100: 99 letters come back unchanged, while 100
// letters keep all of them and still gain "...".
TEST(MessagePreview, ByBodyType) {
    // This character lies outside the basic plane and takes two UTF-16 units in a QString. A cut
    // counted in units would split it at the 100th place and leave half a pair; 99 of them are 198
    // units and still must not be shortened.
    const QString emoji = QStringLiteral("\U0001F600");
    // Cards get a label chosen by their inner type, followed by the title. Pushes show the title,
    // content or message depending on their type. A push of another type, or one that is not JSON,
    // falls back to the raw body, as does an unlisted body type.
    const PreviewCase cases[] = {
        {"text_99", "text", repeated("a", 99), repeated("a", 99), false},
        {"text_100", "text", repeated("b", 100), repeated("b", 100) + "...", false},
        {"text_150", "text", repeated("c", 150), repeated("c", 100) + "...", false},
        {"emoji_at_the_cut", "text", repeated("d", 99) + emoji + "tail", repeated("d", 99) + emoji + "...", false},
        {"emojis_count_as_one", "text", emoji.repeated(99), emoji.repeated(99), false},
        {"chinese_150", "text", repeated("课", 150), repeated("课", 100) + "...", false},
        {"image", "image", QStringLiteral("http://x/1.jpg"), QStringLiteral("[图片]"), false},
        {"audio", "audio", QStringLiteral(R"({"f":"a.mp3","d":3})"), QStringLiteral("[语音]"), false},
        {"card_link", "multi", QStringLiteral(R"({"type":"share.redirect","title":"课程"})"),
         QStringLiteral("[链接] 课程"), false},
        {"card_question", "multi", QStringLiteral(R"({"type":"question","title":"为什么"})"),
         QStringLiteral("[问题] 为什么"), false},
        {"card_topic", "multi", QStringLiteral(R"({"type":"topic","title":"讨论"})"), QStringLiteral("[话题] 讨论"),
         false},
        {"push_announcement", "push", QStringLiteral(R"({"type":"announcement.create","title":"放假"})"),
         QStringLiteral("放假"), false},
        {"push_news_object", "push", QJsonObject{{"type", "news.create"}, {"content", "新课上线"}},
         QStringLiteral("新课上线"), false},
        {"push_live_start", "push", QStringLiteral(R"({"type":"live_start","message":"直播开始"})"),
         QStringLiteral("直播开始"), true},
        {"push_other", "push", QStringLiteral(R"({"type":"other"})"), QStringLiteral(R"({"type":"other"})"), false},
        {"push_not_json", "push", QStringLiteral("plain words"), QStringLiteral("plain words"), false},
        {"other_type", "video", QStringLiteral("v.mp4"), QStringLiteral("v.mp4"), false},
    };
    for (const PreviewCase& c : cases) {
        // The cases share one test, so the trace is what names the failing row. The checks below
        // are EXPECTs so that the remaining rows still run.
        SCOPED_TRACE(c.name);
        const TLMessagePreview preview = TLMessagePreviewOf(QString::fromUtf8(c.type), c.body);
        EXPECT_EQ(str(preview.text), str(c.preview));
        EXPECT_EQ(preview.liveStartNotice, c.notice);
    }
}

// --- live messages

struct SoundCase {
    // Both settings are the strings "0" or "1". They become the first and second entries of the
    // notification settings.
    const char* sound;
    const char* vibration;
    // Expected sound ids in the order they are played. The sound setting adds 1315 and the
    // vibration setting adds 4095, so with both on the list is 1315, then 4095.
    QList<int> played;
};

class LiveSounds : public ImSessionTest, public ::testing::WithParamInterface<SoundCase> {};

// Sends a message through the loopback server and waits for its notification before looking at the
// store. That wait is enough because the message is filed before it is announced.
TEST_P(LiveSounds, ALiveMessageIsStoredFiledAndAnnouncedOnMain) {
    const SoundCase& c = GetParam();
    // Set before connecting, so that the first message already meets these settings.
    TLConfig::sharedConfig()->setNotiSettings({QString::fromUtf8(c.sound), QString::fromUtf8(c.vibration)});
    connected();
    bool postedOnMain = false;
    // The thread has to be recorded inside the callback, while the notification is being
    // delivered. Asking after the wait would only report the test's own thread.
    toolstest::PostedNotifications pushes(TLMessageManager::kMessagePushNotification,
                                          [&](const os::Notification&) { postedOnMain = os::isMainThread(); });

    ASSERT_TRUE(im_.sendMessage(textMessage(QStringLiteral("m1"), QStringLiteral("你好"))));
    ASSERT_TRUE(tltest::waitUntil([&] { return pushes.posted.size() == 1; }, 10000));
    EXPECT_TRUE(postedOnMain);
    EXPECT_TRUE(pushes.posted.at(0).userInfo.isEmpty());
    // The shared pointer keeps the message alive for the checks below, and the ASSERT after it
    // guards them against a notification that carries something else.
    const std::shared_ptr<TLMessage> message = pushedMessage(pushes.posted.at(0));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->status, TLMessage::Received);
    EXPECT_EQ(str(message->content), "你好");
    // The uid comes from the message body and the msgNo from the frame around it. They are
    // separate columns in the row, here B-m1 and m1.
    EXPECT_EQ(str(message->uId), "B-m1");
    EXPECT_EQ(sound_.played(), c.played);

    // Status 2 in the store is TLMessage::Received, the value checked on the object above.
    EXPECT_EQ(storeRows(QStringLiteral("select uid, msgNo, status from im_message;")),
              QStringList{QStringLiteral("B-m1|m1|2")});
    // In a conversation between users the target is the sender, here id 0, and the first message
    // leaves one unread.
    EXPECT_EQ(storeRows(QStringLiteral("select id, convNo, type, targetId, targetName, laterMsg, unRead from im_conv;")),
              QStringList{QStringLiteral("1|c1|user|0|小周|你好|1")});

    // Another conversation comes first; the next message of c1 moves it back
    // up with one more unread.
    ASSERT_TRUE(im_.sendMessage(textMessage(QStringLiteral("m2"), QStringLiteral("other"), QStringLiteral("0"),
                                            QStringLiteral("c2"))));
    ASSERT_TRUE(im_.sendMessage(textMessage(QStringLiteral("m3"), QStringLiteral("again"))));
    // Waits for the count of all three messages, since the m3 checks would otherwise race with the
    // filing of m2.
    ASSERT_TRUE(tltest::waitUntil([&] { return pushes.posted.size() == 3; }, 10000));
    // The id is a place in the list and not a fixed key. The conversation filed last holds 1 and
    // the others move down, so m3 puts c1 back at 1 and leaves c2 at 2. Code that remembers an id
    // across messages would point at the wrong conversation.
    EXPECT_EQ(storeRows(QStringLiteral("select id, convNo, laterMsg, unRead from im_conv order by id;")),
              (QStringList{QStringLiteral("1|c1|again|2"), QStringLiteral("2|c2|other|1")}));
}

INSTANTIATE_TEST_SUITE_P(NotiSettings, LiveSounds,
                         ::testing::Values(SoundCase{"0", "0", {}}, SoundCase{"1", "0", {1315}},
                                           SoundCase{"0", "1", {4095}}, SoundCase{"1", "1", {1315, 4095}}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so the two settings are joined into names such as
                             // sound_1_vibration_0.
                             return std::string("sound_") + info.param.sound + "_vibration_" + info.param.vibration;
                         });

// --- filing by source and destination

struct FilingCase {
    const char* name;
    // Source and destination go into the body. The frame around it has sender 9 and conversation
    // g1 in each case, so a row that shows another conversation number got it from the filing
    // rules.
    QJsonObject source;
    QJsonObject destination;
    const char* bodyType;
    QJsonValue body;
    const char* conversation;  // "convNo|type|targetId|targetName|laterMsg|unRead", "" for none
    // Whether a "MessagePush" and a sound are expected. A message that is dropped must cause
    // neither.
    bool announced;
};

class Filing : public ImSessionTest, public ::testing::WithParamInterface<FilingCase> {};

// Hands the message straight to onReceived without a socket, after preparing each avatar source
// the cases need: the site logo, a school app, two groups and the sender. The avatar in the
// resulting row then shows which source the manager chose.
TEST_P(Filing, FilesTheConversation) {
    const FilingCase& c = GetParam();
    auto site = std::make_shared<TLSiteData>();
    site->logo = QUrl(QStringLiteral("http://127.0.0.1/logo.png"));
    TLConfig::sharedConfig()->setSiteData(site);
    // Sound on and vibration off, so an announced message plays exactly one id and the count below
    // can be compared with 1.
    TLConfig::sharedConfig()->setNotiSettings({QStringLiteral("1"), QStringLiteral("0")});
    TLMessageManager* manager = firstUse();
    auto app = std::make_shared<TLSchoolAppData>();
    // Matches the source id of the news case, whose conversation takes this app's avatar.
    app->appIdentifierid = QStringLiteral("8");
    app->avatar = QUrl(QStringLiteral("http://127.0.0.1/app8.png"));
    manager->setSchoolAppsData(TLMessageManager::SchoolApps{app});
    // The groups' avatars are known: nothing is looked up later.
    manager->setCoursesData({TLContact{"1", "摄影", "course", "g1", "http://127.0.0.1/c1.png", ""}});
    // This contact shares id 1 with the course above and differs by type. A lookup by id alone
    // would mix up c1.png and r1.png. The classroom destination is matched with a contact of type
    // "chatroom".
    manager->updateContact(TLContact{"1", "全能班", "chatroom", "g2", "http://127.0.0.1/r1.png", ""});
    // So is the sender's.
    manager->updateContact(TLContact{"9", "小周", "user", "", "http://127.0.0.1/u9.png", ""});
    toolstest::PostedNotifications pushes(TLMessageManager::kMessagePushNotification);

    manager->onReceived(TLMessage::modelObjectWithDictionary(
        message(QStringLiteral("m1"), body(QString::fromUtf8(c.bodyType), c.body, c.source, c.destination, "U1"),
                QStringLiteral("9"), QStringLiteral("g1"))),
        {});
    // Filed on the store's queue, then announced on main.
    settle();
    // The dropped case has no event to wait for, so the test settles the queues first and then
    // counts. Without that, zero could just mean too early.
    EXPECT_EQ(pushes.posted.size(), c.announced ? 1u : 0u);
    EXPECT_EQ(sound_.played().size(), c.announced ? 1 : 0);
    const QStringList rows = storeRows(
        QStringLiteral("select convNo, type, targetId, targetName, laterMsg, unRead, avatar from im_conv;"));
    // An empty expectation means the message is dropped whole: no conversation and no message row
    // either.
    if (!*c.conversation) {
        EXPECT_TRUE(rows.isEmpty());
        EXPECT_EQ(storeRows(QStringLiteral("select count(*) from im_message;")), QStringList{QStringLiteral("0")});
        return;
    }
    // Has to stop the test on failure, because the next line reads the first row.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(str(rows.at(0)), c.conversation);
    EXPECT_EQ(storeRows(QStringLiteral("select uid, status from im_message;")), QStringList{QStringLiteral("U1|2")});
}

// User 3 is the signed-in user, so this destination marks a message addressed to one person and
// not to a group.
const QJsonObject kMe{{"id", "3"}, {"type", "user"}};
const QJsonObject kSender{{"id", "9"}, {"type", "user"}};

// Group messages keep conversation g1, take the destination as target and put the sender's name
// before the preview. Global and news messages go to one conversation named after the source type,
// with the source id as target. The live start goes to "notice" and takes the frame's sender 9 as
// target, not the source id 0. A course as the source of a plain text is not filed.
INSTANTIATE_TEST_SUITE_P(
    Targets, Filing,
    ::testing::Values(
        FilingCase{"course_group", kSender, {{"id", "1"}, {"type", "course"}}, "text", "hi",
                   "g1|course|1|老王|小周: hi|1|http://127.0.0.1/c1.png", true},
        FilingCase{"classroom_group", kSender, {{"id", "1"}, {"type", "classroom"}}, "image", "x.jpg",
                   "g1|classroom|1|老王|小周: [图片]|1|http://127.0.0.1/r1.png", true},
        FilingCase{"global", {{"id", "5"}, {"type", "global"}}, kMe, "push",
                   R"({"type":"announcement.create","title":"放假"})",
                   "global|global|5|网校公告|放假|1|http://127.0.0.1/logo.png", true},
        FilingCase{"news", {{"id", "8"}, {"type", "news"}}, kMe, "push",
                   R"({"type":"news.create","content":"新课"})", "news|news|8|资讯|新课|1|http://127.0.0.1/app8.png",
                   true},
        FilingCase{"notice", {{"id", "0"}, {"type", "user"}}, kMe, "push",
                   R"({"type":"live_start","message":"直播开始"})", "notice|notice|9|通知中心|直播开始|1|http://127.0.0.1/u9.png", true},
        FilingCase{"course_source_dropped", {{"id", "1"}, {"type", "course"}}, kMe, "text", "hi", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Sender id 0 must not trigger a user lookup, yet its conversation is still filed. Other tests
// rely on this when they want a message that causes no request.
TEST_F(ImSessionTest, ASenderZeroLooksNothingUp) {
    TLMessageManager* manager = firstUse();
    manager->onReceived(TLMessage::modelObjectWithDictionary(textMessage("m1", "hi", "0")), {});
    settle();
    EXPECT_TRUE(server_.requestsTo("POST", "/mapi_v2/User/getUserInfo").empty());
    EXPECT_EQ(storeRows(QStringLiteral("select count(*) from im_conv;")), QStringList{QStringLiteral("1")});
}

TEST_F(ImSessionTest, ALateAvatarReachesTheConversationAloneAndCountsUnreadOnce) {
    TLMessageManager* manager = firstUse();
    // Another conversation, filed later, is on top when the avatar comes.
    manager->onReceived(TLMessage::modelObjectWithDictionary(textMessage("m1", "hi", "1", "c1")), {});
    // Sender 0 starts no lookup, so c1 is the only conversation waiting for an avatar.
    manager->onReceived(TLMessage::modelObjectWithDictionary(textMessage("m2", "yo", "0", "c2")), {});
    ASSERT_TRUE(waitForRequests(server_, "POST", "/mapi_v2/User/getUserInfo"));
    const QString medium = server_.urlString(QStringLiteral("files/user/1_medium.jpg"));
    // The avatar is written some time after the answer arrives, so the test polls the store
    // itself.
    ASSERT_TRUE(tltest::waitUntil(
        [&] {
            return storeRows(QStringLiteral("select avatar from im_conv where convNo='c1';")) == QStringList{medium};
        },
        10000));
    // The late avatar updates c1 in place. Filing it again would have moved it to 1 and raised its
    // unread count to 2.
    EXPECT_EQ(storeRows(QStringLiteral("select id, convNo, unRead from im_conv order by id;")),
              (QStringList{QStringLiteral("1|c2|1"), QStringLiteral("2|c1|1")}));
    // The sender is a contact now: the next message knows the avatar at once.
    manager->onReceived(TLMessage::modelObjectWithDictionary(textMessage("m3", "again", "1", "c1")), {});
    settle();
    // Still the single request from m1: the answer was kept as a contact and serves m3.
    EXPECT_EQ(server_.requestsTo("POST", "/mapi_v2/User/getUserInfo").size(), 1u);
    // An ordinary message does move c1 up and count. The avatar of c2 stays empty because sender 0
    // was never looked up.
    EXPECT_EQ(storeRows(QStringLiteral("select id, convNo, unRead, avatar from im_conv order by id;")),
              (QStringList{"1|c1|2|" + medium, QStringLiteral("2|c2|1|")}));
}

// --- offline

TEST_F(ImSessionTest, OfflineBatchesAreFiledOnceWithoutAnnouncement) {
    // Offline messages arrive in batches after a request, and only the batch marked "finished"
    // ends the fetch. The callback then reports once for all of them.
    TLMessageManager* manager = connected();
    toolstest::PostedNotifications pushes(TLMessageManager::kMessagePushNotification);
    QList<std::pair<bool, bool>> outcomes;
    bool onMain = false;
    manager->checkOfflineMessages([&](bool finished, bool has) {
        onMain = os::isMainThread();
        outcomes.append({finished, has});
    });
    // The server may answer only after it has seen the request, so the test waits for the command
    // before sending a batch.
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.commands(QStringLiteral("offlineMsg")).size() == 1; }, 10000));
    ASSERT_TRUE(im_.sendOfflineBatch(QJsonArray{textMessage("o2", "two", "0", "c1")}, QStringLiteral("")));
    // The older o1 comes in the later batch, together with a message for another conversation, so
    // filing has to work across batches.
    ASSERT_TRUE(im_.sendOfflineBatch(QJsonArray{textMessage("o1", "one", "0", "c1"), textMessage("o3", "x", "0", "c9")},
                                     QStringLiteral("finished")));
    ASSERT_TRUE(tltest::waitUntil([&] { return !outcomes.isEmpty(); }, 10000));
    EXPECT_TRUE(onMain);
    // One outcome for two batches: the first, with its empty state, must not call back. The second
    // flag says that messages came.
    EXPECT_EQ(outcomes, (QList<std::pair<bool, bool>>{{true, true}}));
    EXPECT_TRUE(pushes.posted.empty());
    EXPECT_TRUE(sound_.played().isEmpty());
    EXPECT_EQ(storeRows(QStringLiteral("select msgNo, status from im_message order by msgNo;")),
              (QStringList{QStringLiteral("o1|2"), QStringLiteral("o2|2"), QStringLiteral("o3|2")}));
    // The unread count adds up over batches: c1 has o2 from the first and o1 from the second.
    EXPECT_EQ(storeRows(QStringLiteral("select convNo, unRead from im_conv order by convNo;")),
              (QStringList{QStringLiteral("c1|2"), QStringLiteral("c9|1")}));

    manager->checkOfflineMessages([&](bool finished, bool has) { outcomes.append({finished, has}); });
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.commands(QStringLiteral("offlineMsg")).size() == 2; }, 10000));
    ASSERT_TRUE(im_.sendOfflineBatch(QJsonArray{}, QStringLiteral("finished")));
    ASSERT_TRUE(tltest::waitUntil([&] { return outcomes.size() == 2; }, 10000));
    // A fetch that brings nothing still finishes, with the second flag false.
    EXPECT_EQ(outcomes.at(1), std::make_pair(true, false));
}

// The frame names sender 9 and conversation g1, but the body's global source wins: the row is
// stored from 5 under "global", as for a live announcement.
TEST_F(ImSessionTest, AnOfflineAnnouncementTakesTheSiteLogo) {
    auto site = std::make_shared<TLSiteData>();
    site->logo = QUrl(QStringLiteral("http://127.0.0.1/logo.png"));
    TLConfig::sharedConfig()->setSiteData(site);
    TLMessageManager* manager = connected();
    bool finished = false;
    manager->checkOfflineMessages([&](bool, bool) { finished = true; });
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.commands(QStringLiteral("offlineMsg")).size() == 1; }, 10000));
    const QJsonObject announcement =
        message(QStringLiteral("o1"),
                body(QStringLiteral("push"), QStringLiteral(R"({"type":"announcement.create","title":"放假"})"),
                     target(QStringLiteral("5"), QStringLiteral("global")), target(QStringLiteral("3"), QStringLiteral("user")),
                     QStringLiteral("U1")),
                QStringLiteral("9"), QStringLiteral("g1"));
    ASSERT_TRUE(im_.sendOfflineBatch(QJsonArray{announcement}, QStringLiteral("finished")));
    ASSERT_TRUE(tltest::waitUntil([&] { return finished; }, 10000));
    EXPECT_EQ(storeRows(QStringLiteral("select fromId, fromName, convNo, status from im_message;")),
              QStringList{QStringLiteral("5|网校公告|global|2")});
    EXPECT_EQ(storeRows(QStringLiteral("select convNo, type, targetId, targetName, laterMsg, avatar from im_conv;")),
              QStringList{QStringLiteral("global|global|5|网校公告|放假|http://127.0.0.1/logo.png")});
}

TEST_F(ImSessionTest, AnOfflineFetchCutShortIsFiledOnceAfterReconnecting) {
    TLMessageManager* manager = connected();
    int finishedCalls = 0;
    manager->checkOfflineMessages([&](bool, bool) { ++finishedCalls; });
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.commands(QStringLiteral("offlineMsg")).size() == 1; }, 10000));
    // Kept in variables because the same messages are sent again below. Their numbers must stay
    // equal for the duplicates to be recognised.
    const QJsonArray first{textMessage("o1", "one"), textMessage("o2", "two")};
    const QJsonArray second{textMessage("o3", "three")};
    ASSERT_TRUE(im_.sendOfflineBatch(first, QStringLiteral("")));
    im_.abortAll();
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.openConnectionCount() == 0; }, 10000));

    // The missed pong reconnects; the caller fetches again on the confirmation.
    clock_.advanceSeconds(TLIMClient::kPingIntervalSeconds);
    // The two steps must stay in this order: the first interval makes the ping due, and the second
    // lets the wait for its pong run out.
    clock_.advanceSeconds(TLIMClient::kPongWaitSeconds);
    // The first completion came from connected(), so a second one together with serverConnected()
    // shows that the reconnect is confirmed.
    ASSERT_TRUE(tltest::waitUntil([&] { return completions_.size() == 2 && manager->serverConnected(); }, 10000));
    manager->checkOfflineMessages([&](bool, bool) { ++finishedCalls; });
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.commands(QStringLiteral("offlineMsg")).size() == 2; }, 10000));
    ASSERT_TRUE(im_.sendOfflineBatch(first, QStringLiteral("")));
    ASSERT_TRUE(im_.sendOfflineBatch(second, QStringLiteral("finished")));
    // Both callbacks raise the same counter, so 1 means the fetch that was cut short never
    // reported as finished.
    ASSERT_TRUE(tltest::waitUntil([&] { return finishedCalls == 1; }, 10000));
    // The server sends it all once more: nothing is stored twice.
    manager->checkOfflineMessages([&](bool, bool) { ++finishedCalls; });
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.commands(QStringLiteral("offlineMsg")).size() == 3; }, 10000));
    ASSERT_TRUE(im_.sendOfflineBatch(first + second, QStringLiteral("finished")));
    ASSERT_TRUE(tltest::waitUntil([&] { return finishedCalls == 2; }, 10000));
    EXPECT_EQ(storeRows(QStringLiteral("select msgNo, count(*) from im_message group by msgNo order by msgNo;")),
              (QStringList{QStringLiteral("o1|1"), QStringLiteral("o2|1"), QStringLiteral("o3|1")}));
    // The server sent eight messages in all, 2 + 2 + 1 + 3, but only three different ones. Repeats
    // add neither rows nor unread counts.
    EXPECT_EQ(storeRows(QStringLiteral("select unRead from im_conv;")), QStringList{QStringLiteral("3")});
}

}  // namespace
}  // namespace imtest
