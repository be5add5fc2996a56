/*
 * Checks how lesson replies become records and how those records are archived. lessonJSON() is the
 * common sample: the plain tests map it directly, compare schemas or send it through the archiver,
 * while the tests on DownloadRequestsTest have the demo server reply with it and look at both
 * sides, the request the server recorded and the record or error the callback got. Callbacks
 * arrive through the event loop, so those tests wait for a call count before they read a result.
 */
#include "Helpers/DownloadManager/TLCourseDownLessonsData.h"
#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/DownloadManager/TLM3U8Handler.h"

#include "Models/TLChapterData.h"
#include "Models/TLModelError.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Helpers/test_netapiclient_fixture.h"
#include "tests/support/EventLoop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A complete lesson as the school sends it, with numbers and flags as text. The id also goes into
// the title, so "12" gives "第12课" and lessons in a list can be told apart. Tests add or remove
// keys to get the other cases.
QJsonObject lessonJSON(const QString& id) {
    return QJsonObject{
        {"chapterId", "2"}, {"content", "内容"}, {"courseId", "3"}, {"createdTime", "1500000000"},
        {"endTime", "0"}, {"exerciseId", "0"}, {"free", "1"}, {"giveCredit", "0"}, {"homeworkId", "0"},
        {"id", id}, {"itemType", "lesson"}, {"learnedNum", "4"}, {"length", "125"}, {"liveProvider", "none"},
        {"materialNum", "1"}, {"mediaId", "88"}, {"mediaName", "l.mp4"}, {"mediaSource", "self"},
        {"mediaUri", ""}, {"memberNum", "9"}, {"number", "1"}, {"parentId", "0"}, {"quizNum", "0"},
        {"replayStatus", "ungenerated"}, {"requireCredit", "0"}, {"seq", "5"}, {"startTime", "0"},
        {"status", "published"}, {"summary", "摘要"}, {"title", "第" + id + "课"}, {"type", "video"},
        {"userId", "1"}, {"viewedNum", "6"},
        {"uploadFile", QJsonObject{{"canDownload", "1"}, {"convertHash", "h"}, {"convertParams", "p"},
                                   {"convertStatus", "success"}, {"createdTime", "1"}, {"createdUserId", "1"},
                                   {"ext", "mp4"}, {"id", "31"}, {"isPublic", "0"}, {"length", "125"},
                                   {"size", "1024"}, {"storage", "cloud"}, {"targetId", "3"},
                                   {"targetType", "courselesson"}, {"type", "video"}, {"updatedTime", "2"},
                                   {"updatedUserId", "1"}, {"usedCount", "1"}}}};
}

TEST(DownLessonsData, MapsEveryFieldAndTheNestedFileRecord) {
    std::optional<os::Error> error;
    const auto lesson = TLDownLessonsData::modelFromJSON(lessonJSON("12"), &error);
    // The message is evaluated only when the assertion fails, so the error is not touched after a
    // successful mapping.
    ASSERT_TRUE(lesson) << error->localizedDescription().toStdString();
    EXPECT_EQ(lesson->Id, "12");
    EXPECT_EQ(lesson->title, "第12课");
    EXPECT_EQ(lesson->courseId, "3");
    EXPECT_EQ(lesson->length, "125");
    EXPECT_EQ(lesson->viewedNum, "6");
    EXPECT_EQ(lesson->mediaUri, "");
    // An empty address in the reply stays an empty string and is not turned into a null one, which
    // would mean that no value came.
    EXPECT_FALSE(lesson->mediaUri.isNull());
    ASSERT_TRUE(lesson->uploadFile);
    EXPECT_EQ(lesson->uploadFile->Id, "31");
    EXPECT_EQ(lesson->uploadFile->storage, "cloud");
    EXPECT_EQ(lesson->uploadFile->targetType, "courselesson");
    EXPECT_EQ(lesson->uploadFile->usedCount, "1");
    // The device-only fields are not read from JSON.
    EXPECT_EQ(lesson->downloadStatus, 0u);
    // The reply has no keys for these fields, so they keep the defaults of a new record.
    EXPECT_EQ(lesson->progress, 0.0);
    EXPECT_FALSE(lesson->shouldDownload);

    QJsonObject noFile = lessonJSON("13");
    noFile.remove("uploadFile");
    // A reply without a file record still maps; the lesson just has no uploadFile. Code that reads
    // it has to check the pointer.
    EXPECT_FALSE(TLDownLessonsData::modelFromJSON(noFile)->uploadFile);
}

