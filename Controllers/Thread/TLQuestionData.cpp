#include "Controllers/Thread/TLQuestionData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCatalogReplies.h"

TLModelSchema TLQuestionData::buildModelSchema() {
    using S = TLQuestionData;
    const TLConversion text = TLConversion::textFromNumberOrText();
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
                                  return true;
                              })
        .field<&S::classroomTitle>(QStringLiteral("classroomTitle"), QStringLiteral("target.title"), text)
        .field<&S::classroomId>(QStringLiteral("classroomId"), QStringLiteral("targetId"), text)
        .field<&S::classroomHeadImgurl>(QStringLiteral("classroomHeadImgurl"), QStringLiteral("user.avatar"), text)
        .build();
}

void TLQuestionData::requestThreadDataWithParams(const QVariantMap& params, const QString& userToken,
                                                 TLQuestionCallback callback) {
    const QString path = TLNetAPIClient::formatPath(u"courses/%1/threads/%2",
                                                    {params.value(QStringLiteral("courseId")).toString(),
                                                     params.value(QStringLiteral("threadId")).toString()});
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        path, userToken, QVariantMap(), TLNetAPIClient::GET,
        tl_catalog::mapWholeReply<TLQuestionData>(std::move(callback)));
}

void TLQuestionData::requestClassThreadDataWithUserToken(const QString& userToken, const QString& threadId,
                                                         TLQuestionCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"classroom/thread/%1", {threadId}), userToken, QVariantMap(), TLNetAPIClient::GET,
        tl_catalog::mapWholeReply<TLQuestionData>(std::move(callback)));
}
