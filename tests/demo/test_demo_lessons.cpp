// The demo school's lessons as a visitor reaches them: the mobile API's
// lesson records by id, the minute-long lessons a course on the explore
// pages offers to cache, and the audio lesson's file.
#include "demo/Accounts.h"
#include "demo/DownloadCourseService.h"
#include "demo/HlsLessons.h"
#include "demo/LiveService.h"
#include "tests/support/DemoServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

using tltest::DemoServer;

// Sends one request without a token, as a visitor would, and gives the reply's object, or an empty
// one after a recorded failure. Anything but "POST" goes out as GET, and `form` is then not sent.
QJsonObject reply(const DemoServer& server, const char* method, const std::string& path, const std::string& form = {}) {
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(5, 0);
    // The method is made a std::string because == on two char pointers would compare addresses and
    // not the text.
    auto answer = std::string(method) == "POST" ? client.Post(path, form, "application/x-www-form-urlencoded")
                                                : client.Get(path);
    EXPECT_TRUE(answer);
    if (!answer)
        return {};
    EXPECT_EQ(answer->status, 200) << path;
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object();
}

// Checks the replay record field by field, so further keys in it are allowed. The live part is
// installed before the first request.
TEST(DemoLessons, TheEndedHalvicTaskReplaysTheProvidersRecordedRoom) {
    DemoServer server;
    server.installLive();
    const QJsonObject extra = reply(server, "GET", "/api/lessons/59/replay?device=iphone").value("extra").toObject();
    EXPECT_EQ(extra.value("provider").toString(), "halvic");
    EXPECT_EQ(extra.value("domain").toString(), "{{halvic}}");  // until the provider's site is known
    EXPECT_EQ(extra.value("roomNumber").toString(), "3001");
    EXPECT_EQ(extra.value("serviceType").toString(), "webcast");
    // Compared with the service's own constant, so the record and LiveService cannot drift apart.
    EXPECT_EQ(extra.value("vodPwd").toString(), demo::LiveService::kHalvicVodPassword);
    // These keys have to be there as strings; their values are left open.
    for (const char* key : {"loginAccount", "loginPwd", "k"})
        EXPECT_TRUE(extra.value(key).isString()) << key;
    const QJsonObject task = reply(server, "GET", "/api/courses/5/tasks/59");
    // endTime travels as text holding whole seconds since the epoch, hence the conversion. It is
    // compared with the current time because the task has to count as ended whenever the test
    // runs.
    EXPECT_LT(task.value("endTime").toString().toLongLong(), QDateTime::currentSecsSinceEpoch());
}

// Unlike the Halvic test, this one compares the whole "extra" object, so an additional key fails
// it.
TEST(DemoLessons, TheEndedLumbrixTaskReplaysTheProvidersRecordedDemoClass) {
    DemoServer server;
    server.installLive();
    const QJsonObject extra = reply(server, "GET", "/api/lessons/60/replay?device=iphone").value("extra").toObject();
    EXPECT_EQ(extra, (QJsonObject{{"provider", "lumbrix"}, {"access_token", "lbdemo-playback"}}));
    const QJsonObject task = reply(server, "GET", "/api/courses/5/tasks/60");
    EXPECT_EQ(task.value("title").toString(), "Lumbrix 直播回放");
    EXPECT_LT(task.value("endTime").toString().toLongLong(), QDateTime::currentSecsSinceEpoch());
}

// Follows the path of a download: the course's list gives lesson ids, each id gives a record, and
// the record names the media. The server is not asked for the media itself here.
TEST(DemoLessons, ACourseOnTheExplorePagesOffersMinuteLongLessonsToCache) {
    DemoServer server;
    const QJsonObject list = reply(server, "POST", demo::DownloadCourseService::kDownLessonsPath, "courseId=1");
    const QJsonArray lessons = list.value("lessons").toArray();
    // Fatal, so that the loop below is known to run twice and cannot pass on an empty list.
    ASSERT_EQ(lessons.size(), 2);
    // Both lessons are expected to play this same media path.
    const std::string lesson = demo::hlsMasterPath("lesson-long");
    for (const QJsonValue& item : lessons) {
        const QString id = item.toObject().value("id").toString();
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(item.toObject().value("uploadFile").toObject().value("canDownload").toString(), "1");
        const QJsonObject record =
            reply(server, "POST", demo::DownloadCourseService::kLessonPath, "lessonId=" + id.toStdString());
        EXPECT_EQ(record.value("id").toString(), id);
        // path() drops scheme, host and port, which vary from run to run, and leaves what
        // hlsMasterPath() gives.
        EXPECT_EQ(QUrl(record.value("mediaUri").toString()).path().toStdString(), lesson);
    }
    bool served = false;
    // Looks at the list of lessons the program makes. One entry has to meet both conditions, the
    // name and a length of 60 seconds or more.
    for (const demo::HlsLesson& made : demo::demoSchoolHlsLessons())
        served = served || (made.name == "lesson-long" && made.seconds >= 60);
    EXPECT_TRUE(served) << "the demo-school program serves a lesson of a minute";
    // Other lessons keep the catalogue's first lesson.
    EXPECT_EQ(reply(server, "POST", demo::DownloadCourseService::kLessonPath, "lessonId=7").value("id").toString(), "1");
}