TEST(DownLessonsData, AnArchiveKeepsEveryFieldTheDeviceOnlyOnesIncluded) {
    auto lesson = TLDownLessonsData::modelFromJSON(lessonJSON("12"));
    ASSERT_TRUE(lesson);
    // These three differ from the defaults, so a field the archive dropped would show up below.
    lesson->downloadStatus = 4;
    // 0.625 is exactly 5/8 in binary, so it can be compared for equality after the round trip.
    lesson->progress = 0.625;
    lesson->shouldDownload = true;
    // The lesson is stored inside a list, and goes to bytes and back, so the test covers the
    // encoding and not just the conversion to a value.
    const QByteArray archive = os::KeyedArchiver::archivedData(QVariantList{TLDownLessonsData::archivedValue(lesson)});
    ASSERT_FALSE(archive.isEmpty());
    const QVariantList back = os::KeyedArchiver::unarchive(archive).toList();
    ASSERT_EQ(back.size(), 1);
    const auto restored = TLDownLessonsData::fromArchivedValue(back[0]);
    ASSERT_TRUE(restored);
    // The comparison covers the record as a whole; the checks after it name the fields set on the
    // device, so a failure says which one was lost.
    EXPECT_TRUE(*restored == *lesson);
    EXPECT_EQ(restored->downloadStatus, 4u);
    EXPECT_EQ(restored->progress, 0.625);
    EXPECT_TRUE(restored->shouldDownload);
    ASSERT_TRUE(restored->uploadFile);
    EXPECT_EQ(restored->uploadFile->storage, "cloud");
    // A changed field makes another record.
    restored->progress = 0.5;
    // Shows that the equality above really looks at progress and could have failed.
    EXPECT_FALSE(*restored == *lesson);
}

// "name<-key" for each field of a schema, in its order ("name" alone where
// the key is the name; "name<-" for a field kept on the device only).
QStringList fieldsOf(const TLModelSchema& schema) {
    // With the lesson schema this gives "title" for a field whose key has the same name, "Id<-id"
    // for the renamed one and "progress<-" for one with an empty key path.
    QStringList fields;
    for (const TLFieldSpec& field : schema.fields())
        fields.append(field.keyPath == field.name ? field.name : field.name + "<-" + field.keyPath);
    return fields;
}

// The two lesson records share their fields: each keeps its own, in the
// server's order, and the archive's field names stay those on disk.
TEST(DownLessonsData, BothLessonRecordsKeepTheirFieldsInTheServersOrder) {
    // These lists are written out by hand rather than taken from the code, so that a renamed or
    // moved field fails here before it makes stored archives unreadable.
    const QStringList shared = {"chapterId", "content", "courseId", "createdTime", "endTime", "exerciseId", "free",
                                "giveCredit", "homeworkId", "Id<-id"};
    const QStringList media = {"mediaId", "mediaName", "mediaSource", "mediaUri", "memberNum", "number", "parentId",
                               "quizNum", "replayStatus", "requireCredit", "seq", "startTime", "status", "summary",
                               "title", "type"};
    const QStringList counts = {"learnedNum", "length", "liveProvider", "materialNum"};
    // The fields of the download record: itemType comes between the shared ones and the counts,
    // and the three device-only fields close the list.
    const QStringList downLessons = shared + QStringList{"itemType"} + counts + media +
                                    QStringList{"uploadFile", "userId", "viewedNum", "downloadStatus<-", "progress<-",
                                                "shouldDownload<-"};
    // The video record has mediaConvertStatus where the counts end, and has no itemType,
    // uploadFile or device-only fields.
    const QStringList lessonVideo =
        shared + counts + QStringList{"mediaConvertStatus"} + media + QStringList{"userId", "viewedNum"};
    // Comparing the lists checks the order as well as the names.
    EXPECT_EQ(fieldsOf(TLDownLessonsData::modelSchema()), downLessons);
    EXPECT_EQ(fieldsOf(TLLessonVideoData::modelSchema()), lessonVideo);
    // Each schema keeps its own class name although the fields are shared.
    EXPECT_EQ(TLDownLessonsData::modelSchema().className(), "TLDownLessonsData");
    EXPECT_EQ(TLLessonVideoData::modelSchema().className(), "TLLessonVideoData");
}

// The lesson reply's media address is read as an address.
TEST(LessonVideoData, MapsTheSharedFieldsAndReadsItsMediaAddressAsAUrl) {
    QJsonObject json = lessonJSON("12");
    // Replaces the empty address of the sample; insert() overwrites a key that is already there.
    json.insert("mediaUri", "http://127.0.0.1:1/hls/one/playlist.m3u8");
    json.insert("mediaConvertStatus", "success");
    std::optional<os::Error> error;
    const auto lesson = TLLessonVideoData::modelFromJSON(json, &error);
    ASSERT_TRUE(lesson) << error->localizedDescription().toStdString();
    EXPECT_EQ(lesson->Id, "12");
    EXPECT_EQ(lesson->title, "第12课");
    EXPECT_EQ(lesson->viewedNum, "6");
    EXPECT_EQ(lesson->mediaConvertStatus, "success");
    // Here the field is a QUrl, while TLDownLessonsData keeps the same key as text.
    EXPECT_EQ(lesson->mediaUri, QUrl("http://127.0.0.1:1/hls/one/playlist.m3u8"));
}

