/*
 * Reads the school's course settings and hands them to the caller as either a model or an error.
 * The schema ties each member to the server's key and to a conversion chosen by storage type. The
 * request checks the callback, maps the reply through TLMapRecordReply and then delivers the
 * outcome.
 */
#include "Models/TLCourseSettingData.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLRecordReply.h"

TLModelSchema TLCourseSettingData::buildModelSchema() {
    using S = TLCourseSettingData;
    // Shared by the QString members below. A new text setting needs it too, since the leniency
    // promised for this class comes from the conversion named on each field.
    const TLConversion text = TLConversion::textOnly();
    // The counterpart for the two QJsonArray members.
    const TLConversion list = TLConversion::listOnly();
    // The server's keys follow no single style: most use underscores, "coursesPrice" does not, and
    // "testpaperCopy_enabled" and "explore_default_orderBy" mix both. Copy them exactly, as they
    // cannot be derived from the member names.
    return TLSchemaBuilder<S>(QStringLiteral("TLCourseSettingData"))
        .field<&S::welcomeMessageBody>(QStringLiteral("welcomeMessageBody"), QStringLiteral("welcome_message_body"), text)
        .field<&S::teacherSearchOrder>(QStringLiteral("teacherSearchOrder"), QStringLiteral("teacher_search_order"), text)
        .field<&S::teacherModifyPrice>(QStringLiteral("teacherModifyPrice"), QStringLiteral("teacher_modify_price"), text)
        .field<&S::teacherManageStudent>(QStringLiteral("teacherManageStudent"), QStringLiteral("teacher_manage_student"), text)
        .field<&S::teacherExportStudent>(QStringLiteral("teacherExportStudent"), QStringLiteral("teacher_export_student"), text)
        .field<&S::studentDownloadMedia>(QStringLiteral("studentDownloadMedia"), QStringLiteral("student_download_media"), text)
        .field<&S::exploreDefaultOrderBy>(QStringLiteral("exploreDefaultOrderBy"), QStringLiteral("explore_default_orderBy"), text)
        .field<&S::freeCourseNologinView>(QStringLiteral("freeCourseNologinView"), QStringLiteral("free_course_nologin_view"), text)
        .field<&S::relatedCourses>(QStringLiteral("relatedCourses"), QStringLiteral("relatedCourses"), text)
        .field<&S::coursesPrice>(QStringLiteral("coursesPrice"), QStringLiteral("coursesPrice"), text)
        .field<&S::allowAnonymousPreview>(QStringLiteral("allowAnonymousPreview"), QStringLiteral("allowAnonymousPreview"), text)
        .field<&S::testpaperCopyEnabled>(QStringLiteral("testpaperCopyEnabled"), QStringLiteral("testpaperCopy_enabled"), text)
        .field<&S::customChapterEnabled>(QStringLiteral("customChapterEnabled"), QStringLiteral("custom_chapter_enabled"), text)
        .field<&S::showStudentNumEnabled>(QStringLiteral("showStudentNumEnabled"), QStringLiteral("show_student_num_enabled"), text)
        .field<&S::chapterName>(QStringLiteral("chapterName"), QStringLiteral("chapter_name"), text)
        .field<&S::partName>(QStringLiteral("partName"), QStringLiteral("part_name"), text)
        .field<&S::userinfoFields>(QStringLiteral("userinfoFields"), QStringLiteral("userinfoFields"), list)
        .field<&S::userinfoFieldNameArray>(QStringLiteral("userinfoFieldNameArray"), QStringLiteral("userinfoFieldNameArray"), list)
        .field<&S::liveCourseEnabled>(QStringLiteral("liveCourseEnabled"), QStringLiteral("live_course_enabled"), text)
        .field<&S::liveStudentCapacity>(QStringLiteral("liveStudentCapacity"), QStringLiteral("live_student_capacity"), text)
        .build();
}

void TLCourseSettingData::requestCourseSettingDataCallback(Callback callback) {
    // The token is read from the configuration when the request is made, so a later change of user
    // does not affect a request already under way. The lambda owns the moved callback and
    // therefore does not depend on the caller's copy.
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("setting/course"), TLConfig::sharedConfig()->userToken(), QVariantMap(), TLNetAPIClient::GET,
        [callback = std::move(callback)](QJsonValue result, std::optional<os::Error> error) {
            // An empty std::function throws when called, so this test must come before the call
            // below; it also spares the mapping work when nobody is listening.
            if (!callback)
                return;
            // A reply that is no object is an error too, never settings left empty.
            TLMappedRecord<TLCourseSettingData> mapped =
                TLMapRecordReply<TLCourseSettingData>(result, std::move(error));
            // A failed request and an unusable reply end the same way: if the reply is a list, for
            // instance, the caller gets a null model and the error. Testing mapped.error while
            // also moving it is sound in either argument order, because a moved-from std::optional
            // still reports that it holds a value.
            callback(mapped.error ? nullptr : std::move(mapped.model), std::move(mapped.error));
        });
}
