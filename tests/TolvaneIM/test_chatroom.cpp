/*
 * Checks the chat room record in two ways: mapped straight from JSON text, and fetched from the
 * demo school over its REST interface. The mapping test also sends the record through a copy and
 * an archive. The request tests start a call, wait for its callback and then look at the result,
 * with the room list covering both a good and a failed reply.
 */
#include "TolvaneIM/TLChatRoomData.h"
#include "tests/Models/json_text.h"
#include "tests/TolvaneIM/im_test_support.h"

#include <gtest/gtest.h>

using jsontest::json;

namespace imtest {
namespace {

// Four members get other names on the way in: id becomes chatRoomIdentifier, convNo
// conversationId, description descript and private isPrivate. The rest keep their JSON names.
TEST(ChatRoomMapping, TheCallersKeysAndTheRenamedOnes) {
    std::optional<os::Error> error;
    const auto room = TLChatRoomData::modelFromJSON(
        json(R"({"id": "5", "type": "course", "title": "摄影入门", "picture": "http://x/p.jpg", "convNo": "c5",)"
             R"( "description": "简介", "private": "0", "teacherIds": ["1", "2"], "service": [{"code": "a"}]})"),
        &error);
    ASSERT_TRUE(room) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_EQ(str(room->chatRoomIdentifier), "5");
    EXPECT_EQ(str(room->type), "course");
    EXPECT_EQ(str(room->title), "摄影入门");
    EXPECT_EQ(str(room->picture), "http://x/p.jpg");
    EXPECT_EQ(str(room->conversationId), "c5");
    EXPECT_EQ(str(room->descript), "简介");
    EXPECT_EQ(str(room->isPrivate), "0");
    EXPECT_EQ(room->teacherIds.size(), 2);
    EXPECT_EQ(room->service.size(), 1);
    // The reply has no such member, and missing text must stay null.
    EXPECT_TRUE(room->middlePicture.isNull());

    // Archived and copied like every model.
    const auto copied = room->copy();
    // Both sides are dereferenced to compare contents; the pointers themselves would differ for a
    // real copy.
    EXPECT_TRUE(*copied == *room);
    const QByteArray data = os::KeyedArchiver::archivedData(TLChatRoomData::archivedValue(room));
    // A failed step on the way back would give null, so the pointer is asserted before it is
    // dereferenced below.
    const auto restored = TLChatRoomData::fromArchivedValue(os::KeyedArchiver::unarchive(data));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(*restored == *room);
}

class ChatRoomRequests : public MessageManagerTest {};

TEST_F(ChatRoomRequests, TheUsersRoomsComeFromResources) {
    logIn();
    // The optional tells a missing list from an empty one. The callback writes to these locals by
    // reference, so the test must not return before it has run.
    std::optional<QList<std::shared_ptr<TLChatRoomData>>> rooms;
    int calls = 0;
    TLChatRoomData::requestchatRoomsDataByParameters(
        {{"limits", "10000"}}, kUserToken,
        [&](std::optional<QList<std::shared_ptr<TLChatRoomData>>> list, std::optional<os::Error> error) {
            ++calls;
            rooms = list;
            EXPECT_FALSE(error);
        });
    // Waits for the call and not for the list, so an answer without a list fails at the next line
    // instead of running into the ten-second limit.
    ASSERT_TRUE(tltest::waitUntil([&] { return calls > 0; }, 10000));
    ASSERT_TRUE(rooms.has_value());
    ASSERT_EQ(rooms->size(), 5);
    EXPECT_EQ(str(rooms->at(0)->type), "course");
    EXPECT_EQ(str(rooms->at(1)->title), "摄影全能班");
    const auto request = server_.requestsTo("GET", "/api/me/chatrooms").at(0);
    EXPECT_EQ(request.queryValue("limits"), "10000");
    EXPECT_EQ(authToken(request), str(kUserToken));
}

TEST_F(ChatRoomRequests, AFailedListGivesNoListAndTheError) {
    server_.setReply("GET", "/api/me/chatrooms", 500, R"({"error": {"code": 1, "message": "boom"}})");
    // Starts as a present, empty list, so the missing value checked below can only come from the
    // callback.
    std::optional<QList<std::shared_ptr<TLChatRoomData>>> rooms{QList<std::shared_ptr<TLChatRoomData>>{}};
    std::optional<os::Error> error;
    int calls = 0;
    TLChatRoomData::requestchatRoomsDataByParameters(
        {}, kUserToken, [&](std::optional<QList<std::shared_ptr<TLChatRoomData>>> list, std::optional<os::Error> e) {
            ++calls;
            rooms = list;
            error = e;
        });
    ASSERT_TRUE(tltest::waitUntil([&] { return calls > 0; }, 10000));
    EXPECT_FALSE(rooms.has_value());
    EXPECT_TRUE(error.has_value());
}

// The classroom with id 1 is read into the same record type as the rooms of the list, and its
// title matches the second room there.
TEST_F(ChatRoomRequests, OneClassroomReadAsARoom) {
    std::shared_ptr<TLChatRoomData> room;
    int calls = 0;
    TLChatRoomData::requestchatroomDataByID(QStringLiteral("1"), kUserToken,
                                            [&](std::shared_ptr<TLChatRoomData> r, std::optional<os::Error> e) {
                                                ++calls;
                                                room = r;
                                                EXPECT_FALSE(e);
                                            });
    ASSERT_TRUE(tltest::waitUntil([&] { return calls > 0; }, 10000));
    ASSERT_TRUE(room);
    EXPECT_EQ(str(room->chatRoomIdentifier), "1");
    EXPECT_EQ(str(room->title), "摄影全能班");
}

}  // namespace
}  // namespace imtest