// The itemType of an entry decides its class, and entries that are no objects are dropped: four go
// in, three records come out, with the order kept.
TEST(CourseDownLessonsData, ItemsBecomeLessonsOrChaptersInTheReplysOrder) {
    // A chapter needs just a few keys; the lesson fields are missing from it.
    QJsonObject chapter{{"id", "20"}, {"itemType", "chapter"}, {"title", "第一章"}, {"type", "chapter"}};
    const QJsonObject reply{{"course", QJsonObject{{"id", "3"}, {"title", "课程"}}},
                            {"lessons", QJsonArray{chapter, lessonJSON("12"), "not an object", lessonJSON("14")}}};
    const auto record = TLCourseDownLessonsData::modelFromReply(reply);
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->course);
    EXPECT_EQ(record->course->title, "课程");
    // Asserted before the list is indexed up to 2.
    ASSERT_EQ(record->lessonsArray.size(), 3);
    // The list holds a common base type, so the cast tells which class was made; it gives null for
    // the other one.
    const auto first = std::dynamic_pointer_cast<TLChapterData>(record->lessonsArray[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, "第一章");
    const auto second = std::dynamic_pointer_cast<TLDownLessonsData>(record->lessonsArray[1]);
    const auto third = std::dynamic_pointer_cast<TLDownLessonsData>(record->lessonsArray[2]);
    ASSERT_TRUE(second && third);
    EXPECT_EQ(second->Id, "12");
    EXPECT_EQ(third->Id, "14");
}

// An empty subclass, so that these tests get the server and client set-up of the base fixture
// under a suite name of their own.
class DownloadRequestsTest : public netapitest::NetAPIClientTest {};

TEST_F(DownloadRequestsTest, TheCourseDownloadListIsPostedWithTheTokenAndMapped) {
    const QJsonObject reply{{"course", QJsonObject{{"id", "3"}, {"title", "课程"}}},
                            {"lessons", QJsonArray{lessonJSON("12")}}};
    server_.setReply("POST", "/mapi_v2/Lesson/getCourseDownLessons", 200,
                     QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
    // The callback writes to these locals, so the test has to stay in this function until the call
    // has come.
    int calls = 0;
    std::shared_ptr<TLCourseDownLessonsData> record;
    std::optional<os::Error> error;
    TLCourseDownLessonsData::requestDownloadViewDataWithToken(
        QStringLiteral("tok-down"), {{"courseId", "3"}},
        [&](std::shared_ptr<TLCourseDownLessonsData> r, std::optional<os::Error> e) {
            ++calls;
            record = std::move(r);
            error = std::move(e);
        });
    // Runs the event loop until the callback has come; the reply can't be delivered while the test
    // blocks this thread.
    ASSERT_TRUE(tltest::waitUntil([&] { return calls > 0; }));
    ASSERT_TRUE(record);
    EXPECT_FALSE(error);
    EXPECT_EQ(record->course->title, "课程");
    ASSERT_EQ(record->lessonsArray.size(), 1);
    // The server's record shows what was really sent: one request, with the token in a header and
    // the course id in the form.
    const auto request = server_.requestsTo("POST", "/mapi_v2/Lesson/getCourseDownLessons");
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].header("token"), "tok-down");
    EXPECT_EQ(request[0].formValue("courseId"), "3");

    // A failed request passes no record and its error.
    server_.setReply("POST", "/mapi_v2/Lesson/getCourseDownLessons", 200,
                     R"({"error":{"code":4041,"message":"课程不存在"}})");
    // The reply has status 200 with an error object in its body, so the failure must be found in
    // the body. The counter starts over for the new request.
    calls = 0;
    TLCourseDownLessonsData::requestDownloadViewDataWithToken(
        QStringLiteral("tok-down"), {{"courseId", "3"}},
        [&](std::shared_ptr<TLCourseDownLessonsData> r, std::optional<os::Error> e) {
            ++calls;
            record = std::move(r);
            error = std::move(e);
        });
    ASSERT_TRUE(tltest::waitUntil([&] { return calls > 0; }));
    // Gives a second callback the time to arrive, so that the count of 1 below means something.
    tltest::settle();
    EXPECT_EQ(calls, 1);
    // The record of the first request was still held here; the callback has replaced it with null.
    EXPECT_FALSE(record);
    ASSERT_TRUE(error);
    // The code is the one from the error object in the body, not the HTTP status.
    EXPECT_EQ(error->code(), 4041);

    // A reply that does not map is no empty course: none and the mapping error.
    for (const char* body : {R"({"course": "not a record", "lessons": []})", R"("text")"}) {
        // The first body is an object whose course has the wrong type, the second is valid JSON
        // but no object at all.
        server_.setReply("POST", "/mapi_v2/Lesson/getCourseDownLessons", 200, body);
        calls = 0;
        TLCourseDownLessonsData::requestDownloadViewDataWithToken(
            QStringLiteral("tok-down"), {{"courseId", "3"}},
            [&](std::shared_ptr<TLCourseDownLessonsData> r, std::optional<os::Error> e) {
                ++calls;
                record = std::move(r);
                error = std::move(e);
            });
        ASSERT_TRUE(tltest::waitUntil([&] { return calls > 0; }));
        EXPECT_FALSE(record) << body;
        ASSERT_TRUE(error) << body;
        // The domain separates a reply that can't be mapped from an error the school itself
        // reported.
        EXPECT_EQ(error->domain(), kTLModelMappingErrorDomain) << body;
    }
}

