#pragma once

// Definitions of TLCourseDataCore, instantiated once per generation in
// TLCourseData.cpp and V9TLCourseData.cpp.

#include "Models/TLCourseDataCore.h"

#include "Helpers/TLNetAPIClient.h"

template <class Self, class Teacher>
TLModelSchema TLCourseDataCore<Self, Teacher>::courseSchema(const QString& className) {
    // Numbers and flags become their decimal text; lists and objects leave the field empty.
    const TLConversion textOrNumber = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<Self>(className)
        .template field<&Self::smallPicture>(QStringLiteral("smallPicture"))
        .template field<&Self::middlePicture>(QStringLiteral("middlePicture"))
        .template field<&Self::largePicture>(QStringLiteral("largePicture"))
        .template field<&Self::teachers>(QStringLiteral("teachers"))
        .template field<&Self::createdTime>(QStringLiteral("createdTime"))
        .template field<&Self::courseId>(QStringLiteral("courseId"), QStringLiteral("id"))
        .template field<&Self::subtitle>(QStringLiteral("subtitle"))
        .template field<&Self::showStudentNumType>(QStringLiteral("showStudentNumType"))
        .template field<&Self::expiryDay>(QStringLiteral("expiryDay"))
        .template field<&Self::type>(QStringLiteral("type"))
        .template field<&Self::lessonNum>(QStringLiteral("lessonNum"))
        .template field<&Self::ratingNum>(QStringLiteral("ratingNum"))
        .template field<&Self::status>(QStringLiteral("status"))
        .template field<&Self::price>(QStringLiteral("price"))
        .template field<&Self::studentNum>(QStringLiteral("studentNum"))
        .template field<&Self::goals>(QStringLiteral("goals"))
        .template field<&Self::hitNum>(QStringLiteral("hitNum"))
        .template field<&Self::about>(QStringLiteral("about"))
        .template field<&Self::title>(QStringLiteral("title"))
        .template field<&Self::rating>(QStringLiteral("rating"))
        .template field<&Self::audiences>(QStringLiteral("audiences"))
        .template field<&Self::freeStartTime>(QStringLiteral("freeStartTime"))
        .template field<&Self::freeEndTime>(QStringLiteral("freeEndTime"))
        .template field<&Self::memberLearnedNum>(QStringLiteral("memberLearnedNum"))
        .template field<&Self::memberIsLearned>(QStringLiteral("memberIsLearned"), textOrNumber)
        .template field<&Self::deadlineNotify>(QStringLiteral("deadlineNotify"))
        .template field<&Self::daysOfNotifyBeforeDeadline>(QStringLiteral("daysOfNotifyBeforeDeadline"))
        .template field<&Self::coinPrice>(QStringLiteral("coinPrice"))
        .template field<&Self::parentId>(QStringLiteral("parentId"))
        .template field<&Self::updatedTime>(QStringLiteral("updatedTime"))
        .template field<&Self::resourcesIdentifier>(QStringLiteral("resourcesIdentifier"))
        .template field<&Self::singleBuy>(QStringLiteral("singleBuy"))
        .template field<&Self::tryLookable>(QStringLiteral("tryLookable"))
        .template field<&Self::giveCredit>(QStringLiteral("giveCredit"))
        .template field<&Self::categoryId>(QStringLiteral("categoryId"))
        .template field<&Self::discountId>(QStringLiteral("discountId"))
        .template field<&Self::recommended>(QStringLiteral("recommended"))
        .template field<&Self::useInClassroom>(QStringLiteral("useInClassroom"))
        .template field<&Self::recommendedTime>(QStringLiteral("recommendedTime"))
        .template field<&Self::noteNum>(QStringLiteral("noteNum"))
        .template field<&Self::address>(QStringLiteral("address"))
        .template field<&Self::locked>(QStringLiteral("locked"))
        .template field<&Self::userId>(QStringLiteral("userId"))
        .template field<&Self::serializeMode>(QStringLiteral("serializeMode"))
        .template field<&Self::buyable>(QStringLiteral("buyable"))
        .template field<&Self::originPrice>(QStringLiteral("originPrice"))
        .template field<&Self::teacherIds>(QStringLiteral("teacherIds"))
        .template field<&Self::maxStudentNum>(QStringLiteral("maxStudentNum"))
        .template field<&Self::approval>(QStringLiteral("approval"))
        .template field<&Self::locationId>(QStringLiteral("locationId"))
        .template field<&Self::vipLevelId>(QStringLiteral("vipLevelId"))
        .template field<&Self::originCoinPrice>(QStringLiteral("originCoinPrice"))
        .template field<&Self::maxRate>(QStringLiteral("maxRate"))
        .template field<&Self::watchLimit>(QStringLiteral("watchLimit"))
        .template field<&Self::recommendedSeq>(QStringLiteral("recommendedSeq"))
        .template field<&Self::tryLookTime>(QStringLiteral("tryLookTime"))
        .template field<&Self::income>(QStringLiteral("income"))
        .template field<&Self::discount>(QStringLiteral("discount"))
        .template field<&Self::conversationId>(QStringLiteral("conversationId"), QStringLiteral("convNo"))
        .template field<&Self::joinedType>(QStringLiteral("joinedType"))
        .template field<&Self::classroomTitle>(QStringLiteral("classroomTitle"))
        .template field<&Self::lastViewTime>(QStringLiteral("lastViewTime"), textOrNumber)
        .template field<&Self::courseSetId>(QStringLiteral("courseSetId"))
        .build();
}

