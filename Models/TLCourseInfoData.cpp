/*
 * Maps course set replies and runs the requests for one course set, the user's favourites and the
 * user's live course sets. The detail and list requests hand their replies to the tl_catalog
 * mappers, which build records through the schema here. The three requests that add, check or
 * remove a single favourite read one flag from the reply instead. Those three take the user token
 * from the shared configuration at the moment of the call, while the two list requests send the
 * token they are given.
 */
#include "Models/TLCourseInfoData.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"

TLModelSchema TLCourseInfoData::buildModelSchema() {
    using S = TLCourseInfoData;
    // Prices before discount come as numbers or texts.
    const TLConversion textOrNumber = TLConversion::textFromNumberOrText();
    // The two origin prices share one conversion: 99 is stored as "99", 12.5 as "12.5", and a text
    // stays as it came. The remaining fields declare none and convert by their member type, so
    // changing a member's type also changes which JSON values it accepts.
    return TLSchemaBuilder<S>(QStringLiteral("TLCourseInfoData"))
        .field<&S::courseId>(QStringLiteral("courseId"), QStringLiteral("id"))
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::subtitle>(QStringLiteral("subtitle"))
        .field<&S::type>(QStringLiteral("type"))
        .field<&S::tags>(QStringLiteral("tags"))
        .field<&S::serializeMode>(QStringLiteral("serializeMode"))
        .field<&S::status>(QStringLiteral("status"))
        .field<&S::summary>(QStringLiteral("summary"))
        .field<&S::goals>(QStringLiteral("goals"))
        .field<&S::audiences>(QStringLiteral("audiences"))
        .field<&S::coverLarge>(QStringLiteral("coverLarge"), QStringLiteral("cover.large"))
        .field<&S::coverMiddle>(QStringLiteral("coverMiddle"), QStringLiteral("cover.middle"))
        .field<&S::coverSmall>(QStringLiteral("coverSmall"), QStringLiteral("cover.small"))
        .field<&S::ratingNum>(QStringLiteral("ratingNum"))
        .field<&S::rating>(QStringLiteral("rating"))
        .field<&S::noteNum>(QStringLiteral("noteNum"))
        .field<&S::studentNum>(QStringLiteral("studentNum"))
        .field<&S::recommended>(QStringLiteral("recommended"))
        .field<&S::recommendedSeq>(QStringLiteral("recommendedSeq"))
        .field<&S::recommendedTime>(QStringLiteral("recommendedTime"))
        .field<&S::orgId>(QStringLiteral("orgId"))
        .field<&S::orgCode>(QStringLiteral("orgCode"))
        .field<&S::discountId>(QStringLiteral("discountId"))
        .field<&S::discount>(QStringLiteral("discount"))
        .field<&S::hitNum>(QStringLiteral("hitNum"))
        .field<&S::maxRate>(QStringLiteral("maxRate"))
        .field<&S::materialNum>(QStringLiteral("materialNum"))
        .field<&S::parentId>(QStringLiteral("parentId"))
        .field<&S::locked>(QStringLiteral("locked"))
        .field<&S::maxCoursePrice>(QStringLiteral("maxCoursePrice"))
        .field<&S::minCoursePrice>(QStringLiteral("minCoursePrice"))
        .field<&S::creator>(QStringLiteral("creator"))
        .field<&S::createdTime>(QStringLiteral("createdTime"))
        .field<&S::updatedTime>(QStringLiteral("updatedTime"))
        .field<&S::teachers>(QStringLiteral("teachers"))
        .field<&S::minOriginPrice>(QStringLiteral("minOriginPrice"), textOrNumber)
        .field<&S::maxOriginPrice>(QStringLiteral("maxOriginPrice"), textOrNumber)
        .field<&S::price>(QStringLiteral("price"))
        .build();
}