TEST_F(DownloadRequestsTest, ACoursesLessonsAreAskedOfTheRestApiWithoutATokenAndCounted) {
    // A token is put in place on purpose, so that its absence from the request below shows it was
    // left out and not merely unset.
    TLConfig::sharedConfig()->setUserToken(QStringLiteral("tok-never-sent"));
    // The total is larger than the two lessons listed, as for one page of a longer list, and is
    // sent as text.
    const QJsonObject reply{{"resources", QJsonArray{lessonJSON("12"), lessonJSON("14")}}, {"total", "17"}};
    server_.setReply("GET", "/api/lessons", 200, QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
    struct Outcome {
        int calls = 0;
        QList<std::shared_ptr<TLDownLessonsData>> lessons;
        quint64 total = 0;
        std::optional<os::Error> error;
    } outcome;
    // Used for both requests below; it writes into outcome, which is cleared in between.
    const auto callback = [&](QList<std::shared_ptr<TLDownLessonsData>> l, quint64 t, std::optional<os::Error> e) {
        ++outcome.calls;
        outcome.lessons = std::move(l);
        outcome.total = t;
        outcome.error = std::move(e);
    };
    TLDownLessonsData::requestLessonsDataByCourseID(QStringLiteral("99"), {{"courseId", "3"}, {"status", "published"}},
                                                    callback);
    ASSERT_TRUE(tltest::waitUntil([&] { return outcome.calls > 0; }));
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(outcome.lessons.size(), 2);
    EXPECT_EQ(outcome.lessons[1]->Id, "14");
    // The number comes from the reply's total field, converted from text; counting the list would
    // give 2.
    EXPECT_EQ(outcome.total, 17u);
    const auto request = server_.requestsTo("GET", "/api/lessons");
    ASSERT_EQ(request.size(), 1u);
    // The query is built from the parameters passed in. The first argument is "99" here so that it
    // would be noticed if it were sent; the check on the raw query shows that it isn't.
    EXPECT_EQ(request[0].queryValue("courseId"), "3");
    EXPECT_EQ(request[0].queryValue("status"), "published");
    EXPECT_EQ(request[0].rawQuery.find("99"), std::string::npos);
    // Neither of the two token headers may be there.
    EXPECT_FALSE(request[0].hasHeader("Auth-Token"));
    EXPECT_FALSE(request[0].hasHeader("X-AUTH-TOKEN"));

    // A list that does not map gives the mapping error.
    server_.setReply("GET", "/api/lessons", 200, R"({"resources":[{"id":12}],"total":1})");
    // Clears the count and the lessons of the first request, so that the wait below can't end at
    // once and old lessons can't pass for new ones.
    outcome = {};
    TLDownLessonsData::requestLessonsDataByCourseID(QStringLiteral("3"), {{"courseId", "3"}}, callback);
    ASSERT_TRUE(tltest::waitUntil([&] { return outcome.calls > 0; }));
    // The lesson that can't be mapped is not skipped: the callback gets an empty list together
    // with the error.
    EXPECT_TRUE(outcome.lessons.isEmpty());
    ASSERT_TRUE(outcome.error);
    // The same domain as for a course reply that does not map, so callers can treat both alike.
    EXPECT_EQ(outcome.error->domain(), kTLModelMappingErrorDomain);
}

}  // namespace
