#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"
#include "Models/TLCourseInfoData.h"
#include "Models/TLExpiryDateData.h"
#include "Models/TLPServiceData.h"
#include "Models/TLTeacherData.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// One teaching plan of a course set (version 2 of the REST API): the unit a
// student joins, buys and learns.
class TLCProjectData : public TLModel<TLCProjectData> {
public:
    // `accessCode`: whether the current user may join, and why not.
    enum AccessCode : quint64 {
        AccessSuccess = 0,
        AccessUserNotLogin = 1,
        AccessUserLocked = 2,
        AccessCourseUnpublished = 3,
        AccessCourseClosed = 4,
        AccessCourseBuyExpired = 5,
        AccessCourseExpired = 6,
        AccessCourseNotBuyable = 7,
    };
    // Any other "access.code" text, or null.
    static constexpr quint64 kAccessCodeUnknown = 404;

    enum LearnMode : quint64 { LearnModeDefault = 0, LearnModeFree = 1, LearnModeLock = 2 };

    QString courseId;
    QString title;
    QString buyExpiryTime;
    QString enableFinish;
    QString summary;
    QString createdTime;
    QString updatedTime;
    QString isDefault;
    QString status;
    QString isFree;
    QString maxStudentNum;
    QString vipLevelId;
    QString buyable;
    QString tryLookable;
    QString tryLookLength;
    QString watchLimit;
    QString taskNum;
    QString publishedTaskNum;  // a number arrives as its text
    QString studentNum;
    QString parentId;
    QString price;
    QString originPrice;
    QString rating;
    QString ratingNum;
    QStringList goals;
    QStringList audiences;
    QList<std::shared_ptr<TLTeacherData>> teachers;
    QList<std::shared_ptr<TLPServiceData>> services;  // empty when "services" does not map
    std::shared_ptr<TLTeacherData> creator;
    std::shared_ptr<TLCourseInfoData> courseSet;
    std::shared_ptr<TLExpiryDateData> learningExpiryDate;
    quint64 accessCode = AccessSuccess;  // also without "access" or its "code"
    quint64 learnMode = LearnModeDefault;
    QString accessMsg;
    QString learnedNum;
    bool isHot = false;  // the most-joined plans of a course set

    static TLModelSchema buildModelSchema();

    // Server texts of `accessCode` and `learnMode`.
    static const QHash<QString, qint64>& accessCodeTable();
    static const QHash<QString, qint64>& learnModeTable();
    // `accessCode` written back as the server's text; "unknown" for a number it has no text for.
    static QString accessCodeText(quint64 accessCode);

    using ProjectCallback = tl_catalog::RecordCallback<TLCProjectData>;
    using ProjectsCallback = tl_catalog::ListCallback<TLCProjectData>;
    using ProjectsTotalCallback = tl_catalog::ListTotalCallback<TLCProjectData>;

    // Every request: versioned REST on sharedClientV4 with the given token.
    // GET "course_sets/%@/courses": the reply list, the most-joined plans
    // marked `isHot` (never a single plan).
    static void requestCourseProjectsById(const QString& courseSetId, const QString& user,
                                          ProjectsCallback callback = {});
    // GET "courses/%@": the whole reply as one plan.
    static void requesetCourseProjectWithCProjectId(const QString& projectId, const QString& userToken,
                                                    ProjectCallback callback = {});
    // GET "classrooms/%@/courses": the reply list.
    static void requestClassroomProjectsById(const QString& classroomId, const QString& user,
                                             ProjectsCallback callback = {});
    // GET "me/courses" with `params` as the query: "data" and the total of "paging".
    static void requestMyCourseByToken(const QString& token, const QVariantMap& params,
                                       ProjectsTotalCallback callback = {});
    // PATCH "courses/%@/events/course_view": the reply is dropped.
    static void updateProjectLastViewTimeByCourseId(const QString& courseId, const QString& token);

    // Marks the plans whose student count is the largest of the list (all
    // of a tie); a list of fewer than two stays as it is.
    static void markHotProjects(const QList<std::shared_ptr<TLCProjectData>>& projects);
};
