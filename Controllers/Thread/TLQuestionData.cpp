/*
 * Maps threads and their replies from JSON and wraps the requests that read and post them. Each
 * request hands a path to the shared TLNetAPIClient and converts the reply before calling back, so
 * callers receive models, ids or errors; only a list's total is passed on as raw JSON. Single
 * threads go through mapWholeReply and both thread lists through threadListReply, while the post
 * requests unpack their replies in place. TLQuestionPostData shares the thread's fields but has
 * its own key map, so a key added for threads has to be added there too if replies need it.
 */
#include "Controllers/Thread/TLQuestionData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCatalogReplies.h"
#include "Models/TLModelError.h"

#include <QJsonObject>

TLModelSchema TLQuestionData::buildModelSchema() {
    using S = TLQuestionData;
    const TLConversion text = TLConversion::textFromNumberOrText();
    // The reply's "user" object feeds four fields here: headimgurl takes the medium avatar,
    // classroomHeadImgurl the plain one, nickname the name, and userData the whole object. Fields
    // declared with stored have no reply key; postId gets one only in TLQuestionPostData.
    return TLSchemaBuilder<S>(QStringLiteral("TLQuestionData"))
        .field<&S::questionId>(QStringLiteral("questionId"), QStringLiteral("id"), text)
        .field<&S::headimgurl>(QStringLiteral("headimgurl"), QStringLiteral("user.mediumAvatar"), text)
        .field<&S::title>(QStringLiteral("title"), text)
        .field<&S::content>(QStringLiteral("content"), text)
        .field<&S::type>(QStringLiteral("type"), text)
        .field<&S::targetType>(QStringLiteral("targetType"), text)
        .field<&S::userId>(QStringLiteral("userId"), text)
        .field<&S::createdTime>(QStringLiteral("createdTime"), text)
        .field<&S::nickname>(QStringLiteral("nickname"), QStringLiteral("user.nickname"), text)
        .field<&S::lessonId>(QStringLiteral("lessonId"), text)
        .field<&S::courseId>(QStringLiteral("courseId"), text)
        .field<&S::isStick>(QStringLiteral("isStick"), text)
        .field<&S::isElite>(QStringLiteral("isElite"), text)
        .field<&S::postNum>(QStringLiteral("postNum"), text)
        .stored<&S::postId>(QStringLiteral("postId"))
        .field<&S::coursePicture>(QStringLiteral("coursePicture"), text)
        .field<&S::courseTitle>(QStringLiteral("courseTitle"), QStringLiteral("course.title"), text)
        .field<&S::followNum>(QStringLiteral("followNum"), text)
        .field<&S::hitNum>(QStringLiteral("hitNum"), text)
        .stored<&S::isClosed>(QStringLiteral("isClosed"))
        .stored<&S::isTeacherPost>(QStringLiteral("isTeacherPost"))
        .field<&S::latestPostTime>(QStringLiteral("latestPostTime"), text)
        .field<&S::latestPostUserId>(QStringLiteral("latestPostUserId"), text)
        // The author's own mapping reads its fields under "user".
        .custom<&S::userData>(QStringLiteral("userData"), QStringLiteral("user"),
                              [](const QJsonValue& raw, std::shared_ptr<TLUserData>& field) {
                                  field = TLUserData::modelFromUserObject(raw);
                                  // Returned whatever the line above produced, so the author's
                                  // data is never reported as a failure from here.
                                  return true;
                              })
        .field<&S::classroomTitle>(QStringLiteral("classroomTitle"), QStringLiteral("target.title"), text)
        .field<&S::classroomId>(QStringLiteral("classroomId"), QStringLiteral("targetId"), text)
        .field<&S::classroomHeadImgurl>(QStringLiteral("classroomHeadImgurl"), QStringLiteral("user.avatar"), text)
        .build();
}

