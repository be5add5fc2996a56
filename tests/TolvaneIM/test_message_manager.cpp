/*
 * Drives the message manager against a scripted server and checks what it answers, what it keeps
 * and how many requests it makes. Look-ups of apps and avatars share one pattern: a known entry is
 * returned at once, a missing one gives null and may start a fetch whose result is kept for the
 * next look-up. Replies are scripted before the call that triggers the request, and a settling
 * pause comes before checks that nothing more happened. The remaining tests cover the school's IM
 * switch, the conversion of rooms to contacts, and the way the forwarding picker is presented.
 */
#include "Models/TLSchoolAppData.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "TolvaneIM/TLMessageManager.h"
#include "tests/TolvaneIM/im_test_support.h"

#include "Controllers/Chat/TLCPickViewController.h"
#include "Helpers/TLDataCache.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/NavigationController.h"

#include <optional>

namespace imtest {
namespace {

using toolstest::settle;

// --- School IM switch.

struct SwitchCase {
    // Used as the suffix of the generated test name, so it must be unique in the table.
    const char* name;
    int status;           // 0: the fixture's reply
    // Ignored when the status is 0, which is why that row can hold a null pointer.
    const char* body;
    // The switch as it stands before the request. Rows pick the opposite of the expected result
    // where a change has to be seen.
    bool storedBefore;
    // This can differ from the stored value: a failed request answers yes without turning the
    // stored switch on.
    bool blockGets;
    bool storedAfter;
};

// A JSON object decides the switch: true, 1 and "1" turn it on, while false, "0", null and a
// missing field turn it off. A reply that is no object, or a 500, tells the block yes and leaves
// the stored value alone. In server_error_keeps_switch_off, for example, the switch starts false,
// the block gets true and the switch is still false.
const SwitchCase kSwitchCases[] = {
    {"fixture_enabled", 0, nullptr, false, true, true},
    {"reply_disabled", 200, R"({"enabled": false})", true, false, false},
    {"reply_enabled_as_number", 200, R"({"enabled": 1})", false, true, true},
    {"reply_disabled_as_text", 200, R"({"enabled": "0"})", true, false, false},
    {"reply_enabled_as_text", 200, R"({"enabled": "1"})", false, true, true},
    {"reply_enabled_null", 200, R"({"enabled": null})", true, false, false},
    {"reply_without_enabled", 200, R"({"other": true})", true, false, false},
    {"reply_not_an_object", 200, R"([true])", true, true, true},
    {"server_error_keeps_switch_off", 500, R"({"error": {"code": 1, "message": "boom"}})", false, true, false},
    {"server_error_keeps_switch_on", 500, R"({"error": {"code": 1, "message": "boom"}})", true, true, true},
};

class SchoolIMSwitch : public MessageManagerTest, public ::testing::WithParamInterface<SwitchCase> {};

// Checks the block's answer and the stored switch separately, because the two part ways on
// failure.
TEST_P(SchoolIMSwitch, StoresEnabledAndAnswersTheBlock) {
    const SwitchCase& c = GetParam();
    logIn();
    if (c.status != 0)
        server_.setReply("GET", "/api/setting/app_im", c.status, c.body);
    // Must come before the request, or it would overwrite the value the reply stored.
    TLConfig::sharedConfig()->setIMEnabled(c.storedBefore);
    std::optional<bool> answer;
    int calls = 0;
    TLMessageManager::schoolEnabledIM([&](bool enabled) {
        ++calls;
        answer = enabled;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return calls > 0; }, 10000));
    // Reading the optional is valid here because the wait above ended only once the block had set
    // it.
    EXPECT_EQ(*answer, c.blockGets);
    EXPECT_EQ(TLConfig::sharedConfig()->IMEnabled(), c.storedAfter);
    const auto requests = server_.requestsTo("GET", "/api/setting/app_im");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(authToken(requests[0]), str(kUserToken));
    // Gives a second call of the block time to show up before the count is checked.
    settle();
    EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Replies, SchoolIMSwitch, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With no block there is no answer to wait for, so the test polls the stored switch until the
// reply has turned it on.
TEST_F(MessageManagerTest, SchoolIMSwitchWithoutABlockStillStores) {
    logIn();
    TLMessageManager::schoolEnabledIM();
    ASSERT_TRUE(waitForRequests(server_, "GET", "/api/setting/app_im"));
    ASSERT_TRUE(tltest::waitUntil([] { return TLConfig::sharedConfig()->IMEnabled(); }, 10000));
}

// No reply at all is treated like an error reply: the block hears yes and the switch stays off.
TEST_F(MessageManagerTest, SchoolIMSwitchAfterADroppedConnectionAnswersYes) {
    server_.setDropConnection("GET", "/api/setting/app_im");
    std::optional<bool> answer;
    TLMessageManager::schoolEnabledIM([&](bool enabled) { answer = enabled; });
    ASSERT_TRUE(tltest::waitUntil([&] { return answer.has_value(); }, 10000));
    EXPECT_TRUE(*answer);
    EXPECT_FALSE(TLConfig::sharedConfig()->IMEnabled());
}

// --- School apps.

TEST_F(MessageManagerTest, TheFirstUseFetchesTheSchoolAppsAndKeepsThem) {
    // Merely creating the manager starts the fetch; no look-up has been made yet.
    TLMessageManager* manager = TLMessageManager::sharedManager();
    ASSERT_TRUE(waitForRequests(server_, "GET", "/api/mobileschools/apps"));
    const auto request = server_.requestsTo("GET", "/api/mobileschools/apps").at(0);
    EXPECT_EQ(request.queryValue("limit"), "10000");
    ASSERT_TRUE(tltest::waitUntil([&] { return manager->schoolAppsData().has_value(); }, 10000));

    // The fixture's list holds this id, so the look-up is a hit and must not cause a second
    // request, as the count below confirms.
    const auto app = manager->schoolAppById(QStringLiteral("2"));
    ASSERT_TRUE(app);
    EXPECT_EQ(str(app->title), "网校公告");
    settle();
    EXPECT_EQ(server_.requestsTo("GET", "/api/mobileschools/apps").size(), 1u);

    // The fetched list went to the school's data cache for the next manager.
    ASSERT_TRUE(tltest::waitUntil(
        [] { return TLDataCache::sharedCache()->cachedDataWithKey(QStringLiteral("SchoolAppsCache")).isValid(); },
        10000));
    // Dropping the manager loses its list in memory. The new one must find app "3" at its first
    // look-up, before any reply could arrive, so the list can only come from the cache, and the
    // request count stays at 1.
    TLMessageManager::resetManager();
    const auto cached = TLMessageManager::sharedManager()->schoolAppById(QStringLiteral("3"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(str(cached->code), "notice");
    settle();
    EXPECT_EQ(server_.requestsTo("GET", "/api/mobileschools/apps").size(), 1u);
}

// Request counts start from nothing after firstUse(), so a request seen later in the test comes
// from the miss.
TEST_F(MessageManagerTest, SchoolAppMissDropsTheListAndFetchesAgain) {
    TLMessageManager* manager = firstUse();
    auto app = std::make_shared<TLSchoolAppData>();
    app->appIdentifierid = QStringLiteral("1");
    manager->setSchoolAppsData(QList<std::shared_ptr<TLSchoolAppData>>{app});
    // Compares pointers: the look-up hands back the very object that was set, not a copy.
    EXPECT_EQ(manager->schoolAppById(QStringLiteral("1")), app);
    settle();
    EXPECT_TRUE(server_.requestsTo("GET", "/api/mobileschools/apps").empty());

    // A miss answers null at once and throws away the whole list, so even app "1" is unknown until
    // the new fetch is done.
    EXPECT_FALSE(manager->schoolAppById(QStringLiteral("99")));
    EXPECT_FALSE(manager->schoolAppsData().has_value());
    ASSERT_TRUE(waitForRequests(server_, "GET", "/api/mobileschools/apps"));
    ASSERT_TRUE(tltest::waitUntil([&] { return manager->schoolAppsData().has_value(); }, 10000));
    // The fixture's three apps replace the single one set above.
    EXPECT_EQ(manager->schoolAppsData()->size(), 3);
}

// The first miss starts a fetch and the second finds it still running, so two misses make one
// request. The mark of a running fetch must be cleared when the list arrives, or the later miss
// for "97" would never fetch.
TEST_F(MessageManagerTest, MissesWhileTheAppsAreFetchedShareOneFetch) {
    TLMessageManager* manager = firstUse();
    EXPECT_FALSE(manager->schoolAppById(QStringLiteral("98")));
    EXPECT_FALSE(manager->schoolAppById(QStringLiteral("99")));
    ASSERT_TRUE(tltest::waitUntil([&] { return manager->schoolAppsData().has_value(); }, 10000));
    settle();
    EXPECT_EQ(server_.requestsTo("GET", "/api/mobileschools/apps").size(), 1u);
    // Once the list came, the next miss fetches again.
    EXPECT_FALSE(manager->schoolAppById(QStringLiteral("97")));
    // The expected count is the total since firstUse(): one shared fetch plus this one.
    ASSERT_TRUE(waitForRequests(server_, "GET", "/api/mobileschools/apps", 2));
    ASSERT_TRUE(tltest::waitUntil([&] { return manager->schoolAppsData().has_value(); }, 10000));
    settle();
    EXPECT_EQ(server_.requestsTo("GET", "/api/mobileschools/apps").size(), 2u);
}

// An empty list and no list are different states. The empty one is a valid value, and setting it
// must not start a fetch.
TEST_F(MessageManagerTest, AnEmptySchoolAppListIsKeptWithoutFetching) {
    TLMessageManager* manager = firstUse();
    manager->setSchoolAppsData(QList<std::shared_ptr<TLSchoolAppData>>{});
    // Fatal, because the next line reads through the optional.
    ASSERT_TRUE(manager->schoolAppsData().has_value());
    EXPECT_TRUE(manager->schoolAppsData()->isEmpty());
    settle();
    EXPECT_TRUE(server_.requestsTo("GET", "/api/mobileschools/apps").empty());
}

// A failed fetch must leave the list unset rather than empty, since an empty list would pass for a
// real answer.
TEST_F(MessageManagerTest, AFailedSchoolAppFetchLeavesNoList) {
    server_.setReply("GET", "/api/mobileschools/apps", 500, R"({"error": {"code": 1, "message": "boom"}})");
    TLMessageManager* manager = TLMessageManager::sharedManager();
    EXPECT_FALSE(manager->schoolAppById(QStringLiteral("1")));
    ASSERT_TRUE(waitForRequests(server_, "GET", "/api/mobileschools/apps"));
    // There is no event to wait for after a failure, so the test allows time for the reply to be
    // handled.
    settle();
    EXPECT_FALSE(manager->schoolAppsData().has_value());
}

// --- Avatars.

TEST_F(MessageManagerTest, AUserAvatarIsFetchedOnceThenKnown) {
    logIn();
    TLMessageManager* manager = TLMessageManager::sharedManager();
    QStringList received;
    // The null result means "not known yet"; the path arrives later through the block.
    EXPECT_TRUE(manager->userAvatarPathById(QStringLiteral("1"), [&](QString a) { received << a; }).isNull());
    ASSERT_TRUE(tltest::waitUntil([&] { return !received.isEmpty(); }, 10000));
    const QString medium = server_.urlString(QStringLiteral("files/user/1_medium.jpg"));
    EXPECT_EQ(str(received.at(0)), str(medium));
    const auto request = server_.requestsTo("POST", "/mapi_v2/User/getUserInfo").at(0);
    EXPECT_EQ(request.formValue("userId"), "1");

    // The iterators come from separate calls of friendsData(), which works only while it returns a
    // reference to one and the same list.
    const auto looked = std::find_if(manager->friendsData().cbegin(), manager->friendsData().cend(),
                                     [](const TLContact& c) { return c.uid == QLatin1String("1"); });
    ASSERT_NE(looked, manager->friendsData().cend());
    EXPECT_EQ(str(looked->type), "user");
    EXPECT_EQ(str(looked->nickName), "李明");
    EXPECT_EQ(str(looked->avatar), str(medium));
    // Known now: answered at once, the block is not called, nothing fetched.
    EXPECT_EQ(str(manager->userAvatarPathById(QStringLiteral("1"), [&](QString a) { received << a; })),
              str(medium));
    // Had the second look-up fetched or called its block, `received` would grow to 2 or a second
    // request would appear.
    settle();
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(server_.requestsTo("POST", "/mapi_v2/User/getUserInfo").size(), 1u);
}

// Unlike the school switch, a failed avatar fetch never calls its block, so a caller cannot count
// on an answer.
TEST_F(MessageManagerTest, AFailedUserFetchCallsNothingAndKeepsNothing) {
    server_.setReply("POST", "/mapi_v2/User/getUserInfo", 500, "{}");
    TLMessageManager* manager = firstUse();
    // Taken after firstUse(), as the list need not be empty by then; only growth would be wrong.
    const int friendsBefore = manager->friendsData().size();
    int calls = 0;
    manager->userAvatarPathById(QStringLiteral("1"), [&](QString) { ++calls; });
    ASSERT_TRUE(waitForRequests(server_, "POST", "/mapi_v2/User/getUserInfo"));
    settle();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(manager->friendsData().size(), friendsBefore);
}

// The course is fetched whole, its middle picture is given to the block, and one entry is kept in
// the course list.
TEST_F(MessageManagerTest, ACourseAvatarComesFromTheCourse) {
    logIn();
    // No groups stored or listed: the look-up has to fetch.
    server_.setReply("GET", "/api/me/chatrooms", 500, R"({"error": {"code": 1, "message": "boom"}})");
    // Comes after the failing reply is set, so that the manager's start cannot fill in the groups
    // first.
    TLMessageManager* manager = firstUse();
    QStringList received;
    EXPECT_TRUE(manager->chatroomAvatarPathById(QStringLiteral("1"), QStringLiteral("course"),
                                                [&](QString a) { received << a; })
                    .isNull());
    ASSERT_TRUE(tltest::waitUntil([&] { return !received.isEmpty(); }, 10000));
    const QString middle = server_.urlString(QStringLiteral("files/course/1-middle.jpg"));
    EXPECT_EQ(str(received.at(0)), str(middle));
    EXPECT_EQ(server_.requestsTo("POST", "/mapi_v2/Course/getCourse").at(0).formValue("courseId"), "1");
    ASSERT_EQ(manager->coursesData().size(), 1);
    // Called without a block: the path is known now and comes back directly.
    EXPECT_EQ(str(manager->chatroomAvatarPathById(QStringLiteral("1"), QStringLiteral("course"))), str(middle));
    settle();
    EXPECT_EQ(received.size(), 1);
}

// Same flow as for a course, but through the classroom address and with the user's token.
TEST_F(MessageManagerTest, AClassroomAvatarComesFromTheClassroom) {
    logIn();
    // No groups stored or listed: the look-up has to fetch.
    server_.setReply("GET", "/api/me/chatrooms", 500, R"({"error": {"code": 1, "message": "boom"}})");
    TLMessageManager* manager = firstUse();
    QStringList received;
    EXPECT_TRUE(manager->chatroomAvatarPathById(QStringLiteral("1"), QStringLiteral("classroom"),
                                                [&](QString a) { received << a; })
                    .isNull());
    ASSERT_TRUE(tltest::waitUntil([&] { return !received.isEmpty(); }, 10000));
    const auto request = server_.requestsTo("GET", "/api/classrooms/1").at(0);
    EXPECT_EQ(authToken(request), str(kUserToken));
    EXPECT_FALSE(received.at(0).isEmpty());
    ASSERT_EQ(manager->chatroomsData().size(), 1);
    // The look-up is asked for "classroom" while the contact it keeps has the type "chatroom".
    EXPECT_EQ(str(manager->chatroomsData().at(0).type), "chatroom");
    EXPECT_FALSE(manager->chatroomAvatarPathById(QStringLiteral("1"), QStringLiteral("classroom")).isNull());
}

// Only "course" and "classroom" have something to fetch. The contact type "chatroom" is not
// accepted in place of "classroom", and an empty type is turned down as well.
TEST_F(MessageManagerTest, OtherGroupTypesFetchNothing) {
    TLMessageManager* manager = firstUse();
    int calls = 0;
    for (const char* type : {"user", "chatroom", ""})
        EXPECT_TRUE(manager->chatroomAvatarPathById(QStringLiteral("1"), QString::fromUtf8(type), [&](QString) {
                                   ++calls;
                               }).isNull());
    settle();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(server_.requests().empty());
}

// The reset comes straight after the request starts, so the reply belongs to a manager that has
// been replaced. The block is still owed its answer, but the new manager's friends must not gain
// user "1".
TEST_F(MessageManagerTest, AReplyAfterAResetKeepsNothingButStillAnswers) {
    logIn();
    QStringList received;
    TLMessageManager::sharedManager()->userAvatarPathById(QStringLiteral("1"), [&](QString a) { received << a; });
    TLMessageManager::resetManager();
    ASSERT_TRUE(tltest::waitUntil([&] { return !received.isEmpty(); }, 10000));
    // Leaves time for a late write into the new manager's list before it is searched.
    settle();
    for (const TLContact& contact : TLMessageManager::sharedManager()->friendsData())
        EXPECT_NE(str(contact.uid), "1");
}

// --- Contacts from server records.

TEST(MessageManagerContacts, ChatRoomsBecomeCourseOrChatroomContacts) {
    // One room as the server describes it, with the contact type and avatar expected from it.
    struct Case {
        const char* type;
        const char* picture;
        const char* middle;
        const char* contactType;
        const char* avatar;
    };
    // The picture wins over the middle picture, which is used only when the first is empty:
    // "p.jpg" with "m.jpg" gives "p.jpg", and "" with "m.jpg" gives "m.jpg". Only "course" stays a
    // course; an empty type becomes "chatroom" too.
    const Case cases[] = {
        {"course", "p.jpg", "m.jpg", "course", "p.jpg"},
        {"classroom", "p.jpg", "m.jpg", "chatroom", "p.jpg"},
        {"classroom", "", "m.jpg", "chatroom", "m.jpg"},
        {"", "", "m.jpg", "chatroom", "m.jpg"},
    };
    for (const Case& c : cases) {
        TLChatRoomData room;
        room.chatRoomIdentifier = QStringLiteral("5");
        room.title = QStringLiteral("摄影全能班");
        room.type = QString::fromUtf8(c.type);
        room.picture = QString::fromUtf8(c.picture);
        room.middlePicture = QString::fromUtf8(c.middle);
        room.conversationId = QStringLiteral("conv");
        const TLContact contact = TLMessageManager::contactFromData(room);
        EXPECT_EQ(str(contact.type), c.contactType) << c.type;
        EXPECT_EQ(str(contact.avatar), c.avatar) << c.type;
        EXPECT_EQ(str(contact.uid), "5");
        EXPECT_EQ(str(contact.nickName), "摄影全能班");
        EXPECT_EQ(str(contact.convNo), "conv");
    }
}

// --- Forwarding.

TEST_F(MessageManagerTest, ForwardingPresentsThePickerOverTheFrontScreenInPortrait) {
    os::FakeDeviceOrientation device;
    device.setCurrentOrientation(os::DeviceOrientation::LandscapeLeft);
    // Declared after the device it refers to, so it is destroyed first and the override never
    // outlives the device.
    os::DeviceOrientationOverride orientation(device);
    // The root already presents a screen: the picker goes over that one.
    auto* front = new os::ViewController;
    rootScreen()->presentViewController(front, false);

    const QString card = QStringLiteral(R"({"type":"share.redirect","title":"课程"})");
    TLMessageManager::sharedManager()->transpondMessageContent(card, QStringLiteral("multi"), nullptr);

    // A device in landscape is turned exactly once, to portrait.
    ASSERT_EQ(device.setterCalls().size(), 1);
    EXPECT_EQ(device.setterCalls().at(0), os::DeviceOrientation::Portrait);
    auto* navigation = qobject_cast<os::NavigationController*>(front->presentedViewController());
    ASSERT_TRUE(navigation);
    auto* picker = qobject_cast<TLCPickViewController*>(navigation->topViewController());
    ASSERT_TRUE(picker);
    // The picker offers a new chat first.
    picker->loadViewIfNeeded();
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 1);
    // The manager also remembers the card and its type as given.
    const auto& recorded = TLMessageManager::sharedManager()->lastTranspond();
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->content, card);
    EXPECT_EQ(str(recorded->type), "multi");

    picker->cancel();
    // The dismissal must be allowed to run before the front screen is checked.
    toolstest::drainEvents();
    EXPECT_FALSE(front->presentedViewController());
}

// A device that does not offer the orientation setter must not be asked to turn, and the picker
// has to appear all the same. No other screen is in front here, so the root presents it itself.
TEST_F(MessageManagerTest, ForwardingLeavesAnUnturnableDeviceAlone) {
    os::FakeDeviceOrientation device;
    device.setRespondsToOrientationSetter(false);
    os::DeviceOrientationOverride orientation(device);
    TLMessageManager::sharedManager()->transpondMessageContent(QStringLiteral("{}"), QStringLiteral("multi"),
                                                               nullptr);
    EXPECT_TRUE(device.setterCalls().isEmpty());
    EXPECT_TRUE(qobject_cast<os::NavigationController*>(rootScreen()->presentedViewController()));
}

}  // namespace
}  // namespace imtest
