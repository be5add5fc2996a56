/*
 * Answers a mock school's requests about the classrooms and courses a student has joined, their
 * progress and their lessons. install() creates the service and binds one method to each route;
 * the constructor fills a classroom list and a list of learnt course ids, which the unlearn
 * handlers shrink under a mutex. Progress and lessons come from constants and the current time
 * instead, so those handlers take no lock and are not affected by unlearning. Each handler checks
 * the token before anything else. The state is shared by all accounts of one service instance.
 */
#include "demo/MyStudyService.h"

#include "demo/JsonText.h"
#include "demo/RecordedRequest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <mutex>

namespace demo {

// Outside the constructor, both lists are read and changed only with the mutex held. Classroom
// entries keep "{{base}}" in their picture addresses; myClassRooms() fills it in copies.
struct MyStudyService::State {
    std::mutex mutex;
    QJsonArray classrooms;
    QStringList learntCourses;
};

namespace {

struct Progress {
    const char* courseId;
    const char* totalLesson;
    const char* learnedNum;
};

// Rows cover a started course, an untouched one (0 of 6), a finished one (5 of 5) and another
// started one. The ids match the learnt courses set in the constructor, but the two are not
// linked: unlearning a course leaves its row here.
constexpr Progress kProgress[] = {
    {"1", "4", "2"}, {"2", "6", "0"}, {"3", "5", "5"}, {"5", "3", "1"},
};

// Times are epoch seconds sent as text; callers pass 0 for lessons without a schedule. The title
// follows from the type, and callers that need another one overwrite it afterwards.
QJsonObject lesson(const QString& id, const QString& type, qint64 start, qint64 end) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("itemType"), QStringLiteral("lesson")},
            {QStringLiteral("title"), type == QLatin1String("live") ? QStringLiteral("直播答疑") : QStringLiteral("课程导学")},
            {QStringLiteral("type"), type},
            {QStringLiteral("status"), QStringLiteral("published")},
            {QStringLiteral("startTime"), QString::number(start)},
            {QStringLiteral("endTime"), QString::number(end)}};
}

}  // namespace

std::shared_ptr<MyStudyService> MyStudyService::install(SchoolServer& server, Accounts& accounts) {
    // The handlers' lambdas share ownership of the service, so it outlives the caller's pointer.
    // The server and the accounts are held by reference and must outlive its use.
    auto service = std::make_shared<MyStudyService>(server, accounts);
    server.setHandler("GET", "/mapi_v2/ClassRoom/myClassRooms",
                      [service](const RecordedRequest& r) { return service->myClassRooms(r); });
    server.setHandler("POST", "/mapi_v2/ClassRoom/unlearn",
                      [service](const RecordedRequest& r) { return service->unlearnClassroom(r); });
    server.setHandler("POST", "/mapi_v2/Course/unLearnCourse",
                      [service](const RecordedRequest& r) { return service->unlearnCourse(r); });
    server.setHandler("GET", "/api/courses_learn_progress",
                      [service](const RecordedRequest& r) { return service->learnProgress(r); });
    server.setHandler("POST", "/mapi_v2/Lesson/getCourseLessons",
                      [service](const RecordedRequest& r) { return service->courseLessons(r); });
    return service;
}

MyStudyService::MyStudyService(const SchoolServer& server, Accounts& accounts)
    : server_(server), accounts_(accounts), state_(std::make_shared<State>()) {
    static const char* const kTitles[] = {"职场技能班", "摄影进阶班", "写作训练营", "数据分析班", "英语口语班"};
    // Titles repeat every five entries with the next term number: i = 6 gives id "107", the second
    // title with i / 5 + 1 = 2, "摄影进阶班 · 第2期", and 26 students.
    for (int i = 0; i < kClassroomCount; ++i) {
        const QString id = QString::number(101 + i);
        state_->classrooms.append(QJsonObject{
            {QStringLiteral("id"), id},
            {QStringLiteral("title"), QStringLiteral("%1 · 第%2期").arg(QString::fromUtf8(kTitles[i % 5])).arg(i / 5 + 1)},
            {QStringLiteral("about"), QStringLiteral("<p>打包学习，班主任全程督学。</p>")},
            {QStringLiteral("status"), QStringLiteral("published")},
            {QStringLiteral("largePicture"), QStringLiteral("{{base}}/files/classroom/2-large.jpg")},
            {QStringLiteral("middlePicture"), QStringLiteral("{{base}}/files/classroom/2-middle.jpg")},
            {QStringLiteral("studentNum"), QString::number(20 + i)}});
    }
    state_->learntCourses = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5")};
}

