/*
 * Maps chat rooms and fetches them as a list or one at a time. Both requests are GETs with the
 * user's token and share one schema, although they ask different resources: the list comes from
 * the user's chat rooms, a single room from a classroom's detail. A key that one of the two
 * replies lacks therefore matters to code that reads the room later.
 */
#include "TolvaneIM/TLChatRoomData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCatalogReplies.h"

TLModelSchema TLChatRoomData::buildModelSchema() {
    using S = TLChatRoomData;
    // Four fields are filled from keys of another name: "id", "convNo", "description" and
    // "private". The last could not be kept as a member name because private is a C++ keyword. A
    // field added to the class stays unfilled until it is listed here too.
    return TLSchemaBuilder<S>(QStringLiteral("TLChatRoomData"))
        .field<&S::chatRoomIdentifier>(QStringLiteral("chatRoomIdentifier"), QStringLiteral("id"))
        .field<&S::conversationId>(QStringLiteral("conversationId"), QStringLiteral("convNo"))
        .field<&S::type>(QStringLiteral("type"))
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::picture>(QStringLiteral("picture"))
        .field<&S::about>(QStringLiteral("about"))
        .field<&S::assistantIds>(QStringLiteral("assistantIds"))
        .field<&S::auditorNum>(QStringLiteral("auditorNum"))
        .field<&S::buyable>(QStringLiteral("buyable"))
        .field<&S::categoryId>(QStringLiteral("categoryId"))
        .field<&S::courseNum>(QStringLiteral("courseNum"))
        .field<&S::createdTime>(QStringLiteral("createdTime"))
        .field<&S::descript>(QStringLiteral("descript"), QStringLiteral("description"))
        .field<&S::headTeacherId>(QStringLiteral("headTeacherId"))
        .field<&S::hitNum>(QStringLiteral("hitNum"))
        .field<&S::income>(QStringLiteral("income"))
        .field<&S::largePicture>(QStringLiteral("largePicture"))
        .field<&S::lessonNum>(QStringLiteral("lessonNum"))
        .field<&S::maxRate>(QStringLiteral("maxRate"))
        .field<&S::middlePicture>(QStringLiteral("middlePicture"))
        .field<&S::noteNum>(QStringLiteral("noteNum"))
        .field<&S::orgCode>(QStringLiteral("orgCode"))
        .field<&S::orgId>(QStringLiteral("orgId"))
        .field<&S::postNum>(QStringLiteral("postNum"))
        .field<&S::price>(QStringLiteral("price"))
        .field<&S::isPrivate>(QStringLiteral("isPrivate"), QStringLiteral("private"))
        .field<&S::rating>(QStringLiteral("rating"))
        .field<&S::ratingNum>(QStringLiteral("ratingNum"))
        .field<&S::recommended>(QStringLiteral("recommended"))
        .field<&S::recommendedSeq>(QStringLiteral("recommendedSeq"))
        .field<&S::recommendedTime>(QStringLiteral("recommendedTime"))
        .field<&S::service>(QStringLiteral("service"))
        .field<&S::showable>(QStringLiteral("showable"))
        .field<&S::smallPicture>(QStringLiteral("smallPicture"))
        .field<&S::status>(QStringLiteral("status"))
        .field<&S::studentNum>(QStringLiteral("studentNum"))
        .field<&S::teacherIds>(QStringLiteral("teacherIds"))
        .field<&S::threadNum>(QStringLiteral("threadNum"))
        .field<&S::vipLevelId>(QStringLiteral("vipLevelId"))
        .build();
}

// Passes the list's models and error on but not its total, for which ListCallback has no place.
void TLChatRoomData::requestchatRoomsDataByParameters(const QVariantMap& params, const QString& user,
                                                      ListCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("me/chatrooms"), user, params, TLNetAPIClient::GET,
        [callback = std::move(callback)](QJsonValue result, std::optional<os::Error> error) {
            // An empty callback ends the work here, before any mapping, since calling it would
            // throw.
            if (!callback)
                return;
            // The request's error goes into the mapping and comes back in mapped.error, so the
            // callback has one error to look at. The models are optional: no value is different
            // from an empty list, which means that the user has no rooms.
            auto mapped = TLMapListReply<TLChatRoomData>(result, TLListReplyShape::ResourcesAndTotal, std::move(error));
            callback(std::move(mapped.models), std::move(mapped.error));
        });
}

// The id must be a classroom's, since the path is built from it: "7" asks for "classrooms/7". A
// course group's id would name a classroom of the same number instead.
void TLChatRoomData::requestchatroomDataByID(const QString& roomId, const QString& user, Callback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"classrooms/%1", {roomId}), user, QVariantMap(), TLNetAPIClient::GET,
        tl_catalog::mapWholeReply<TLChatRoomData>(std::move(callback)));
}
