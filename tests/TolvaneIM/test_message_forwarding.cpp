// Forwarding a card through the contact picker: the conversation number
// for each kind of pick, the confirmation, the send and its outcome.
#include "Controllers/Chat/TLCPickViewController.h"
#include "os/ui/NavigationController.h"
#include "tests/TolvaneIM/im_test_support.h"

#include <QPointer>

namespace imtest {
namespace {

using toolstest::settle;

// The card travels unchanged as the inner body of the sent frame, while its title gives the
// message's own text, "[链接] 课程".
const QString kCard = QStringLiteral(R"({"type":"share.redirect","title":"课程"})");

class ForwardTest : public ImSessionTest {
protected:
    // The manager must be connected before the card is offered, and the picker is then reached
    // through the navigation controller that the root screen presents. A fatal check that fails
    // here keeps gtest from running the test body, so the tests use picker_ without checking it
    // again.
    void SetUp() override {
        ImSessionTest::SetUp();
        manager_ = connected();
        // Set before any test sends, because the successful forward expects its message to end as
        // Sent.
        im_.setConfirmsSends(true);
        manager_->transpondMessageContent(kCard, QStringLiteral("multi"), nullptr);
        navigation_ = qobject_cast<os::NavigationController*>(rootScreen()->presentedViewController());
        ASSERT_TRUE(navigation_);
        picker_ = qobject_cast<TLCPickViewController*>(navigation_->topViewController());
        ASSERT_TRUE(picker_);
    }

    // The confirmation is looked up on the picker's navigation controller, not on the root screen.
    os::AlertController* alert() const { return alertOn(navigation_); }
    // Buttons are found by title, so their order does not matter. A fatal check that fails here
    // leaves only this helper, and the calling test runs on.
    void tap(const QString& title) {
        os::AlertController* shown = alert();
        ASSERT_TRUE(shown);
        const auto actions = shown->actions();
        for (int i = 0; i < actions.size(); ++i) {
            if (actions.at(i).title == title) {
                shown->tapAction(i);
                // Lets the work queued by the button run, so that callers can check its effects
                // straight away.
                toolstest::drainEvents();
                return;
            }
        }
        FAIL() << "no button " << str(title);
    }
    // The HUD's text once it shows.
    QString hudText() {
        // Each call moves the test clock on by 0.1 s, so polling this helper also passes time: ten
        // polls add one second. Without a HUD the result is an empty string.
        clock_.advanceSeconds(0.1);
        toolstest::drainEvents();
        return shownHUD() ? shownHUD()->labelText() : QString();
    }
    // Once the navigation controller is deleted its QPointer is null, and the root screen may
    // present nothing either. Without the first check, null would equal null and a closed picker
    // would count as shown.
    bool pickerShown() const { return navigation_ && rootScreen()->presentedViewController() == navigation_.data(); }

    // An empty `number` makes a room that has no conversation yet. The title is fixed, and the
    // confirmation is expected to show it as its message.
    static std::shared_ptr<TLChatRoomData> room(const QString& id, const QString& type, const QString& number) {
        auto r = std::make_shared<TLChatRoomData>();
        r->chatRoomIdentifier = id;
        r->type = type;
        r->title = QStringLiteral("摄影全能班");
        r->conversationId = number;
        return r;
    }

    TLMessageManager* manager_ = nullptr;
    // These are guarded pointers because a test may close the picker, and a raw pointer would then
    // dangle.
    QPointer<os::NavigationController> navigation_;
    QPointer<TLCPickViewController> picker_;
};

// A person picked without a conversation number needs one from the server first. The request joins
// both member ids as "3,5", and the number in the frame is then conv-3-5.
TEST_F(ForwardTest, APersonGetsAConversationThenTheCardAfterConfirming) {
    toolstest::PostedNotifications pushes(TLMessageManager::kMessagePushNotification);
    auto friendUser = std::make_shared<TLUserData>();
    friendUser->userIdentifier = QStringLiteral("5");
    friendUser->nickname = QStringLiteral("林老师");
    picker_->pick(friendUser, QString());
    // The confirmation has to be waited for here, since it appears only after the request for the
    // number is answered.
    ASSERT_TRUE(tltest::waitUntil([&] { return alert() != nullptr; }, 10000));
    const auto asks = server_.requestsTo("POST", "/api/im/conversations");
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks.at(0).formValue("memberIds"), "3,5");
    EXPECT_EQ(authToken(asks.at(0)), str(kUserToken));
    EXPECT_EQ(str(alert()->alertTitle()), "确定发送给：");
    EXPECT_EQ(str(alert()->message()), "林老师");

    tap(QStringLiteral("确定"));
    ASSERT_TRUE(tltest::waitUntil([&] { return pushes.posted.size() == 1; }, 10000));
    const auto frames = im_.commands(QStringLiteral("send"));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(str(frames.at(0).value("convNo").toString()), "conv-3-5");
    EXPECT_EQ(str(frames.at(0).value("toId").toString()), "5");
    // The frame carries the message as JSON text inside a JSON field, so it takes a second parse
    // to reach the type "t" and the card "b".
    const QJsonObject body = QJsonDocument::fromJson(frames.at(0).value("msg").toString().toUtf8()).object();
    EXPECT_EQ(str(body.value("t").toString()), "multi");
    EXPECT_EQ(body.value("b").toString(), kCard);
    const auto message = pushes.posted.at(0).object.value<std::shared_ptr<TLMessage>>();
    ASSERT_TRUE(message);
    EXPECT_EQ(str(message->content), "[链接] 课程");
    EXPECT_EQ(message->status, TLMessage::Sent);
    EXPECT_FALSE(pickerShown());
    // A closed picker must not leave another screen on the root.
    EXPECT_FALSE(rootScreen()->presentedViewController());
    EXPECT_EQ(str(hudText()), "已发送");
}

// A room is asked for by its id and type at a different address from a person's, and its frame
// goes to "all" instead of to a single user's id.
TEST_F(ForwardTest, ARoomWithoutNumberAsksForItsMembersConversation) {
    picker_->pick(room("1", "classroom", QString()), QString());
    ASSERT_TRUE(tltest::waitUntil([&] { return alert() != nullptr; }, 10000));
    const auto asks = server_.requestsTo("POST", "/api/im/members");
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks.at(0).formValue("targetId"), "1");
    EXPECT_EQ(asks.at(0).formValue("targetType"), "classroom");
    EXPECT_EQ(str(alert()->message()), "摄影全能班");
    tap(QStringLiteral("确定"));
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.commands(QStringLiteral("send")).size() == 1; }, 10000));
    const QJsonObject frame = im_.commands(QStringLiteral("send")).at(0);
    EXPECT_EQ(str(frame.value("convNo").toString()), "classroom-1");
    EXPECT_EQ(str(frame.value("toId").toString()), "all");
}