void TLQuestionData::requestThreadDataWithParams(const QVariantMap& params, const QString& userToken,
                                                 TLQuestionCallback callback) {
    // The arguments fill the placeholders in list order: courseId 12 and threadId 345 give
    // "courses/12/threads/345". Both keys must be present in params, since a missing one becomes
    // empty text and leaves a gap in the path.
    const QString path = TLNetAPIClient::formatPath(u"courses/%1/threads/%2",
                                                    {params.value(QStringLiteral("courseId")).toString(),
                                                     params.value(QStringLiteral("threadId")).toString()});
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        path, userToken, QVariantMap(), TLNetAPIClient::GET,
        tl_catalog::mapWholeReply<TLQuestionData>(std::move(callback)));
}

// The path is spelled "classroom/thread" in the singular, unlike the "classrooms/%1/threads" of
// the list request, so the two cannot share a prefix.
void TLQuestionData::requestClassThreadDataWithUserToken(const QString& userToken, const QString& threadId,
                                                         TLQuestionCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"classroom/thread/%1", {threadId}), userToken, QVariantMap(), TLNetAPIClient::GET,
        tl_catalog::mapWholeReply<TLQuestionData>(std::move(callback)));
}

namespace {

// Operations 3 and 4: an object reply gives its mapped "resources" and its
// "total" with the mapping's error; anything else only the request's error.
TLNetAPIClient::Callback threadListReply(TLQuestionListCallback callback) {
    return [callback = std::move(callback)](QJsonValue result, std::optional<os::Error> error) {
        if (!callback)
            return;
        // A request error is kept as it is, a reply such as [] gets an InvalidJSONDictionary
        // error, and an undefined result adds none. In each of these cases the list is absent and
        // the total undefined.
        if (!result.isObject()) {
            // A reply that is no object is a failure too, never an empty list without an error.
            if (!error && !result.isUndefined())
                error = TLModelMappingError(TLModelMappingErrorCode::InvalidJSONDictionary,
                                            QStringLiteral("TLQuestionData: the thread list is no object"));
            callback(std::nullopt, QJsonValue(QJsonValue::Undefined), std::move(error));
            return;
        }
        const QJsonObject reply = result.toObject();
        std::optional<os::Error> mappingError;
        // The call fills mappingError through the pointer, so it needs its own statement: inside
        // the callback's argument list the error could be moved out before the mapping had run.
        auto threads = TLQuestionData::modelsFromJSONArray(reply.value(QStringLiteral("resources")), &mappingError);
        callback(std::move(threads), reply.value(QStringLiteral("total")), std::move(mappingError));
    };
}

// Gives an id as text: 57 and "57" both become "57", while null, a missing key or an object
// becomes an empty string. Going through toInteger matters because QString::number on a double
// keeps six significant digits and would turn 12345678 into "1.23457e+07".
QString idText(const QJsonValue& value) {
    if (value.isDouble())
        return QString::number(value.toInteger());
    return value.toString();
}

}  // namespace

// params travel as the query and courseId only forms the path, so paging or filter values belong
// in params.
void TLQuestionData::requestCourseQuestionDataWithParams(const QVariantMap& params, const QString& courseId,
                                                         const QString& token, TLQuestionListCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(TLNetAPIClient::formatPath(u"courses/%1/threads",
                                                                                          {courseId}),
                                                               token, params, TLNetAPIClient::GET,
                                                               threadListReply(std::move(callback)));
}

void TLQuestionData::requestClassroomQuestionDataWithParams(const QVariantMap& params, const QString& classroomId,
                                                            const QString& token, TLQuestionListCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"classrooms/%1/threads", {classroomId}), token, params, TLNetAPIClient::GET,
        threadListReply(std::move(callback)));
}