bool MyStudyService::knownToken(const RecordedRequest& request, const char* header) const {
    return accounts_.findByToken(request.header(header)).has_value();
}

Reply MyStudyService::myClassRooms(const RecordedRequest& request) const {
    if (!knownToken(request, "token"))
        return Reply::error(kErrorNotLoggedIn, "用户未登录");
    // A missing or unreadable start becomes 0, as toInt() returns 0 on failure, and a negative one
    // is raised to 0, which keeps the index below valid.
    const int start = std::max(0, QString::fromStdString(request.queryValue("start")).toInt());
    bool limitOk = false;
    int limit = QString::fromStdString(request.queryValue("limit")).toInt(&limitOk);
    // A limit that is missing, not a number, zero or negative means 10, so "limit=0" gives a page
    // of ten, not an empty one.
    if (!limitOk || limit <= 0)
        limit = 10;
    // Held until the reply is built, so the page and the total describe the same list.
    std::lock_guard<std::mutex> lock(state_->mutex);
    QJsonArray page;
    // The last character is cut because the stored addresses have their own slash after the
    // placeholder.
    const QString base = QString::fromStdString(server_.baseUrl()).chopped(1);
    for (int i = start; i < state_->classrooms.size() && i < start + limit; ++i) {
        QJsonObject classroom = state_->classrooms.at(i).toObject();
        // toObject() gave a copy, so the stored entry keeps its placeholder. Only these two keys
        // are filled; a placeholder under a new key would go out unchanged.
        for (const QString& key : {QStringLiteral("largePicture"), QStringLiteral("middlePicture")})
            classroom.insert(key, classroom.value(key).toString().replace(QStringLiteral("{{base}}"), base));
        page.append(classroom);
    }
    return Reply::json(200, compactJson({{QStringLiteral("data"), page},
                                         {QStringLiteral("total"), static_cast<int>(state_->classrooms.size())}}));
}

Reply MyStudyService::unlearnClassroom(const RecordedRequest& request) {
    if (!knownToken(request, "token"))
        return Reply::error(kErrorNotLoggedIn, "用户未登录");
    const QString id = QString::fromStdString(request.formValue("classRoomId"));
    // A wrong target type is refused before the list is touched, with the same code as a classroom
    // not joined but a different message.
    if (request.formValue("targetType") != "classroom")
        return Reply::error(kErrorNotJoined, "参数错误");
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Ids are unique, so the first match is the only one. A second request for the same classroom
    // finds nothing and gets the error below.
    for (int i = 0; i < state_->classrooms.size(); ++i) {
        if (state_->classrooms.at(i).toObject().value(QStringLiteral("id")).toString() == id) {
            state_->classrooms.removeAt(i);
            return Reply::json(200, "true");
        }
    }
    return Reply::error(kErrorNotJoined, "您不是该班级的学员");
}

Reply MyStudyService::unlearnCourse(const RecordedRequest& request) {
    if (!knownToken(request, "token"))
        return Reply::error(kErrorNotLoggedIn, "用户未登录");
    std::lock_guard<std::mutex> lock(state_->mutex);
    // removeOne() tests and removes in one call under the lock, so of two requests for the same
    // course only the first succeeds.
    if (!state_->learntCourses.removeOne(QString::fromStdString(request.formValue("courseId"))))
        return Reply::error(kErrorNotJoined, "您不是该课程的学员");
    return Reply::json(200, "true");
}

