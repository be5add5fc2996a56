/*
 * Checks the data side of the live classes without a page: how JSON becomes room and client
 * records, how tickets and replays are read, and how room addresses are built. The mapping and
 * address tests are plain function calls on literals. The client record tests go through a local
 * server instead, since its request answers later through a callback, which the test waits for
 * before it looks at the record.
 */
#include "Controllers/Live/TLClientData.h"
#include "Controllers/Live/TLLiveData.h"
#include "Controllers/Live/TLLiveService.h"
#include "Controllers/Live/TLLiveTicket.h"
#include "tests/Helpers/tools_test_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using tltest::str;

// Text that is not valid JSON, or whose top level is not an object, gives an empty object and no
// error. A typing slip in a literal therefore shows up as missing keys in the test that uses it.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

TEST(LiveRecords, TheRoomRecordNamesItsNineteenKeyPathsInOrder) {
    const QList<QPair<QString, QString>> expected = {
        {"title", "title"},           {"liveStatus", "liveStatus"}, {"clientId", "clientId"},
        {"clientName", "clientName"}, {"role", "role"},             {"convNo", "convNo"},
        {"token", "token"},           {"roomNo", "roomNo"},         {"beginTime", "beginTime"},
        {"endTime", "endTime"},       {"flashDebug", "flashDebug"}, {"url", "requestUrl"},
        {"extrRole", "extrRole"},     {"streamUrl", "streamUrl"},   {"streamId", "streamId"},
        {"pushStream", "push.stream"}, {"pushUrl", "push.url"},     {"playStream", "play.stream"},
        {"playUrl", "play.url"},
    };
    EXPECT_EQ(TLLiveData::JSONKeyPathsByPropertyKey(), expected);
}

// Numbers and texts are mixed in the reply, while the record holds text: clientId 41 becomes "41"
// and beginTime 1801789200 keeps its digits. flashDebug is the exception, a flag that accepts the
// text true as well as the number 0. The provider key has no property and does not disturb the
// mapping.
TEST(LiveRecords, TheRoomRecordMapsTheTicketsExtraNumbersAsText) {
    const auto room = TLLiveData::modelFromJSON(parse(R"({
        "provider": "vantorel", "title": "t", "liveStatus": "living", "clientId": 41, "clientName": "x",
        "role": "student", "convNo": "c-3", "token": "room-token", "roomNo": 3, "beginTime": 1801789200,
        "endTime": "1801792800", "flashDebug": "true", "requestUrl": "http://127.0.0.1:1/live",
        "extrRole": "", "streamUrl": "s", "streamId": 9,
        "push": {"url": "rtmp://127.0.0.1:1/push", "stream": "up-3"},
        "play": {"url": "rtmp://127.0.0.1:1/live", "stream": "room-3"}})"));
    ASSERT_TRUE(room);
    EXPECT_EQ(str(room->clientId), "41");
    EXPECT_EQ(str(room->roomNo), "3");
    EXPECT_EQ(str(room->beginTime), "1801789200");
    EXPECT_EQ(str(room->url), "http://127.0.0.1:1/live");
    EXPECT_TRUE(room->flashDebug);
    EXPECT_EQ(str(room->streamId), "9");
    EXPECT_EQ(str(room->pushUrl), "rtmp://127.0.0.1:1/push");
    EXPECT_EQ(str(room->pushStream), "up-3");
    // playAddress is put together from play.url, a slash and play.stream.
    EXPECT_EQ(str(room->playAddress()), "rtmp://127.0.0.1:1/live/room-3");
    // A bare room maps with empty fields.
    const auto bare = TLLiveData::modelFromJSON(parse(R"({"provider": "vantorel", "flashDebug": 0})"));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->token.isEmpty());
    EXPECT_FALSE(bare->flashDebug);
}

