// The session's further entry forms against the provider: the access key,
// the app id, and a class of the outside video cloud.
#include "Lumbrix/LumbrixApiServer.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Dispatch.h"
#include "tests/Lumbrix/lumbrix_session_test_support.h"
#include "tests/support/EventLoop.h"

#include <QFile>
#include <thread>

namespace lumbrix_sdk_entry_test {
namespace {

using lumbrixtest::PlayClips;
using lumbrixtest::SessionTestBase;

// Adds nothing to the shared base. It gives these tests a suite name of their own, while the join
// helpers, the manual clock and the recorded errors come from the support code.
class SessionEntryTest : public SessionTestBase {};

// The entry returns while the key is still being exchanged, so the session starts with an empty
// token and no room address. Containers given in that gap are kept, and the token's arrival
// configures the class without a second container call.
TEST_F(SessionEntryTest, AnAccessKeyEntryReturnsAtOnceAndConfiguresOnceItsTokenIsKnown) {
    token_ = "demo-access-token-1";
    LumbrixSDK* session = LumbrixSDK::initWithAccessKey("demo-access-key-1", {{LumbrixIsPlayback, false}});
    EXPECT_EQ(session->access_token(), "");
    EXPECT_FALSE(session->messageDict().contains("apiAddress"));
    // Containers that come before the token wait for it.
    configure(session);
    EXPECT_FALSE(session->hadConfig());
    ASSERT_TRUE(tltest::waitUntil([&] { return session->hadConfig(); }, 10000));
    EXPECT_EQ(session->access_token(), "demo-access-token-1");
    EXPECT_EQ(session->mode(), 2);
    // The closing "&" ends the match where the token ends; an address holding
    // "demo-access-token-12&" would not pass.
    EXPECT_TRUE(session->messageDict().value("apiAddress").toString().contains("room.php?access_token=demo-access-token-1&"));
    ASSERT_TRUE(pageReady(page(session)));
    // One load shows that the waiting containers and the arriving token did not both open the
    // room.
    EXPECT_EQ(requestsHolding("/room.php", "access_token=demo-access-token-1&"), 1u);
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(SessionEntryTest, AFailedKeyExchangeFailsTheEntryAndTheKeyNeverEntersAnAddress) {
    LumbrixSDK* session = LumbrixSDK::initWithAccessKey("not-a-key", {{LumbrixIsPlayback, false}});
    // The containers are in place before the refusal, so a failure mistaken for a token would show
    // up as a configured class.
    configure(session);
    // The provider refuses the key: one attempt, ended with its words.
    ASSERT_TRUE(tltest::waitUntil([&] { return errors_.size() == 1; }, 20000));
    tltest::quiet();
    // A retry on a timer would come due in these five seconds. Running events before and after the
    // step lets it reach the provider, where the counts below would show a second POST or error.
    clock_.advanceSeconds(5);
    tltest::quiet();
    EXPECT_EQ(errors_, QStringList{"invalid access key"});
    EXPECT_EQ(provider().requestsTo("POST", "/apps/access.php").size(), 1u);
    EXPECT_FALSE(session->hadConfig());
    EXPECT_EQ(session->access_token(), "");
    EXPECT_FALSE(session->messageDict().contains("apiAddress"));
    EXPECT_EQ(provider().requestsTo("GET", "/room.php").size(), 0u);
    // Searches the query text of the recorded requests and prints the path on a match. Bodies are
    // not searched, since the exchange itself is a POST.
    for (const demo::RecordedRequest& r : provider().requests())
        EXPECT_EQ(r.rawQuery.find("not-a-key"), std::string::npos) << r.path;
    // Containers given again still configure nothing.
    configure(session);
    EXPECT_FALSE(session->hadConfig());

    // The next entry starts afresh.
    LumbrixSDK* again = joinLive("session-after-key");
    // The failed session is set up again in place, not replaced, so anything the failure left
    // behind would show in the two checks that follow.
    EXPECT_EQ(again, session);
    EXPECT_TRUE(session->hadConfig());
    EXPECT_EQ(session->access_token(), "session-after-key");
}

TEST_F(SessionEntryTest, TheAppIdEntrySetsTheCommandApiAndNothingElse) {
    struct Row {
        const char* name;
        QVariantMap parameters;
        bool playback;
        QVariantMap role;
        const char* playbackID;  // nullptr: not set
    };
    // The expected role is the parameters without the playback flag: {playback true, offlineKey
    // "k1", x 1} leaves {offlineKey "k1", x 1}.
    const Row rows[] = {
        {"recorded class", {{LumbrixIsPlayback, true}, {"offlineKey", "k1"}, {"x", 1}}, true, {{"offlineKey", "k1"}, {"x", 1}}, "k1"},
        {"recorded class without a key", {{LumbrixIsPlayback, true}}, true, {}, ""},
        {"live class", {{LumbrixIsPlayback, false}, {"roomid", "lbdemo-live"}}, false, {{"roomid", "lbdemo-live"}}, nullptr},
        {"no parameters", {}, false, {}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A marker that tells "set to empty" from "not touched": the recorded class without a key
        // must replace it with "", while the live class must leave "before" in place.
        LumbrixTools::shareTools().playbackID = "before";
        LumbrixSDK* session = LumbrixSDK::initWithAppID("lbdemo-app-1", "lbdemo-app-secret-1", row.parameters);
        EXPECT_EQ(session->isPlayback(), row.playback);
        EXPECT_EQ(session->apiServer().isPlayback(), row.playback);
        EXPECT_EQ(session->apiServer().appID(), "lbdemo-app-1");
        EXPECT_EQ(session->apiServer().roleMessage(), row.role);
        EXPECT_EQ(LumbrixTools::shareTools().playbackID, row.playbackID ? QString(row.playbackID) : QString("before"));
        EXPECT_EQ(session->access_token(), "");
        EXPECT_EQ(session->mode(), 0);
        EXPECT_TRUE(session->messageDict().isEmpty());
        // A token entry starts a watch on the network; the app id entry has none.
        EXPECT_EQ(session->hostReachability(), nullptr);
        endSession();
    }
    LumbrixTools::shareTools().playbackID.clear();
    // The role message is what "user.access" exchanges for a class's token.
    LumbrixSDK* session = LumbrixSDK::initWithAppID("lbdemo-app-1", "lbdemo-app-secret-1", {{"roomid", "lbdemo-live"}});
    // The outer optional says whether the callback has run, the inner one whether it brought a
    // token. A missing token reads as "" below and fails the comparison.
    std::optional<std::optional<QString>> token;
    session->apiServer().userAccess([&](const std::optional<QString>& t) { token = t; });
    ASSERT_TRUE(tltest::waitUntil([&] { return token.has_value(); }, 10000));
    // The token given back equals the roomid, which shows that the role message reached the
    // provider.
    EXPECT_EQ(token->value_or(""), "lbdemo-live");
    session->configureAppID("lbdemo-app-2", "s2");
    EXPECT_EQ(session->apiServer().appID(), "lbdemo-app-2");
}

TEST_F(SessionEntryTest, AClassOfTheOutsideCloudPlaysFromTheAddressLetvUrlsAnswers) {
    QDir(PlayClips::shared().folder()).mkpath("letv");
    const QString clip = PlayClips::shared().folder() + "/letv/u1_v1.mp4";
    // QFile::copy refuses to overwrite, so a clip left in the shared folder by an earlier run has
    // to go first.
    QFile::remove(clip);
    ASSERT_TRUE(QFile::copy(PlayClips::shared().folder() + "/cam3.mp4", clip));
    LumbrixSDK* session = joinPlayback("session-letv");
    ASSERT_TRUE(pageReady(page(session)));
    std::optional<std::optional<QString>> address;
    session->playLeVodWithUu("u1", "v1", [&](const std::optional<QString>& a) {
        EXPECT_TRUE(os::isMainThread());
        address = a;
    });
    // Both ids are stored by the call itself, before the answer is waited for.
    EXPECT_EQ(session->apiServer().uu(), "u1");
    EXPECT_EQ(session->apiServer().vu(), "v1");
    ASSERT_TRUE(tltest::waitUntil([&] { return address.has_value(); }, 10000));
    EXPECT_EQ(address->value_or(""), media("letv/u1_v1.mp4"));
    EXPECT_EQ(player(session)->path(), media("letv/u1_v1.mp4"));
    EXPECT_TRUE(tltest::waitUntil([&] { return playing(player(session)); }, 30000));

    // No address: the player is dropped and nothing starts.
    address.reset();
    session->playLeVodWithUu("none", "v1", [&](const std::optional<QString>& a) { address = a; });
    // Read before the answer is waited for: the old player goes with the call, not with the reply.
    EXPECT_EQ(player(session)->existingPlayer(), nullptr);
    ASSERT_TRUE(tltest::waitUntil([&] { return address.has_value(); }, 10000));
    EXPECT_FALSE(address->has_value());
    EXPECT_EQ(player(session)->existingPlayer(), nullptr);

    // The blocking form serves a worker thread and is refused on main.
    EXPECT_FALSE(session->letvUrlsBlocking().has_value());
    // The last request asked for "none", so the uu is put back; the vu is still "v1".
    session->apiServer().setUu("u1");
    std::atomic<bool> done{false};
    std::optional<QString> fromWorker;
    std::thread worker([&] {
        fromWorker = session->letvUrlsBlocking();
        done = true;
    });
    // The main thread keeps handling events while the worker blocks. The join comes before the
    // assertion because leaving the test with a joinable std::thread would end the process.
    const bool finished = tltest::waitUntil([&] { return done.load(); }, 10000);
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(fromWorker.value_or(""), media("letv/u1_v1.mp4"));
    const auto commands = provider().requestsTo("POST", "/sdk.php");
    // Three commands: "u1", "none" and the worker's. The refused call on the main thread sent
    // nothing.
    ASSERT_EQ(commands.size(), 3u);
    for (const demo::RecordedRequest& r : commands)
        EXPECT_NE(r.body.find("cmd=letv.urls"), std::string::npos) << r.body;
}

}  // namespace
}  // namespace lumbrix_sdk_entry_test
