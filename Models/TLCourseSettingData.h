#pragma once

#include "Models/TLBaseModel.h"

#include <QJsonArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The school-wide course settings ("setting/course"). Every field converts
// leniently, so a settings reply never fails to map.
class TLCourseSettingData : public TLModel<TLCourseSettingData> {
public:
    QString welcomeMessageBody;
    QString teacherSearchOrder;
    QString teacherModifyPrice;
    QString teacherManageStudent;
    QString teacherExportStudent;
    QString studentDownloadMedia;
    QString exploreDefaultOrderBy;
    QString freeCourseNologinView;
    QString relatedCourses;
    QString coursesPrice;
    QString allowAnonymousPreview;
    QString testpaperCopyEnabled;
    QString customChapterEnabled;
    QString showStudentNumEnabled;
    QString chapterName;
    QString partName;
    QJsonArray userinfoFields;
    QJsonArray userinfoFieldNameArray;
    QString liveCourseEnabled;
    QString liveStudentCapacity;

    static TLModelSchema buildModelSchema();

    using Callback = std::function<void(std::shared_ptr<TLCourseSettingData> settings,
                                        std::optional<os::Error> error)>;
    // REST "setting/course" with the configuration's user token.
    static void requestCourseSettingDataCallback(Callback callback);
};
