// The room chat against the demo school's IM service in demo mode: joining
// brings the member's line, a teacher's text and an announcement; a sent
// text comes back as the room's flash message. And the socket address forms.

#include "live_room_test_support.h"

#include "ChatKit/QVMessage.h"
#include "Controllers/Live/TLLiveNoticeView.h"
#include "TolvaneIM/TLIMSocketAddress.h"
#include "demo/ImSocketServer.h"

namespace {

using roomtest::RoomTest;

// Runs the chat against a live IM server object and still scripts the HTTP reply that tells the
// room where that server is.
class DemoRoomTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        QString error;
        ASSERT_TRUE(demoChat_.startDemo(server_.urlString().chopped(1), demo::ImSocketServer::defaultHistoryFile(), &error))
            << error.toStdString();
        // The address holds the port demoChat_ listens on, so this reply can only be built after
        // startDemo, and it must be in place before a test pushes the chat.
        const QJsonObject tokens{{"servers", QJsonObject{{"s", QStringLiteral("ws://127.0.0.1:%1/live").arg(demoChat_.port())}}},
                                 {"loginToken", "l"},
                                 {"joinToken", "j"}};
        reply("GET", "/live/rooms/9/socket_token", QJsonDocument(tokens).toJson(QJsonDocument::Compact).toStdString());
    }
    demo::ImSocketServer demoChat_;
};

TEST_F(DemoRoomTest, JoiningBringsTheMembersLineATeachersTextAndTheAnnouncement) {
    auto* chat = push(new TLLiveChatViewController(room()));
    // The wait includes noticeView() because the check of the announcement's text below
    // dereferences it.
    ASSERT_TRUE(tltest::waitUntil([&] { return chat->messages().size() >= 2 && chat->noticeView(); }));
    tltest::drainEvents();
    EXPECT_TRUE(chat->messages().at(0)->text().endsWith(QStringLiteral(" 加入直播教室")));
    EXPECT_EQ(chat->messages().at(1)->roleType(), 1);
    ASSERT_TRUE(tltest::waitUntil([&] { return chat->noticeView()->noticeInfo() == QStringLiteral("课后请完成第三章练习。"); }));
    EXPECT_EQ(demoChat_.commands("add").size(), 1);
    EXPECT_EQ(demoChat_.commands("add").first().value("convNo").toString(), QStringLiteral("room-conv"));

    // Read before sending, so pushes that came with joining cannot end the wait below; only a
    // later one can.
    const int before = pushes_;
    chat->didSendMessageWithText(QStringLiteral("老师好"));
    ASSERT_TRUE(tltest::waitUntil([&] { return pushes_ > before; }));
    ASSERT_EQ(demoChat_.commands("flashSend").size(), 1);
}

TEST(TLIMSocketAddress, KeepsValidEscapesOnlyWhenAsked) {
    struct Case {
        const char* address;
        const char* all;
        const char* keep;
    };
    // With the default, the percent sign of "%26" is escaped again and gives "%2526", while
    // KeepValid leaves it. "100%" and "%zz" are no valid escapes, so both modes turn their percent
    // sign into "%25". A space becomes "%20" and 小 its three UTF-8 bytes "%E5%B0%8F"; the
    // separators "&" and "=" stay.
    const Case cases[] = {
        {"ws://h/live?n=%26", "ws://h/live?n=%2526", "ws://h/live?n=%26"},
        {"ws://h/live?n=100%", "ws://h/live?n=100%25", "ws://h/live?n=100%25"},
        {"ws://h/live?n=%zz", "ws://h/live?n=%25zz", "ws://h/live?n=%25zz"},
        {"ws://h/live?n=小 林", "ws://h/live?n=%E5%B0%8F%20%E6%9E%97", "ws://h/live?n=%E5%B0%8F%20%E6%9E%97"},
        {"ws://h/live?a=1&b=2", "ws://h/live?a=1&b=2", "ws://h/live?a=1&b=2"},
    };
    // Addresses go through fromUtf8 because one row is not ASCII; the streamed address names the
    // failing row.
    for (const Case& c : cases) {
        EXPECT_EQ(TLIMSocketAddress(QString::fromUtf8(c.address)).toEncoded().toStdString(), c.all) << c.address;
        EXPECT_EQ(TLIMSocketAddress(QString::fromUtf8(c.address), TLIMSocketAddressEscapes::KeepValid)
                      .toEncoded()
                      .toStdString(),
                  c.keep)
            << c.address;
    }
}

}  // namespace