template <class Self, class Teacher>
void TLCourseDataCore<Self, Teacher>::requestCourseDataById(const QString& courseId, const QString& user,
                                                            CourseCallback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Course/getCourse"), user, QVariantMap{{QStringLiteral("courseId"), courseId}},
        TLNetAPIClient::POST, tl_catalog::mapReplyMember<Self>(QStringLiteral("course"), std::move(callback)));
}

template <class Self, class Teacher>
void TLCourseDataCore<Self, Teacher>::requestLearningCoursesOfUser(const QString& user, const QVariantMap& params,
                                                                   CoursesTotalCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("me/courses"), user, params, TLNetAPIClient::GET,
        tl_catalog::mapListReply<Self>(TLListReplyShape::ResourcesAndTotal, std::move(callback)));
}

template <class Self, class Teacher>
void TLCourseDataCore<Self, Teacher>::requestExploreCoursesWithParams(const QVariantMap& params,
                                                                      CoursesTotalCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("courses/discovery/columns"), QString(), params, TLNetAPIClient::GET,
        tl_catalog::mapListReply<Self>(TLListReplyShape::ResourcesAndTotal, std::move(callback)));
}

template <class Self, class Teacher>
void TLCourseDataCore<Self, Teacher>::requestLearningRecordByUser(const QString& user,
                                                                  CoursesTotalCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("my/learning"), user, QVariantMap(), TLNetAPIClient::GET,
        tl_catalog::mapListReply<Self>(TLListReplyShape::ResourcesAndTotal, std::move(callback)));
}

template <class Self, class Teacher>
void TLCourseDataCore<Self, Teacher>::requestLiveCourseDataByuser(const QString& user, const QVariantMap& params,
                                                                  CoursesCallback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Course/getLiveCourses"), user, params, TLNetAPIClient::GET,
        tl_catalog::mapListReply<Self>(TLListReplyShape::DataAndTotal, std::move(callback)));
}

template <class Self, class Teacher>
void TLCourseDataCore<Self, Teacher>::requestFavoritedCourseDataWithToken(const QString& token,
                                                                          const QVariantMap& params,
                                                                          CoursesTotalCallback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Course/getFavoriteNormalCourse"), token, params, TLNetAPIClient::GET,
        tl_catalog::mapListReply<Self>(TLListReplyShape::DataAndTotal, std::move(callback), true));
}

template <class Self, class Teacher>
void TLCourseDataCore<Self, Teacher>::requestFavoritedLiveCourseDataWithToken(const QString& token,
                                                                              const QVariantMap& params,
                                                                              CoursesTotalCallback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Course/getFavoriteLiveCourse"), token, params, TLNetAPIClient::GET,
        tl_catalog::mapListReply<Self>(TLListReplyShape::DataAndTotal, std::move(callback), true));
}

template <class Self, class Teacher>
void TLCourseDataCore<Self, Teacher>::requestTeachingCourseDataWithToken(const QString& token,
                                                                         const QVariantMap& params,
                                                                         CoursesCallback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Course/getTeacherCourses"), token, params, TLNetAPIClient::GET,
        tl_catalog::mapListReply<Self>(TLListReplyShape::BareList, std::move(callback)));
}
