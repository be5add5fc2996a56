/*
 * Answers a mock school's requests for a student's favourites and joined plans. install() builds
 * one service and binds its methods to the server's routes; the constructor fills three JSON
 * lists, which the handlers page through and remove from under one mutex. Each handler checks the
 * token first, then works on those lists or, for the joined plans, on fixture files read afresh
 * per request. Stored entries carry the placeholder "{{base}}", which is replaced by the server's
 * address only in the copy sent out. The lists belong to the service instance, not to an account,
 * so a removal shows for every known token.
 */
#include "demo/MeListsService.h"

#include "demo/JsonText.h"
#include "demo/RecordedRequest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <mutex>

namespace demo {

// The handlers and the id getters touch the lists only with the mutex held; the constructor fills
// them without it. Const methods can lock it because State is reached through a pointer.
struct MeListsService::State {
    std::mutex mutex;
    QJsonArray courseSets;
    QJsonArray liveCourses;
    QJsonArray normalCourses;
};

namespace {

const char* const kSetTitles[] = {"摄影", "写作", "数据分析", "英语口语", "职场沟通", "产品设计"};

// Builds an entry from its id alone, so each start gives the same data. For id 201, 201 % 6 = 3
// picks the fourth title and 201 - 200 = 1 numbers it: "英语口语专题 1"; 201 % 17 = 14 makes the student
// count "44". Ids divisible by 5, such as 205, become live. The id must stay text, as the lookups
// below read it with toString(), which gives an empty string for a JSON number.
QJsonObject favoriteCourseSet(int id) {
    const QString key = QString::number(id);
    return {{QStringLiteral("id"), key},
            {QStringLiteral("title"), QStringLiteral("%1专题 %2").arg(QString::fromUtf8(kSetTitles[id % 6])).arg(id - 200)},
            {QStringLiteral("summary"), QStringLiteral("<p>收藏的课程 %1 &amp; 练习</p>").arg(id - 200)},
            {QStringLiteral("type"), id % 5 == 0 ? QStringLiteral("live") : QStringLiteral("normal")},
            {QStringLiteral("studentNum"), QString::number(30 + id % 17)},
            {QStringLiteral("cover"), QJsonObject{{QStringLiteral("large"), QStringLiteral("{{base}}/files/course_set/1-large.jpg")},
                                                  {QStringLiteral("middle"), QStringLiteral("{{base}}/files/course_set/1-middle.jpg")}}}};
}

// Only the title and type depend on `live`. For id 301 the student count is 10 + 301 % 13 = 12,
// kept as text.
QJsonObject favoriteCourse(int id, bool live) {
    return {{QStringLiteral("id"), QString::number(id)},
            {QStringLiteral("title"), (live ? QStringLiteral("直播课 %1") : QStringLiteral("收藏课程 %1")).arg(id)},
            {QStringLiteral("about"), QStringLiteral("<p>课程 %1 的介绍</p>").arg(id)},
            {QStringLiteral("type"), live ? QStringLiteral("live") : QStringLiteral("normal")},
            {QStringLiteral("studentNum"), QString::number(10 + id % 13)},
            {QStringLiteral("middlePicture"), QStringLiteral("{{base}}/files/course/1-middle.jpg")}};
}

// The demo student's progress in the joined plans: under way, finished, live.
const char* learnedTasks(int planId) {
    // Plans without a case, here 2, 4 and 6, count as not started.
    switch (planId) {
    case 1: return "2";
    case 3: return "4";
    case 5: return "1";
    default: return "0";
    }
}

// A page of `all`, with "{{base}}" filled in every text.
QJsonArray page(const QJsonArray& all, int start, int limit, const QString& base) {
    QJsonArray out;
    // A window past the end is cut short: of 23 entries, start 20 and limit 10 give indexes 20 to
    // 22, and start 23 gives an empty array.
    for (int i = start; i < all.size() && i < start + limit; ++i) {
        // Going through the JSON text fills placeholders at any depth, such as those inside
        // "cover", without naming keys. The base must hold nothing that needs JSON escaping: a
        // quote would break the text, and the reparsed entry would be an empty object.
        const QString text = QString::fromUtf8(QJsonDocument(all.at(i).toObject()).toJson(QJsonDocument::Compact));
        out.append(QJsonDocument::fromJson(QString(text).replace(QStringLiteral("{{base}}"), base).toUtf8()).object());
    }
    return out;
}

std::vector<std::string> ids(const QJsonArray& list) {
    std::vector<std::string> out;
    for (const QJsonValue entry : list)
        out.push_back(entry.toObject().value(QStringLiteral("id")).toString().toStdString());
    return out;
}

}  // namespace

std::shared_ptr<MeListsService> MeListsService::install(SchoolServer& server, Accounts& accounts) {
    // Each handler's lambda holds a copy of this pointer, so the service lives on with the
    // handlers even if the caller drops the returned one. It keeps plain references to the server
    // and the accounts, which must outlive its use.
    auto service = std::make_shared<MeListsService>(server, accounts);
    server.setHandler("GET", "/api/me/favorite_course_sets",
                      [service](const RecordedRequest& r) { return service->favoriteCourseSets(r); });
    // The id is part of the path, so each initial id gets its own route with the key bound into
    // the lambda. The route stays after a removal, which is how a repeated DELETE still reaches
    // the handler and gets false.
    for (int id = 201; id < 201 + kFavoriteCourseSetCount; ++id) {
        const std::string key = std::to_string(id);
        server.setHandler("DELETE", "/api/me/favorite_course_sets/" + key,
                          [service, key](const RecordedRequest& r) { return service->deleteFavoriteCourseSet(r, key); });
    }
    server.setHandler("GET", "/mapi_v2/Course/getFavoriteLiveCourse",
                      [service](const RecordedRequest& r) { return service->favoriteCourses(r, true); });
    server.setHandler("GET", "/mapi_v2/Course/getFavoriteNormalCourse",
                      [service](const RecordedRequest& r) { return service->favoriteCourses(r, false); });
    server.setHandler("POST", "/mapi_v2/Course/unFavoriteCourse",
                      [service](const RecordedRequest& r) { return service->unFavoriteCourse(r); });
    server.setHandler("GET", "/api/me/courses", [service](const RecordedRequest& r) { return service->myCourses(r); });
    return service;
}

MeListsService::MeListsService(const SchoolServer& server, Accounts& accounts)
    : server_(server), accounts_(accounts), state_(std::make_shared<State>()) {
    for (int id = 201; id < 201 + kFavoriteCourseSetCount; ++id)
        state_->courseSets.append(favoriteCourseSet(id));
    // The two course ranges must stay disjoint, because unFavoriteCourse() searches both lists by
    // id alone. With more than 10 live courses this range would run into 311.
    for (int id = 301; id < 301 + kFavoriteLiveCount; ++id)
        state_->liveCourses.append(favoriteCourse(id, true));
    for (int id = 311; id < 311 + kFavoriteNormalCount; ++id)
        state_->normalCourses.append(favoriteCourse(id, false));
}

// Only the account's existence counts; which account it is does not change the answer.
bool MeListsService::knownToken(const RecordedRequest& request, const char* header) const {
    return accounts_.findByToken(request.header(header)).has_value();
}

std::string MeListsService::base() const {
    std::string url = server_.baseUrl();
    // Drops the last character whatever it is: the placeholders are followed by a slash of their
    // own, so the address goes in without its trailing one. The URL must not be empty, as
    // pop_back() on an empty string is undefined.
    url.pop_back();
    return url;
}

Reply MeListsService::favoriteCourseSets(const RecordedRequest& request) const {
    if (!knownToken(request, "X-Auth-Token"))
        return Reply::error(kErrorNotLoggedIn, "用户未登录", 401);
    const int offset = request.queryCount("offset", 0);
    // The floor of 1 applies before the limit is used, so the value echoed under "paging" is the
    // one the page was cut with.
    const int limit = std::max(1, request.queryCount("limit", 10));
    // Page and total are taken under one lock, so a removal on another thread cannot come between
    // them.
    std::lock_guard<std::mutex> lock(state_->mutex);
    const int total = state_->courseSets.size();
    return Reply::json(200, compactJson({{QStringLiteral("data"), page(state_->courseSets, offset, limit, QString::fromStdString(base()))},
                                         {QStringLiteral("paging"), QJsonObject{{QStringLiteral("total"), total},
                                                                                {QStringLiteral("offset"), offset},
                                                                                {QStringLiteral("limit"), limit}}}}));
}

Reply MeListsService::deleteFavoriteCourseSet(const RecordedRequest& request, const std::string& id) {
    if (!knownToken(request, "X-Auth-Token"))
        return Reply::error(kErrorNotLoggedIn, "用户未登录", 401);
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The id is the one bound to the route, not read from the request. The loop returns right
    // after removeAt(), since the later entries have then moved down one index.
    for (int i = 0; i < state_->courseSets.size(); ++i) {
        if (state_->courseSets.at(i).toObject().value(QStringLiteral("id")).toString().toStdString() == id) {
            state_->courseSets.removeAt(i);
            return Reply::json(200, R"({"success":true})");
        }
    }
    return Reply::json(200, R"({"success":false})");
}

Reply MeListsService::favoriteCourses(const RecordedRequest& request, bool live) const {
    if (!knownToken(request, "token"))
        return Reply::error(kErrorNotLoggedIn, "用户未登录");
    const int start = request.queryCount("start", 0);
    const int limit = std::max(1, request.queryCount("limit", 10));
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Both arms are lvalues of the same type, so this refers to the stored list without copying it
    // and may be used only while the lock is held.
    const QJsonArray& all = live ? state_->liveCourses : state_->normalCourses;
    return Reply::json(200, compactJson({{QStringLiteral("data"), page(all, start, limit, QString::fromStdString(base()))},
                                         {QStringLiteral("total"), static_cast<int>(all.size())}}));
}

Reply MeListsService::unFavoriteCourse(const RecordedRequest& request) {
    if (!knownToken(request, "token"))
        return Reply::error(kErrorNotLoggedIn, "用户未登录");
    const QString id = QString::fromStdString(request.formValue("courseId"));
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Looping over pointers makes removeAt() act on the stored lists; looping over values would
    // change copies.
    for (QJsonArray* list : {&state_->liveCourses, &state_->normalCourses}) {
        for (int i = 0; i < list->size(); ++i) {
            if (list->at(i).toObject().value(QStringLiteral("id")).toString() == id) {
                list->removeAt(i);
                return Reply::json(200, "true");
            }
        }
    }
    return Reply::json(200, compactJson({{QStringLiteral("message"), QStringLiteral("该课程未收藏")}}));
}

Reply MeListsService::myCourses(const RecordedRequest& request) const {
    if (!knownToken(request, "X-Auth-Token"))
        return Reply::error(kErrorNotLoggedIn, "用户未登录", 401);
    if (request.queryValue("offset").empty()) {
        // The messages tab's course groups ask by relation alone; the second
        // generation's learning lists keep their fixture.
        const std::string relation = request.queryValue("relation");
        // The relation enters the file name only when it equals one of the two words; other values
        // fall back to the general fixture.
        const bool groups = request.queryValue("start").empty() && (relation == "learn" || relation == "teaching");
        QFile fixture(QString::fromStdString(server_.fixturesDir() +
                                             (groups ? "/courses/me_courses_" + relation + ".json"
                                                     : std::string("/courses/me_courses.json"))));
        if (!fixture.open(QIODevice::ReadOnly))
            return Reply::error(500, "fixture missing", 500);
        // The placeholder is replaced in the raw text and the file is not parsed, so a malformed
        // fixture goes out as it stands.
        return Reply::json(200, QString::fromUtf8(fixture.readAll()).replace(QStringLiteral("{{base}}"), QString::fromStdString(base())).toStdString());
    }
    // The joined plans are the school's own: each row is the record its
    // course page fetches, so a row opens the course it names.
    QJsonArray plans;
    // Every plan is read before paging, so one missing or malformed file gives a 500 even when its
    // row lies outside the requested page. The array is local, so no lock is needed.
    for (int id = 1; id <= kJoinedPlanCount; ++id) {
        QFile fixture(QString::fromStdString(server_.fixturesDir()) + QStringLiteral("/catalog/plans/plan_%1.json").arg(id));
        const QJsonDocument plan = fixture.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(fixture.readAll()) : QJsonDocument();
        if (!plan.isObject())
            return Reply::error(500, "fixture missing", 500);
        QJsonObject joined = plan.object();
        // insert() replaces a "learnedNum" already in the fixture.
        joined.insert(QStringLiteral("learnedNum"), QString::fromLatin1(learnedTasks(id)));
        plans.append(joined);
    }
    const int offset = request.queryCount("offset", 0);
    const int limit = std::max(1, request.queryCount("limit", 10));
    // The total may be the constant because the loop returns early unless all the plans were
    // added. Offset 4 with limit 10 gives plans 5 and 6.
    return Reply::json(200, compactJson({{QStringLiteral("data"), page(plans, offset, limit, QString::fromStdString(base()))},
                                         {QStringLiteral("paging"), QJsonObject{{QStringLiteral("total"), kJoinedPlanCount},
                                                                                {QStringLiteral("offset"), offset},
                                                                                {QStringLiteral("limit"), limit}}}}));
}

std::vector<std::string> MeListsService::favoriteCourseSetIds() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return ids(state_->courseSets);
}

// Live courses come first, then the ordinary ones, each in list order.
std::vector<std::string> MeListsService::favoriteCourseIds() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<std::string> out = ids(state_->liveCourses);
    for (const std::string& id : ids(state_->normalCourses))
        out.push_back(id);
    return out;
}

}  // namespace demo
