/*
 * Maps one lesson from the REST reply and sends the request that fetches it. The schema ties the
 * properties to their JSON keys, and `remainTime` goes through a converter of its own because it
 * may arrive as a text or as a number. The request hands the caller's callback to
 * tl_catalog::mapWholeReply, which makes the completion that receives the reply.
 */
#include "Models/TLLessonData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCatalogReplies.h"
#include "Models/TLConversion.h"

namespace {

// Text stays, a number becomes its decimal text, anything else is no value.
bool convertRemainTime(const QJsonValue& raw, QString& remainTime) {
    // Each JSON type lands in one of three branches: "3600" stays as it is, 3600 becomes its
    // decimal text, and null, a boolean, a list or an object resets the field to a null QString.
    // The field is written in each case, so no earlier value survives the call.
    if (raw.isString())
        remainTime = raw.toString();
    else if (raw.isDouble())
        remainTime = TLConversion::numberText(raw);
    else
        remainTime = QString();
    // True on all three paths: a value of an unusable type is not reported as a failure and shows
    // only in the null text left behind.
    return true;
}

}  // namespace

TLModelSchema TLLessonData::buildModelSchema() {
    using S = TLLessonData;
    // A single text serves as property name and JSON key. Where the two differ the key comes
    // second: `internalBaseClassIdentifier` reads "id", `mediaLength` reads "length" and
    // `lessonCopyId` reads "copyId". `content` is a QJsonValue, so it can hold whatever type the
    // server sends, and `url` is registered through stored because it does not come from the
    // reply.
    return TLSchemaBuilder<S>(QStringLiteral("TLLessonData"))
        .field<&S::userId>(QStringLiteral("userId"))
        .field<&S::itemType>(QStringLiteral("itemType"))
        .field<&S::learnedNum>(QStringLiteral("learnedNum"))
        .field<&S::status>(QStringLiteral("status"))
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::mediaUri>(QStringLiteral("mediaUri"))
        .field<&S::summary>(QStringLiteral("summary"))
        .field<&S::mediaSource>(QStringLiteral("mediaSource"))
        .field<&S::chapterId>(QStringLiteral("chapterId"))
        .field<&S::endTime>(QStringLiteral("endTime"))
        .field<&S::type>(QStringLiteral("type"))
        .field<&S::createdTime>(QStringLiteral("createdTime"))
        .field<&S::internalBaseClassIdentifier>(QStringLiteral("internalBaseClassIdentifier"), QStringLiteral("id"))
        .field<&S::number>(QStringLiteral("number"))
        .field<&S::mediaLength>(QStringLiteral("mediaLength"), QStringLiteral("length"))
        .field<&S::viewedNum>(QStringLiteral("viewedNum"))
        .field<&S::courseId>(QStringLiteral("courseId"))
        .field<&S::seq>(QStringLiteral("seq"))
        .field<&S::mediaId>(QStringLiteral("mediaId"))
        .field<&S::memberNum>(QStringLiteral("memberNum"))
        .field<&S::free>(QStringLiteral("free"))
        .field<&S::startTime>(QStringLiteral("startTime"))
        .field<&S::mediaName>(QStringLiteral("mediaName"))
        .field<&S::quizNum>(QStringLiteral("quizNum"))
        .field<&S::content>(QStringLiteral("content"))
        .field<&S::materialNum>(QStringLiteral("materialNum"))
        .field<&S::requireCredit>(QStringLiteral("requireCredit"))
        .field<&S::giveCredit>(QStringLiteral("giveCredit"))
        .field<&S::parentId>(QStringLiteral("parentId"))
        .field<&S::exerciseId>(QStringLiteral("exerciseId"))
        .field<&S::homeworkId>(QStringLiteral("homeworkId"))
        .field<&S::liveProvider>(QStringLiteral("liveProvider"))
        .field<&S::mediaConvertStatus>(QStringLiteral("mediaConvertStatus"))
        .field<&S::replayStatus>(QStringLiteral("replayStatus"))
        .field<&S::lessonCopyId>(QStringLiteral("lessonCopyId"), QStringLiteral("copyId"))
        .field<&S::maxOnlineNum>(QStringLiteral("maxOnlineNum"))
        .field<&S::mediaStorage>(QStringLiteral("mediaStorage"))
        .field<&S::suggestHours>(QStringLiteral("suggestHours"))
        .field<&S::testMode>(QStringLiteral("testMode"))
        .field<&S::testStartTime>(QStringLiteral("testStartTime"))
        .field<&S::updatedTime>(QStringLiteral("updatedTime"))
        .custom<&S::remainTime>(QStringLiteral("remainTime"), QStringLiteral("remainTime"), &convertRemainTime)
        .stored<&S::url>(QStringLiteral("url"))
        .build();
}

void TLLessonData::requestLessonAllDataByID(const QString& lessonId, const QString& user, const QVariantMap& param,
                                            Callback callback) {
    // The id fills %1, so lesson 12 gives "lessons/12?hls_encryption=1". The encryption flag is
    // part of the path and is sent whatever `param` holds.
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"lessons/%1?hls_encryption=1", {lessonId}), user, param, TLNetAPIClient::GET,
        tl_catalog::mapWholeReply<TLLessonData>(std::move(callback)));
}