// Makes the audio file in a temporary folder, points the server at it and downloads it from the
// address in the lesson record. The folder is declared before the server and so outlives it.
TEST(DemoLessons, TheAudioLessonsFileIsServed) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::string error;
    ASSERT_TRUE(demo::makeAudioLesson(folder.path().toStdString(), demo::kDemoAudioLesson, 1, error)) << error;
    DemoServer server;
    server.setHlsFolder(folder.path().toStdString());
    const QJsonObject lesson = reply(server, "GET", "/api/lessons/2");
    // Fatal, because mediaUri is checked as an audio file only if lesson 2 really is the audio
    // lesson.
    ASSERT_EQ(lesson.value("type").toString(), "audio");
    const std::string path = QUrl(lesson.value("mediaUri").toString()).path().toStdString();
    httplib::Client client("127.0.0.1", server.port());
    auto file = client.Get(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200) << path;
    // A floor on the size, so an empty or stub file with status 200 still fails.
    EXPECT_GT(file->body.size(), 1000u);
}

// Reads the lesson directories straight from the default fixtures and asks a server about each
// test paper named there, so a directory added later is covered without a change here.
TEST(DemoLessons, EveryDirectorysTestpaperLessonNamesAPaperTheSchoolHas) {
    DemoServer server;
    const QDir lessons(QString::fromStdString(demo::SchoolServer::defaultFixturesDir()) + "/lessons");
    int papers = 0;
    for (const QString& name : lessons.entryList({"course_*_items.json"}, QDir::Files)) {
        QFile file(lessons.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonArray list = QJsonDocument::fromJson(file.readAll()).array();
        for (const QJsonValue& item : list) {
            // A directory row holds its task: the task says its kind and activity.
            const QJsonObject row = item.toObject();
            // Rows come in two shapes: some wrap the task in a "task" object, others are the task
            // themselves. Both end up in `task`.
            const QJsonObject task = row.value("task").isObject() ? row.value("task").toObject() : row;
            if (task.value("type").toString() != "testpaper")
                continue;
            const std::string paper = task.value("activity").toObject().value("mediaId").toString().toStdString();
            SCOPED_TRACE(name.toStdString() + " names paper " + paper);
            httplib::Client client("127.0.0.1", server.port());
            const httplib::Headers headers{{"token", demo::Accounts::kStudentToken}};
            auto info = client.Post("/mapi_v2/Lesson/getTestpaperInfo", headers, "testId=" + paper,
                                    "application/x-www-form-urlencoded");
            ASSERT_TRUE(info);
            // Inside this loop the name hides the helper function reply(), which therefore cannot
            // be called below this line.
            const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(info->body)).object();
            EXPECT_EQ(reply.value("testpaper").toObject().value("id").toString().toStdString(), paper);
            ++papers;
        }
    }
    // A lower bound, so that a file pattern that matches nothing, or a renamed key, fails instead
    // of passing with nothing checked.
    EXPECT_GE(papers, 3);
}

// Searches the site reply as plain text, wherever in the JSON the addresses stand, and fetches
// every splash picture it finds.
TEST(DemoLessons, TheSplashPagesTheSchoolSiteNamesAreServed) {
    DemoServer server;
    httplib::Client client("127.0.0.1", server.port());
    auto site = client.Post("/mapi_v2/School/getSchoolSite", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(site);
    const QString body = QString::fromStdString(site->body);
    int pictures = 0;
    for (qsizetype at = body.indexOf("/files/system/splash_"); at >= 0; at = body.indexOf("/files/system/splash_", at + 1)) {
        // The match starts at the path, so any scheme and host in front of it are left behind; the
        // address ends at the next quote.
        const QString path = body.mid(at, body.indexOf('"', at) - at);
        auto picture = client.Get(path.toStdString());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->status, 200) << path.toStdString();
        // A PNG file starts with a byte that is not text, followed by the letters "PNG", hence the
        // offset of 1.
        EXPECT_EQ(picture->body.substr(1, 3), "PNG") << path.toStdString();
        ++pictures;
    }
    // Without this bound, a reply that names no splash pictures would skip the loop and pass.
    EXPECT_GE(pictures, 2);
}

}  // namespace