Reply MyStudyService::learnProgress(const RecordedRequest& request) const {
    if (!knownToken(request, "X-Auth-Token"))
        return Reply::error(kErrorNotLoggedIn, "用户未登录", 401);
    QJsonArray resources;
    const QStringList ids = QString::fromStdString(request.queryValue("courseIds")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Rows follow the order of the request. "3,,9,1" gives courses 3 and 1: the empty part is
    // skipped and 9 has no row. A repeated id gives a repeated row.
    for (const QString& id : ids) {
        for (const Progress& progress : kProgress) {
            if (id == QLatin1String(progress.courseId))
                resources.append(QJsonObject{{QStringLiteral("courseId"), id},
                                             {QStringLiteral("totalLesson"), QString::fromUtf8(progress.totalLesson)},
                                             {QStringLiteral("learnedNum"), QString::fromUtf8(progress.learnedNum)}});
        }
    }
    return Reply::json(200, compactJson({{QStringLiteral("resources"), resources}}));
}

Reply MyStudyService::courseLessons(const RecordedRequest& request) const {
    if (!knownToken(request, "token"))
        return Reply::error(kErrorNotLoggedIn, "用户未登录");
    const QString courseId = QString::fromStdString(request.formValue("courseId"));
    // Live times are set relative to the moment of the request, so the lessons below keep their
    // state however long the server runs.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Every course id, even an unknown one, gets this lesson; the branches only add to it.
    QJsonArray lessons{lesson(QStringLiteral("501"), QStringLiteral("video"), 0, 0)};
    if (courseId == QLatin1String("5"))
        lessons.append(lesson(QStringLiteral("502"), QStringLiteral("live"), now - 60, now + 12 * 3600));
    else if (courseId == QLatin1String("6"))
        lessons.append(lesson(QStringLiteral("602"), QStringLiteral("live"), now - 2 * 86400, now - 86400));
    else if (courseId == QLatin1String("11")) {
        // The older generation's directory: a chapter over lessons of several
        // kinds; lesson 601 has the exam school's homework and exercise.
        lessons.prepend(QJsonObject{{QStringLiteral("id"), QStringLiteral("1100")},
                                    {QStringLiteral("itemType"), QStringLiteral("chapter")},
                                    {QStringLiteral("type"), QStringLiteral("chapter")},
                                    {QStringLiteral("title"), QStringLiteral("第一章 写作入门")}});
        QJsonObject withTasks = lesson(QStringLiteral("601"), QStringLiteral("video"), 0, 0);
        // insert() on an existing key replaces the title that lesson() chose from the type; the
        // ids after it are new keys.
        withTasks.insert(QStringLiteral("title"), QStringLiteral("第一课"));
        withTasks.insert(QStringLiteral("homeworkId"), QStringLiteral("401"));
        withTasks.insert(QStringLiteral("exerciseId"), QStringLiteral("402"));
        lessons.append(withTasks);
        QJsonObject paper = lesson(QStringLiteral("603"), QStringLiteral("testpaper"), 0, 0);
        paper.insert(QStringLiteral("title"), QStringLiteral("写作小测"));
        paper.insert(QStringLiteral("mediaId"), QStringLiteral("301"));
        lessons.append(paper);
        lessons.append(lesson(QStringLiteral("604"), QStringLiteral("text"), 0, 0));
    }
    return Reply::json(200, compactJson({{QStringLiteral("lessons"), lessons}}));
}

// Returns a copy made under the lock, in list order, so later removals do not change it.
std::vector<std::string> MyStudyService::joinedClassroomIds() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<std::string> ids;
    for (const QJsonValue classroom : state_->classrooms)
        ids.push_back(classroom.toObject().value(QStringLiteral("id")).toString().toStdString());
    return ids;
}

}  // namespace demo