// The callback receives either a non-empty id or an error, never both and never neither.
void TLQuestionData::askQuestionWithParams(const QVariantMap& params, const QString& token,
                                           TLThreadIdCallback callBlock) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("chaos_threads"), token, params, TLNetAPIClient::POST,
        [callBlock = std::move(callBlock)](QJsonValue result, std::optional<os::Error> error) {
            if (!callBlock)
                return;
            if (error) {
                callBlock(QString(), std::move(error));
                return;
            }
            // toObject gives an empty object for a reply of another kind, so a list, a null or an
            // object without the key all end up as empty text and take the error branch below.
            // {"threadId":57} yields "57".
            const QString threadId = idText(result.toObject().value(QStringLiteral("threadId")));
            if (threadId.isEmpty()) {
                callBlock(QString(), TLModelMappingError(TLModelMappingErrorCode::TypeMismatch,
                                                                 QStringLiteral("TLQuestionData: no \"threadId\" in the reply")));
                return;
            }
            callBlock(threadId, std::nullopt);
        });
}

// The fields are named through TLQuestionData because they are declared there. The order of the
// chain matters: inherit brings in the thread's schema, clearKeyMap drops its keys, and the
// entries after it set the reply's own; clearing later would drop those as well. For
// {"id":9,"threadId":4} postId becomes "9" and questionId "4", where the thread's map would have
// put 9 into questionId.
TLModelSchema TLQuestionPostData::buildModelSchema() {
    using S = TLQuestionData;
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<TLQuestionPostData>(QStringLiteral("TLQuestionPostData"))
        .inherit(TLQuestionData::modelSchema())
        .clearKeyMap()
        .field<&S::postId>(QStringLiteral("postId"), QStringLiteral("id"), text)
        .field<&S::nickname>(QStringLiteral("nickname"), QStringLiteral("user.nickname"), text)
        .field<&S::content>(QStringLiteral("content"), text)
        .field<&S::createdTime>(QStringLiteral("createdTime"), text)
        .field<&S::headimgurl>(QStringLiteral("headimgurl"), QStringLiteral("user.avatar"), text)
        .field<&S::userId>(QStringLiteral("userId"), text)
        .field<&S::type>(QStringLiteral("type"), text)
        .field<&S::lessonId>(QStringLiteral("lessonId"), text)
        .field<&S::courseId>(QStringLiteral("courseId"), text)
        .field<&S::questionId>(QStringLiteral("questionId"), QStringLiteral("threadId"), text)
        .field<&S::isElite>(QStringLiteral("isElite"), text)
        .build();
}

void TLQuestionPostData::requestQuestionPostWithParams(const QVariantMap& params, const QString& userToken,
                                                       const QString& threadId, TLQuestionPostListCallback callBlock) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"thread/%1/posts", {threadId}), userToken, params, TLNetAPIClient::GET,
        [callBlock = std::move(callBlock)](QJsonValue result, std::optional<os::Error> error) {
            if (!callBlock)
                return;
            // The request's error is tested first and ends the call whatever the result holds, so
            // the caller gets one error at most: the request's or the mapping's.
            if (error) {
                callBlock(std::nullopt, std::move(error));
                return;
            }
            // A reply that does not map is reported, not shown as "no replies".
            std::optional<os::Error> mappingError;
            // A reply that is no object yields an undefined "resources" value, which goes through
            // the same mapping call as a malformed list.
            auto posts = TLQuestionPostData::modelsFromJSONArray(result.toObject().value(QStringLiteral("resources")),
                                                                 &mappingError);
            callBlock(std::move(posts), std::move(mappingError));
        });
}

void TLQuestionPostData::sendQuestionPostWithParams(const QVariantMap& params, const QString& userToken,
                                                    TLQuestionPostCallback callBlock) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("chaos_threads_posts"), userToken, params, TLNetAPIClient::POST,
        [callBlock = std::move(callBlock)](QJsonValue result, std::optional<os::Error> error) {
            if (!callBlock)
                return;
            if (error) {
                callBlock(nullptr, std::move(error));
                return;
            }
            // The whole reply is the new post, not a "resources" entry. A null pointer can arrive
            // here together with no error, so callers have to test the pointer as well as the
            // error before using the record.
            callBlock(TLQuestionPostData::modelFromJSON(result), std::nullopt);
        });
}
