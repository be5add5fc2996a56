// The delegate's life-cycle hooks: push handling, device tokens, push
// actions, URLs from other apps, background sessions and the orientation
// mask.
#include "tests/app/app_test_support.h"

namespace {

// The tests listen by this name, so they see a jump only when the posted notification carries
// exactly this string.
const QString kJumpToMessage = QStringLiteral("JumpToMessage");

// "content" is JSON kept as text inside the map, while "aps" is a nested map. Each call builds a
// new map, so the tests compare payloads by value.
QVariantMap pushPayload() {
    return {{QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), QStringLiteral("张小北: 你好")}}},
            {QStringLiteral("content"), QStringLiteral(R"({"convNo":"c-1","fromId":"3","body":"{}"})")}};
}

// Hooks are driven through app_ or straight on delegate_, with finishLaunching() left out. The
// tests therefore start from a stored school and login, but without a first screen or a school
// check.
class LifecycleTest : public apptest::AppTest {
protected:
    // The base set-up resets the shared services and their settings, so it has to run before
    // storeSchool() writes the school into them.
    void SetUp() override {
        AppTest::SetUp();
        storeSchool();
        // The delegate without its start-up: the hooks alone.
        delegate_ = new AppDelegate;
        // The application takes ownership here. delegate_ is a plain pointer beside it and is
        // valid until quit() resets app_.
        app_ = std::make_unique<os::Application>(std::unique_ptr<os::ApplicationDelegate>(delegate_));
    }
    void replyIMSwitch(bool enabled) {
        server_.setReply("GET", "/api/setting/app_im", 200, enabled ? R"({"enabled": true})" : R"({"enabled": false})");
    }
    // Hands a push to the app and waits for its fetch result.
    std::optional<os::BackgroundFetchResult> receivePush(const QVariantMap& payload) {
        // Stays empty until the app calls the completion. After a time-out the empty value equals
        // neither NewData nor NoData, so the caller's comparison fails too.
        std::optional<os::BackgroundFetchResult> result;
        app_->receiveRemoteNotification(payload, [&](os::BackgroundFetchResult r) { result = r; });
        EXPECT_TRUE(tltest::waitUntil([&] { return result.has_value(); }, 10000));
        return result;
    }
};

TEST_F(LifecycleTest, APushOpensTheConversationOnlyWhenTheAppIsNotActiveAndTheSchoolHasIMOn) {
    struct Row {
        const char* name;
        os::ApplicationState state;
        std::optional<bool> imSwitch;  // the school's answer; none: not asked
        bool posts;
    };
    // The last row has IM on, so the active state alone must keep the jump from being posted.
    const Row rows[] = {
        {"inactive, IM off", os::ApplicationState::Inactive, false, false},
        {"inactive, IM on", os::ApplicationState::Inactive, true, true},
        {"background, IM off", os::ApplicationState::Background, false, false},
        {"background, IM on", os::ApplicationState::Background, true, true},
        {"active, IM on", os::ApplicationState::Active, std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Requests are counted per row. Without the clearing, the second row would find two IM
        // questions instead of one.
        server_.clearRequests();
        replyIMSwitch(row.imSwitch.value_or(true));
        // Starts each row from the active state, from which the app then resigns or enters the
        // background.
        app_->becomeActive();
        if (row.state == os::ApplicationState::Inactive)
            app_->resignActive();
        else if (row.state == os::ApplicationState::Background)
            app_->enterBackground();
        ASSERT_EQ(app_->applicationState(), row.state);

        // Listens before the push arrives and is made anew per row, so jumps of earlier rows do
        // not count.
        apptest::PostedNotifications jumps(kJumpToMessage);
        const auto result = receivePush(pushPayload());
        // Gives a wrongly posted or doubled jump time to arrive before the count.
        apptest::settle();
        // An assertion, because front() below needs a non-empty list.
        ASSERT_EQ(jumps.posted.size(), row.posts ? 1u : 0u);
        if (row.posts) {
            EXPECT_EQ(jumps.posted.front().userInfo, pushPayload());
            EXPECT_FALSE(jumps.posted.front().object.isValid());
            EXPECT_EQ(result, os::BackgroundFetchResult::NewData);
        } else {
            EXPECT_EQ(result, os::BackgroundFetchResult::NoData);
        }
        // Tests whether imSwitch holds an answer, not what the answer is: "inactive, IM off" holds
        // false and expects 1 request, the active row holds nothing and expects 0.
        EXPECT_EQ(server_.requestsTo("GET", "/api/setting/app_im").size(), row.imSwitch ? 1u : 0u);
        if (row.state == os::ApplicationState::Background)
            app_->enterForeground();
    }
}

TEST_F(LifecycleTest, ThePlainPushVariantHandsThePayloadOnAsTheFetchVariantDoes) {
    replyIMSwitch(true);
    apptest::PostedNotifications jumps(kJumpToMessage);
    // This variant has no completion to wait for, so the posted jump itself marks the end.
    delegate_->didReceiveRemoteNotification(*app_, pushPayload());
    ASSERT_TRUE(tltest::waitUntil([&] { return !jumps.posted.empty(); }, 10000));
    EXPECT_EQ(jumps.posted.front().userInfo, pushPayload());
}

TEST_F(LifecycleTest, ADeviceTokenIsStoredAndRegisteredOnlyOnceTheSchoolPushTokenExists) {
    const QByteArray token = QByteArray::fromHex("0a1b2c3d4e5f60718293a4b5c6d7e8f9000102030405060708090a0b0c0d0e0f");
    // The 32 bytes become eight groups of eight hex digits in angle brackets: 0a 1b 2c 3d gives
    // "0a1b2c3d".
    EXPECT_EQ(AppDelegate::deviceTokenDescription(token),
              QStringLiteral("<0a1b2c3d 4e5f6071 8293a4b5 c6d7e8f9 00010203 04050607 08090a0b 0c0d0e0f>"));
    tltest::DemoServer& cloud = pushCloud_;

    // Before the school's push token: dropped.
    app_->receiveDeviceToken(token);
    apptest::settle();
    EXPECT_TRUE(TLConfig::sharedConfig()->deviceToken().isEmpty());
    EXPECT_FALSE(os::UserDefaults::standard().contains(QStringLiteral("deviceToken")));
    EXPECT_EQ(cloud.requestCount(), 0u);

    // Only this value changes between the two deliveries; the same device token is now kept.
    TLConfig::sharedConfig()->setSchoolAPIToken(QStringLiteral("school-push-token"));
    app_->receiveDeviceToken(token);
    const QString expected = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9000102030405060708090a0b0c0d0e0f");
    // Read without waiting, so the hook must store the token before it returns, as 64 plain digits
    // without brackets or blanks. The bind request travels over the network and is waited for.
    EXPECT_EQ(TLConfig::sharedConfig()->deviceToken(), expected);
    ASSERT_TRUE(tltest::waitUntil([&] { return cloud.requestCount() > 0; }, 10000));
    // The "/v2" comes from the push cloud's base URL set in the fixture.
    const auto binds = cloud.requestsTo("POST", "/v2/auth/bind");
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds.front().formValue("appToken"), expected.toStdString());
}

