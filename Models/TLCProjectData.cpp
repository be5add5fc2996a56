/*
 * Maps course plan records from JSON through one schema table and sends the requests that fetch
 * them. Every request goes through sharedClientV4, and a GET reply is mapped before it reaches the
 * caller's callback, either by a tl_catalog adapter or, for the plans of a course set, by a lambda
 * that also marks the most-joined ones. The text tables feed the schema's enumeration conversions,
 * and the access code table also serves the way back from number to text.
 */
#include "Models/TLCProjectData.h"

#include "Models/TLEnumerationText.h"
#include "os/foundation/NumberConversion.h"

#include <algorithm>
#include <limits>

// Called from modelSchema(), which keeps the result, so a change here affects JSON mapping,
// archiving, copying and equality together. With one name, the stored name is also the JSON key; a
// second name is the key path in the reply, so `courseId` is read from "id" and `accessCode` from
// "code" inside "access".
TLModelSchema TLCProjectData::buildModelSchema() {
    using S = TLCProjectData;
    using Services = QList<std::shared_ptr<TLPServiceData>>;
    return TLSchemaBuilder<S>(QStringLiteral("TLCProjectData"))
        .field<&S::courseId>(QStringLiteral("courseId"), QStringLiteral("id"))
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::buyExpiryTime>(QStringLiteral("buyExpiryTime"))
        .field<&S::enableFinish>(QStringLiteral("enableFinish"))
        .field<&S::summary>(QStringLiteral("summary"))
        .field<&S::createdTime>(QStringLiteral("createdTime"))
        .field<&S::updatedTime>(QStringLiteral("updatedTime"))
        .field<&S::isDefault>(QStringLiteral("isDefault"))
        .field<&S::status>(QStringLiteral("status"))
        .field<&S::isFree>(QStringLiteral("isFree"))
        .field<&S::maxStudentNum>(QStringLiteral("maxStudentNum"))
        .field<&S::vipLevelId>(QStringLiteral("vipLevelId"))
        .field<&S::buyable>(QStringLiteral("buyable"))
        .field<&S::tryLookable>(QStringLiteral("tryLookable"))
        .field<&S::tryLookLength>(QStringLiteral("tryLookLength"))
        .field<&S::watchLimit>(QStringLiteral("watchLimit"))
        .field<&S::taskNum>(QStringLiteral("taskNum"))
        .field<&S::publishedTaskNum>(QStringLiteral("publishedTaskNum"), TLConversion::textFromNumberOrText())
        .field<&S::studentNum>(QStringLiteral("studentNum"))
        .field<&S::parentId>(QStringLiteral("parentId"))
        .field<&S::price>(QStringLiteral("price"))
        .field<&S::originPrice>(QStringLiteral("originPrice"))
        .field<&S::rating>(QStringLiteral("rating"))
        .field<&S::ratingNum>(QStringLiteral("ratingNum"))
        .field<&S::goals>(QStringLiteral("goals"))
        .field<&S::audiences>(QStringLiteral("audiences"))
        .field<&S::teachers>(QStringLiteral("teachers"))
        // Services never fail the plan: a list that does not map gives none.
        .custom<&S::services>(QStringLiteral("services"), QStringLiteral("services"),
                              [](const QJsonValue& raw, Services& field) {
                                  // modelsFromJSONArray gives up the whole list at the first
                                  // element that does not map, so one bad service among five
                                  // leaves the field empty, not with four. No error slot is
                                  // passed, so the failure stays here, and returning true lets the
                                  // rest of the plan map.
                                  field = TLPServiceData::modelsFromJSONArray(raw).value_or(Services());
                                  return true;
                              })
        .field<&S::creator>(QStringLiteral("creator"))
        .field<&S::courseSet>(QStringLiteral("courseSet"))
        .field<&S::learningExpiryDate>(QStringLiteral("learningExpiryDate"))
        .field<&S::accessCode>(QStringLiteral("accessCode"), QStringLiteral("access.code"),
                               TLConversion::enumeration(accessCodeTable(), kAccessCodeUnknown))
        .field<&S::learnMode>(QStringLiteral("learnMode"), TLConversion::enumeration(learnModeTable(), LearnModeDefault))
        .field<&S::accessMsg>(QStringLiteral("accessMsg"), QStringLiteral("access.msg"))
        .field<&S::learnedNum>(QStringLiteral("learnedNum"))
        .field<&S::isHot>(QStringLiteral("isHot"), TLConversion::flag())
        .build();
}