namespace {

// Shared by the check and the removal, so both address the same favourite. Adding one posts to the
// path without an id.
QString favoritePath(const QString& courseSetId) {
    return TLNetAPIClient::formatPath(u"me/favorite_course_sets/%1", {courseSetId});
}

// The user token as the configuration holds it now: a user who logged in or
// out since the screen asked sends their own token.
QString currentUserToken() {
    // Read anew on each call and not kept, so a change of login takes effect with the next
    // request.
    return TLConfig::sharedConfig()->userToken();
}

}  // namespace

// Takes the id of a course set, despite the method's name: it becomes the last part of
// "course_sets/%1".
void TLCourseInfoData::requestCourseInfoWithCourseId(const QString& courseSetId, CourseSetCallback callback) {
    // The token is empty, so the request carries no user and the reply cannot be relied on to
    // describe one.
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"course_sets/%1", {courseSetId}), QString(), QVariantMap(), TLNetAPIClient::GET,
        tl_catalog::mapWholeReply<TLCourseInfoData>(std::move(callback)));
}

void TLCourseInfoData::reuqestFavoriteCourseSetByParams(const QVariantMap& params, const QString& token,
                                                        FavoritesCallback callback) {
    // The list mapper reports list, total, error, but FavoritesCallback expects list, error,
    // total. This adapter swaps the last two.
    tl_catalog::ListTotalCallback<TLCourseInfoData> reorder;
    // Without a callback the adapter stays empty too. Wrapping an empty function would give a
    // callable that looks set and throws std::bad_function_call when the reply arrives.
    if (callback) {
        // The callback is moved into the lambda, so it lives as long as the pending request holds
        // the adapter.
        reorder = [callback = std::move(callback)](std::optional<List> courseSets, quint64 total,
                                                   std::optional<os::Error> error) {
            callback(std::move(courseSets), std::move(error), total);
        };
    }
    // DataAndPaging, unlike the plain list of the live course sets: this reply brings paging along
    // with the data, which is where the total comes from.
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        QStringLiteral("me/favorite_course_sets"), token, params, TLNetAPIClient::GET,
        tl_catalog::mapListReply<TLCourseInfoData>(TLListReplyShape::DataAndPaging, std::move(reorder)));
}

void TLCourseInfoData::requestCollectFavoriteCourseSetByParams(const QVariantMap& params, const QString& token,
                                                               FlagCallback callback) {
    Q_UNUSED(token);
    // There is no id argument and none in the path, so `params` has to name the course set to add.
    // POST on this path adds, while GET on the same path lists the favourites.
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        QStringLiteral("me/favorite_course_sets"), currentUserToken(), params, TLNetAPIClient::POST,
        tl_catalog::readFlagReply(QStringLiteral("success"), std::move(callback)));
}

void TLCourseInfoData::requestIfCourseSetCollectedById(const QString& courseSetId, const QString& token,
                                                       FlagCallback callback) {
    Q_UNUSED(token);
    // The answer is in "isFavorite" here, whereas adding and removing report "success". Mixing up
    // the keys would read a flag that belongs to another reply.
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        favoritePath(courseSetId), currentUserToken(), QVariantMap(), TLNetAPIClient::GET,
        tl_catalog::readFlagReply(QStringLiteral("isFavorite"), std::move(callback)));
}

void TLCourseInfoData::requestDeleteFavoriteCourseSetById(const QString& courseSetId, const QVariantMap& params,
                                                          const QString& token, FlagCallback callback) {
    Q_UNUSED(token);
    // The path already names the course set; `params` only carries whatever else the caller wants
    // to send.
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        favoritePath(courseSetId), currentUserToken(), params, TLNetAPIClient::DELETE,
        tl_catalog::readFlagReply(QStringLiteral("success"), std::move(callback)));
}

void TLCourseInfoData::requestMyLiveCourseSetsByToken(const QString& token, const QVariantMap& params,
                                                      CourseSetsCallback callback) {
    // The reply is the list itself, so the callback gets no total and a caller that pages has to
    // judge the end from the lists it receives.
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        QStringLiteral("me/live_course_sets"), token, params, TLNetAPIClient::GET,
        tl_catalog::mapListReply<TLCourseInfoData>(TLListReplyShape::BareList, std::move(callback)));
}
