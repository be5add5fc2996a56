#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

// One course (a teaching plan of a course set) as the older mobile API and
// the REST API describe it, with the requests that fetch one course or a
// list of courses. The two screen generations share this implementation:
// `Teacher` is the class their teachers map as (TLCourseData: TLUserData,
// V9TLCourseData: V9TLTeacherData); `Self` is the generation's class.
template <class Self, class Teacher>
class TLCourseDataCore : public TLModel<Self> {
public:
    using Pointer = std::shared_ptr<Self>;
    using List = QList<Pointer>;
    using CourseCallback = tl_catalog::RecordCallback<Self>;
    using CoursesCallback = tl_catalog::ListCallback<Self>;
    using CoursesTotalCallback = tl_catalog::ListTotalCallback<Self>;

    QUrl smallPicture;
    QUrl middlePicture;
    QUrl largePicture;
    QList<std::shared_ptr<Teacher>> teachers;
    QString createdTime;
    QString courseId;
    QString subtitle;
    QString showStudentNumType;
    QString expiryDay;
    QString type;
    QString lessonNum;
    QString ratingNum;
    QString status;
    QString price;
    QString studentNum;
    QStringList goals;
    QString hitNum;
    QString about;
    QString title;
    QString rating;
    QStringList audiences;
    QString freeStartTime;
    QString freeEndTime;
    QString memberLearnedNum;
    QString memberIsLearned;
    QString deadlineNotify;
    QString daysOfNotifyBeforeDeadline;
    QString coinPrice;
    QString parentId;
    QString updatedTime;
    QString resourcesIdentifier;
    QString singleBuy;
    QString tryLookable;
    QString giveCredit;
    QString categoryId;
    QString discountId;
    QString recommended;
    QString useInClassroom;
    QString recommendedTime;
    QString noteNum;
    QString address;
    QString locked;
    QString userId;
    QString serializeMode;
    QString buyable;
    QString originPrice;
    QJsonArray teacherIds;
    QString maxStudentNum;
    QString approval;
    QString locationId;
    QString vipLevelId;
    QString originCoinPrice;
    QString maxRate;
    QString watchLimit;
    QString recommendedSeq;
    QString tryLookTime;
    QString income;
    QString discount;
    QString conversationId;
    QString joinedType;
    QString classroomTitle;
    QString lastViewTime;
    QString courseSetId;

    // Older mobile API, POST "Course/getCourse" {"courseId": id}: the reply's
    // "course". A reply without one (or whose "course" is not an object)
    // gives no course and no error.
    static void requestCourseDataById(const QString& courseId, const QString& user, CourseCallback callback);
    // REST "me/courses" with the caller's parameters ("relation", "start", "limit").
    static void requestLearningCoursesOfUser(const QString& user, const QVariantMap& params,
                                             CoursesTotalCallback callback);
    // REST "courses/discovery/columns", no token.
    static void requestExploreCoursesWithParams(const QVariantMap& params, CoursesTotalCallback callback);
    // REST "my/learning".
    static void requestLearningRecordByUser(const QString& user, CoursesTotalCallback callback);
    // Older mobile API "Course/getLiveCourses": the reply's "data".
    static void requestLiveCourseDataByuser(const QString& user, const QVariantMap& params,
                                            CoursesCallback callback);
    // Older mobile API "Course/getFavoriteNormalCourse" / "Course/getFavoriteLiveCourse":
    // "data" and "total"; the error is always the request's own (a list that
    // does not map gives no list and no error).
    static void requestFavoritedCourseDataWithToken(const QString& token, const QVariantMap& params,
                                                    CoursesTotalCallback callback);
    static void requestFavoritedLiveCourseDataWithToken(const QString& token, const QVariantMap& params,
                                                        CoursesTotalCallback callback);
    // Older mobile API "Course/getTeacherCourses": the whole reply is the list.
    static void requestTeachingCourseDataWithToken(const QString& token, const QVariantMap& params,
                                                   CoursesCallback callback);

protected:
    TLCourseDataCore() = default;
    // The key map and conversions both generations share, under the class's own name.
    static TLModelSchema courseSchema(const QString& className);
};