// Both picks bring a number, so the confirmation is up as soon as pick() returns and no waiting is
// needed.
TEST_F(ForwardTest, ARoomWithItsNumberAndARecentConversationAskNothing) {
    picker_->pick(room("1", "course", QStringLiteral("g1")), QStringLiteral("g1"));
    ASSERT_TRUE(alert());
    EXPECT_EQ(str(alert()->message()), "摄影全能班");
    // Cancelling closes the confirmation alone, which lets the same picker take the second pick
    // below.
    tap(QStringLiteral("取消"));
    EXPECT_FALSE(alert());
    EXPECT_TRUE(pickerShown());

    auto conversation = std::make_shared<TLConversation>();
    conversation->targetId = QStringLiteral("9");
    conversation->targetName = QStringLiteral("小周");
    conversation->type = QStringLiteral("user");
    conversation->convNo = QStringLiteral("c9");
    picker_->pick(conversation, QStringLiteral("c9"));
    ASSERT_TRUE(alert());
    EXPECT_EQ(str(alert()->message()), "小周");
    tap(QStringLiteral("取消"));
    // A request or send started late would arrive during this pause, so the empty lists below mean
    // something.
    settle();
    EXPECT_TRUE(pickerShown());
    EXPECT_TRUE(im_.commands(QStringLiteral("send")).isEmpty());
    EXPECT_TRUE(server_.requestsTo("POST", "/api/im/members").empty());
    EXPECT_TRUE(server_.requestsTo("POST", "/api/im/conversations").empty());
}

// One reply to the request for a person's conversation from which no usable number can be taken.
struct NoNumberCase {
    const char* name;
    int status;
    const char* reply;
};

class ForwardWithoutNumber : public ForwardTest, public ::testing::WithParamInterface<NoNumberCase> {};

TEST_P(ForwardWithoutNumber, ShowsTheErrorAndKeepsThePicker) {
    // The reply must be in place before the pick, which sends the request.
    server_.setReply("POST", "/api/im/conversations", GetParam().status, GetParam().reply);
    auto friendUser = std::make_shared<TLUserData>();
    friendUser->userIdentifier = QStringLiteral("5");
    picker_->pick(friendUser, QString());
    ASSERT_TRUE(waitForRequests(server_, "POST", "/api/im/conversations"));
    // The wait polls hudText(), which also advances the clock. The check after it repeats the
    // comparison so that a failure prints the text really shown.
    EXPECT_TRUE(tltest::waitUntil([&] { return hudText() == QStringLiteral("会话获取失败"); }));
    EXPECT_EQ(str(hudText()), "会话获取失败");
    EXPECT_FALSE(alert());
    EXPECT_TRUE(pickerShown());
}

// Zero counts as no number both as text and as a JSON number. The names become part of the test
// names, so they keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Replies, ForwardWithoutNumber,
                         ::testing::Values(NoNumberCase{"zero", 200, R"({"no":"0"})"},
                                           NoNumberCase{"zero_number", 200, R"({"no":0})"},
                                           NoNumberCase{"absent", 200, R"({"other":"x"})"},
                                           NoNumberCase{"server_error", 500,
                                                        R"({"error":{"code":1,"message":"boom"}})"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The kind of record decides, not the number: even with "c1" given, this record brings up no
// confirmation.
TEST_F(ForwardTest, AnOtherRecordDoesNothing) {
    picker_->pick(TLMessageTarget{}, QStringLiteral("c1"));
    settle();
    EXPECT_FALSE(alert());
    EXPECT_TRUE(pickerShown());
}

// The connection is cut between the confirmation and the tap, so the send itself fails. The
// message is still announced, as Failed, and still kept as a single row in the store.
TEST_F(ForwardTest, AFailedSendShowsItsErrorNotSuccess) {
    toolstest::PostedNotifications pushes(TLMessageManager::kMessagePushNotification);
    picker_->pick(room("1", "course", QStringLiteral("g1")), QStringLiteral("g1"));
    ASSERT_TRUE(alert());
    manager_->disconnectIMServer();
    tap(QStringLiteral("确定"));
    ASSERT_TRUE(tltest::waitUntil([&] { return pushes.posted.size() == 1; }, 10000));
    const auto message = pushes.posted.at(0).object.value<std::shared_ptr<TLMessage>>();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->status, TLMessage::Failed);
    const QString text = hudText();
    EXPECT_FALSE(text.isEmpty());
    EXPECT_NE(str(text), "已发送");
    EXPECT_EQ(storeRows(QStringLiteral("select status from im_message;")), QStringList{QStringLiteral("1")});
}

}  // namespace
}  // namespace imtest
