#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"
#include "Models/TLTeacherData.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// One course set as version 2 of the REST API describes it: the catalogue
// entry that groups teaching plans. Its requests run on sharedClientV4.
class TLCourseInfoData : public TLModel<TLCourseInfoData> {
public:
    QString courseId;
    QString title;
    QString subtitle;
    QString type;
    QJsonArray tags;
    QString serializeMode;
    QString status;
    QString summary;
    QStringList goals;
    QStringList audiences;
    QString coverLarge;
    QString coverMiddle;
    QString coverSmall;
    QString ratingNum;
    QString rating;
    QString noteNum;
    QString studentNum;
    QString recommended;
    QString recommendedSeq;
    QString recommendedTime;
    QString orgId;
    QString orgCode;
    QString discountId;
    QString discount;
    QString hitNum;
    QString maxRate;
    QString materialNum;
    QString parentId;
    QString locked;
    QString maxCoursePrice;
    QString minCoursePrice;
    std::shared_ptr<TLTeacherData> creator;
    QString createdTime;
    QString updatedTime;
    QList<std::shared_ptr<TLTeacherData>> teachers;
    QString minOriginPrice;
    QString maxOriginPrice;
    QString price;

    static TLModelSchema buildModelSchema();

    using CourseSetCallback = tl_catalog::RecordCallback<TLCourseInfoData>;
    using CourseSetsCallback = tl_catalog::ListCallback<TLCourseInfoData>;
    // The favourites list takes its values as list, error, total.
    using FavoritesCallback = std::function<void(std::optional<List> courseSets, std::optional<os::Error> error,
                                                 quint64 total)>;
    using FlagCallback = tl_catalog::FlagCallback;

    // GET "course_sets/%@", no token: the whole reply.
    static void requestCourseInfoWithCourseId(const QString& courseSetId, CourseSetCallback callback);
    // GET "me/favorite_course_sets" ("offset", "limit"): "data", total from "paging".
    static void reuqestFavoriteCourseSetByParams(const QVariantMap& params, const QString& token,
                                                 FavoritesCallback callback);
    // The three favourite-changing and favourite-asking requests send the
    // configuration's user token as it is when they are called; `token` is not used.
    // POST "me/favorite_course_sets" {"courseSetId": id}: "success" as a flag.
    static void requestCollectFavoriteCourseSetByParams(const QVariantMap& params, const QString& token,
                                                        FlagCallback callback);
    // GET "me/favorite_course_sets/%@": "isFavorite" as a flag.
    static void requestIfCourseSetCollectedById(const QString& courseSetId, const QString& token,
                                                FlagCallback callback);
    // DELETE "me/favorite_course_sets/%@": "success" as a flag.
    static void requestDeleteFavoriteCourseSetById(const QString& courseSetId, const QVariantMap& params,
                                                   const QString& token, FlagCallback callback);
    // GET "me/live_course_sets": the whole reply is the list.
    static void requestMyLiveCourseSetsByToken(const QString& token, const QVariantMap& params,
                                               CourseSetsCallback callback);
};