TEST_F(LifecycleTest, PushActionsAndBackgroundSessionsHandBackTheirCompletions) {
    // An unknown action must complete as well, exactly once and before the call returns, since no
    // events are run in between.
    for (const QString& identifier : {QStringLiteral("ACCEPT_IDENTIFIER"), QStringLiteral("OTHER")}) {
        int calls = 0;
        app_->receiveRemoteNotificationAction(identifier, pushPayload(), [&] { ++calls; });
        EXPECT_EQ(calls, 1) << identifier.toStdString();
    }

    EXPECT_FALSE(delegate_->backgroundSessionCompletionHandler());
    int handled = 0;
    app_->handleEventsForBackgroundURLSession(QStringLiteral("downloads"), [&] { ++handled; });
    // The handler counts into a local variable, so it must be called within this test.
    auto handler = delegate_->backgroundSessionCompletionHandler();
    ASSERT_TRUE(handler);
    EXPECT_EQ(handled, 0);  // kept, not called
    handler();
    EXPECT_EQ(handled, 1);
}

TEST_F(LifecycleTest, URLsFromOtherAppsGoToTheSocialPlatformsWhichTakeNone) {
    // One URL enters through the application, the other straight through the delegate's hook; both
    // must be declined.
    EXPECT_FALSE(app_->openURL(QUrl(QStringLiteral("wx1234://oauth?code=abc"))));
    EXPECT_FALSE(delegate_->handleOpenURL(*app_, QUrl(QStringLiteral("tencent1234://qzapp"))));
}

TEST_F(LifecycleTest, BecomingActiveClearsTheBadgeAndTheMaskDecidesTheOrientations) {
    app_->setApplicationIconBadgeNumber(7);
    app_->becomeActive();
    EXPECT_EQ(app_->applicationIconBadgeNumber(), 0);

    // With a mask of 0 the delegate answers portrait, as an empty mask would permit no orientation
    // at all.
    EXPECT_EQ(delegate_->mask(), 0u);
    EXPECT_EQ(app_->supportedInterfaceOrientationsForWindow(nullptr), unsigned(os::InterfaceOrientationMaskPortrait));
    TLTools::allowRotation(true);
    // 26 is 16 + 8 + 2, so the 2 expected again after rotation is switched off is part of it.
    EXPECT_EQ(delegate_->mask(), 26u);
    EXPECT_EQ(app_->supportedInterfaceOrientationsForWindow(nullptr), 26u);
    TLTools::allowRotation(false);
    EXPECT_EQ(app_->supportedInterfaceOrientationsForWindow(nullptr), 2u);
}

}  // namespace