// A function-local static is built on first use, so the table is ready whenever the schema or
// accessCodeText asks for it, whatever the order of static initialisation.
const QHash<QString, qint64>& TLCProjectData::accessCodeTable() {
    static const QHash<QString, qint64> table = {
        {QStringLiteral("success"), AccessSuccess},
        {QStringLiteral("user.not_login"), AccessUserNotLogin},
        {QStringLiteral("user.locked"), AccessUserLocked},
        {QStringLiteral("course.unpublished"), AccessCourseUnpublished},
        {QStringLiteral("course.closed"), AccessCourseClosed},
        {QStringLiteral("course.buy_expired"), AccessCourseBuyExpired},
        {QStringLiteral("course.expired"), AccessCourseExpired},
        {QStringLiteral("course.not_buyable"), AccessCourseNotBuyable},
    };
    return table;
}

// LearnModeDefault has no text here; it is the fallback the schema passes along with this table.
const QHash<QString, qint64>& TLCProjectData::learnModeTable() {
    static const QHash<QString, qint64> table = {
        {QStringLiteral("freeMode"), LearnModeFree},
        {QStringLiteral("lockMode"), LearnModeLock},
    };
    return table;
}

// Looks the number up in the table that the mapping uses, so both directions agree: 5 gives
// "course.buy_expired", while kAccessCodeUnknown (404) has no entry and gives "unknown".
QString TLCProjectData::accessCodeText(quint64 accessCode) {
    // The table holds signed values; a code above the qint64 maximum would turn negative in the
    // cast below, so it is answered before the cast.
    if (accessCode > static_cast<quint64>(std::numeric_limits<qint64>::max()))
        return QStringLiteral("unknown");
    return TLEnumerationText(accessCodeTable(), static_cast<qint64>(accessCode));
}

// Takes two passes because the largest count is known only after the whole list has been read:
// counts of 3, 9 and 9 give 9 first, then mark the last two. The pointers are dereferenced
// unchecked, so the list must hold no null entry.
void TLCProjectData::markHotProjects(const QList<std::shared_ptr<TLCProjectData>>& projects) {
    if (projects.size() < 2)
        return;
    // Starting from 0 means that a list whose counts all read as 0 has every plan marked.
    qint64 most = 0;
    for (const auto& project : projects)
        most = std::max(most, os::integerValueOfText(project->studentNum));
    // The flag is only ever set here, so a plan whose reply already said "isHot" keeps it even
    // with a smaller count.
    for (const auto& project : projects)
        if (os::integerValueOfText(project->studentNum) == most)
            project->isHot = true;
}

// Uses its own completion instead of tl_catalog::mapListReply because the marking has to happen
// between the mapping and the callback.
void TLCProjectData::requestCourseProjectsById(const QString& courseSetId, const QString& user,
                                               ProjectsCallback callback) {
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"course_sets/%1/courses", {courseSetId}), user, QVariantMap(), TLNetAPIClient::GET,
        [callback = std::move(callback)](QJsonValue reply, std::optional<os::Error> error) {
            if (!callback)
                return;
            // A failed request ends here without mapping, so the caller gets no list and the
            // request's own error.
            if (error) {
                callback(std::nullopt, std::move(error));
                return;
            }
            // The request error was ruled out above, so any error in `mapped` comes from the
            // mapping.
            TLMappedList<TLCProjectData> mapped =
                TLMapListReply<TLCProjectData>(reply, TLListReplyShape::BareList, std::nullopt);
            // The plans are held by shared pointers, so flags set through the const list are seen
            // by the caller. This must come before the list is moved into the callback.
            if (mapped.models)
                markHotProjects(*mapped.models);
            callback(std::move(mapped.models), std::move(mapped.error));
        });
}

void TLCProjectData::requesetCourseProjectWithCProjectId(const QString& projectId, const QString& userToken,
                                                         ProjectCallback callback) {
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"courses/%1", {projectId}), userToken, QVariantMap(), TLNetAPIClient::GET,
        tl_catalog::mapWholeReply<TLCProjectData>(std::move(callback)));
}

// Unlike the course set request, this one does no marking: `isHot` is whatever the reply says.
void TLCProjectData::requestClassroomProjectsById(const QString& classroomId, const QString& user,
                                                  ProjectsCallback callback) {
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"classrooms/%1/courses", {classroomId}), user, QVariantMap(), TLNetAPIClient::GET,
        tl_catalog::mapListReply<TLCProjectData>(TLListReplyShape::BareList, std::move(callback)));
}

// The type of `callback` picks the mapListReply overload that also hands over the total, so a
// caller can page through the list with `params`.
void TLCProjectData::requestMyCourseByToken(const QString& token, const QVariantMap& params,
                                            ProjectsTotalCallback callback) {
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        QStringLiteral("me/courses"), token, params, TLNetAPIClient::GET,
        tl_catalog::mapListReply<TLCProjectData>(TLListReplyShape::DataAndPaging, std::move(callback)));
}

// No completion is passed, so the caller cannot learn whether the update succeeded.
void TLCProjectData::updateProjectLastViewTimeByCourseId(const QString& courseId, const QString& token) {
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"courses/%1/events/course_view", {courseId}), token, QVariantMap(),
        TLNetAPIClient::PATCH);
}
