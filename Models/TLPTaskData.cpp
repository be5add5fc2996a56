/*
 * Maps a task's JSON, with its nested activity and result, and sends the GET requests for tasks.
 * The request templates in the header build the path and wrap the typed callback in a lambda.
 * Sending needs no record type, so it stands here once for all of them; the raw reply goes back to
 * that lambda, which maps it.
 */
#include "Models/TLPTaskData.h"

#include "Helpers/TLNetAPIClient.h"

namespace {

// A JSON boolean becomes "1" or "0", a text stays; any other value (numbers
// too) leaves the lock unknown without failing the task.
bool convertLock(const QJsonValue& raw, QString& lock) {
    // The type decides, not the value: true gives "1", but the number 1 reaches the last branch,
    // which clears the field.
    if (raw.isBool())
        lock = raw.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    else if (raw.isString())
        lock = raw.toString();
    else
        lock = QString();
    return true;
}

}  // namespace

TLModelSchema TLPTaskData::buildModelSchema() {
    using S = TLPTaskData;
    // The server's "id" and "length" go to taskId and taskLength.
    return TLSchemaBuilder<S>(QStringLiteral("TLPTaskData"))
        .field<&S::activity>(QStringLiteral("activity"))
        .field<&S::activityId>(QStringLiteral("activityId"))
        .field<&S::categoryId>(QStringLiteral("categoryId"))
        .field<&S::courseId>(QStringLiteral("courseId"))
        .field<&S::createdTime>(QStringLiteral("createdTime"))
        .field<&S::createdUserId>(QStringLiteral("createdUserId"))
        .field<&S::endTime>(QStringLiteral("endTime"))
        .field<&S::fromCourseSetId>(QStringLiteral("fromCourseSetId"))
        .field<&S::taskId>(QStringLiteral("taskId"), QStringLiteral("id"))
        .field<&S::isFree>(QStringLiteral("isFree"))
        .field<&S::isOptional>(QStringLiteral("isOptional"))
        .field<&S::taskLength>(QStringLiteral("taskLength"), QStringLiteral("length"))
        .field<&S::maxOnlineNum>(QStringLiteral("maxOnlineNum"))
        .field<&S::mediaSource>(QStringLiteral("mediaSource"))
        .field<&S::mode>(QStringLiteral("mode"))
        .field<&S::number>(QStringLiteral("number"))
        .custom<&S::lock>(QStringLiteral("lock"), QStringLiteral("lock"), &convertLock)
        .field<&S::seq>(QStringLiteral("seq"))
        .field<&S::startTime>(QStringLiteral("startTime"))
        .field<&S::status>(QStringLiteral("status"))
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::type>(QStringLiteral("type"))
        .field<&S::updatedTime>(QStringLiteral("updatedTime"))
        .field<&S::result>(QStringLiteral("result"))
        .build();
}

// The ids are already in the path, so the parameter map stays empty. The completion passed by the
// header's templates is never empty; their lambda checks the caller's own callback. The trial
// request passes an empty token.
void TLPTaskData::sendTaskRequest(const QString& path, const QString& userToken,
                                  std::function<void(QJsonValue, std::optional<os::Error>)> completion) {
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(path, userToken, QVariantMap(), TLNetAPIClient::GET,
                                                                 std::move(completion));
}