// The ticket number comes from no alone, as number or text; an id is not taken in its place.
// Readiness hangs on roomUrl and not on status: a waiting ticket without it is not ready, and one
// with it is ready though it has no status. A missing code reads as 0.
TEST(LiveRecords, TicketNumbersCodesAndProvidersAreReadAsTheyStand) {
    QString number;
    EXPECT_TRUE(tl_live::ticketNumberOf(parse(R"({"no": 7})"), &number));
    EXPECT_EQ(str(number), "7");
    EXPECT_TRUE(tl_live::ticketNumberOf(parse(R"({"no": "t-1"})"), &number));
    EXPECT_EQ(str(number), "t-1");
    EXPECT_FALSE(tl_live::ticketNumberOf(parse(R"({"id": 7})"), &number));
    EXPECT_FALSE(tl_live::ticketIsReady(parse(R"({"status": "waiting"})")));
    EXPECT_TRUE(tl_live::ticketIsReady(parse(R"({"roomUrl": ""})")));
    EXPECT_EQ(tl_live::codeOf(parse(R"({"code": "1408"})")), 1408);
    EXPECT_EQ(tl_live::codeOf(parse(R"({"code": 1408})")), 1408);
    EXPECT_EQ(tl_live::codeOf(parse(R"({})")), 0);
    using tl_live::LiveTarget;
    // extra names the target even when sdk names another; the second argument says whether the
    // lesson may be entered.
    EXPECT_EQ(tl_live::liveTargetOf(parse(R"({"extra": {"provider": "lumbrix"}, "sdk": {"provider": "quillat"}})"),
                                    true),
              LiveTarget::Lumbrix);
    // Being early is decided before the code is looked at, so a removed user who comes too soon
    // gets the early answer.
    EXPECT_EQ(tl_live::liveTargetOf(parse(R"({"extra": {"provider": "vantorel", "code": "1408"}})"), false),
              LiveTarget::VantorelEarly);
    // A null nonsupport still refuses the replay, although a url stands beside it.
    EXPECT_EQ(tl_live::replayTargetOf(parse(R"({"nonsupport": null, "url": "x"})")), tl_live::ReplayTarget::NoReplay);
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the tests that need the fixture's
// server have a suite name of their own.
class LiveServiceRequests : public toolstest::ToolsTest {};

// Room and client ids become parts of the path, 3 and 41, while the token travels in the
// auth-token header. The empty query checked at the end shows that the token does not leak into
// the address. The numeric id 12 is stored as text.
TEST_F(LiveServiceRequests, TheClientRecordComesWithTheRoomsTokenAsAuthToken) {
    server_.setReply("GET", "/live/rooms/3/clients/41", 200,
                     R"({"id": 12, "appId": "a", "accountId": "41", "roomNo": "3", "clientId": "41",
                         "clientName": "小林", "role": "student", "ban": true, "lastLoginTime": "1",
                         "createdTime": "2", "updatedTime": "3"})");
    std::shared_ptr<TLClientData> client;
    // Kept apart from client, because a failed request also answers, only without a record;
    // waiting on client would then run into the timeout.
    bool called = false;
    TLClientData::requestClientInfoWithUrl(server_.urlString(QStringLiteral("live")), QStringLiteral("room-token"),
                                           QStringLiteral("3"), QStringLiteral("41"),
                                           [&](std::shared_ptr<TLClientData> c, std::optional<os::Error> error) {
                                               called = true;
                                               EXPECT_FALSE(error);
                                               client = std::move(c);
                                           });
    ASSERT_TRUE(tltest::waitUntil([&] { return called; }));
    ASSERT_TRUE(client);
    EXPECT_EQ(str(client->Id), "12");
    EXPECT_EQ(str(client->clientName), "小林");
    EXPECT_TRUE(client->isBanned());
    const auto requests = server_.requestsTo("GET", "/live/rooms/3/clients/41");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().header("auth-token"), "room-token");
    EXPECT_TRUE(requests.front().rawQuery.empty());
}

// Covers the two ways to end without a record: client 41 gets status 500, and client 42 gets
// status 200 with an array where an object is needed. Both requests are under way together and may
// answer in either order, so the wait is for a count of 2.
TEST_F(LiveServiceRequests, AFailedOrUnmappableClientReplyGivesNoRecord) {
    server_.setReply("GET", "/live/rooms/3/clients/41", 500, R"({"error": "down"})");
    server_.setReply("GET", "/live/rooms/3/clients/42", 200, R"([1, 2])");
    int answers = 0;
    TLClientData::requestClientInfoWithUrl(server_.urlString(QStringLiteral("live")), QStringLiteral("t"),
                                           QStringLiteral("3"), QStringLiteral("41"),
                                           [&](std::shared_ptr<TLClientData> c, std::optional<os::Error> error) {
                                               ++answers;
                                               EXPECT_FALSE(c);
                                               EXPECT_TRUE(error);
                                           });
    TLClientData::requestClientInfoWithUrl(server_.urlString(QStringLiteral("live")), QStringLiteral("t"),
                                           QStringLiteral("3"), QStringLiteral("42"),
                                           [&](std::shared_ptr<TLClientData> c, std::optional<os::Error>) {
                                               ++answers;
                                               EXPECT_FALSE(c);
                                           });
    ASSERT_TRUE(tltest::waitUntil([&] { return answers == 2; }));
    // Without a block nothing goes out.
    TLClientData::requestClientInfoWithUrl(server_.urlString(QStringLiteral("live")), QStringLiteral("t"),
                                           QStringLiteral("3"), QStringLiteral("43"), {});
    // Gives a request time to reach the server, as its absence would prove nothing straight after
    // the call.
    tltest::settle();
    EXPECT_TRUE(server_.requestsTo("GET", "/live/rooms/3/clients/43").empty());
}

// Each identifier is percent-encoded before it joins the path. In "../a?b" the slash becomes %2F
// and the question mark %3F, so it stays one segment and starts no query. A lone ".." has nothing
// that encoding would normally touch, yet as a segment it means the parent folder, so its dots are
// written as %2E.
TEST(LiveRecords, RoomAddressesKeepEachIdentifierInItsOwnSegment) {
    EXPECT_EQ(str(tl_live::roomAddress(QStringLiteral("http://127.0.0.1:1/live"), QStringLiteral("3"),
                                       {QStringLiteral("announcements"), QStringLiteral("latest")})),
              "http://127.0.0.1:1/live/rooms/3/announcements/latest");
    EXPECT_EQ(str(tl_live::roomAddress(QStringLiteral("http://h/live"), QStringLiteral("../a?b"),
                                       {QStringLiteral("clients"), QStringLiteral("..")})),
              "http://h/live/rooms/..%2Fa%3Fb/clients/%2E%2E");
}

}  // namespace
