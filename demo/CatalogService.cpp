/*
 * Serves course and classroom data from JSON fixtures. install() binds six routes to one shared
 * service, with bundle() and mobileReviews() each serving two through their `kind` argument. The
 * methods load files through fixture() and read its status: anything but 200 sends them to a
 * shared default file or an empty list instead of an error. The service keeps no state of its own,
 * and files are read anew for each request.
 */
#include "demo/CatalogService.h"

#include "demo/JsonText.h"

#include <QJsonArray>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace demo {

namespace {

// Ids that pass become part of a fixture's file name, so nothing but 1 to 18 digits is let
// through.
bool isDigits(const std::string& text) {
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: it would match at each step and the loop would not
// end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A whole number from a query value; `fallback` when it is none.
int count(const std::string& text, int fallback) {
    // Nine digits fit in an int, while the 18 that isDigits() allows could make stoi() throw. A
    // sign is no digit, so "-5" gives the fallback and a parsed result is never negative.
    return isDigits(text) && text.size() <= 9 ? std::stoi(text) : fallback;
}

// A body that is not a JSON object gives an empty object, so later lookups find nothing rather
// than fail.
QJsonObject objectOf(const Reply& reply) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
}

}  // namespace

std::shared_ptr<CatalogService> CatalogService::install(SchoolServer& server, const Accounts& accounts) {
    // Each handler's copy of the shared_ptr keeps the service alive, but the server and the
    // accounts are held by reference and must outlive it.
    auto service = std::make_shared<CatalogService>(server, accounts);
    server.setHandler("GET", kLessonsPath, [service](const RecordedRequest& r) { return service->lessons(r); });
    server.setHandler("GET", kCourseColumnsPath,
                      [service](const RecordedRequest& r) { return service->courseColumns(r); });
    server.setHandler("POST", kCourseBundlePath,
                      [service](const RecordedRequest& r) { return service->bundle(r, "course"); });
    server.setHandler("POST", kClassroomBundlePath,
                      [service](const RecordedRequest& r) { return service->bundle(r, "classroom"); });
    server.setHandler("GET", kCourseReviewsPath,
                      [service](const RecordedRequest& r) { return service->mobileReviews(r, "course"); });
    server.setHandler("GET", kClassroomReviewsPath,
                      [service](const RecordedRequest& r) { return service->mobileReviews(r, "classroom"); });
    return service;
}

CatalogService::CatalogService(const SchoolServer& server, const Accounts& accounts)
    : server_(server), accounts_(accounts) {}

Reply CatalogService::lessons(const RecordedRequest& request) const {
    const std::string courseId = request.queryValue("courseId");
    if (isDigits(courseId)) {
        Reply reply = fixture("catalog/lessons/course_" + courseId + "_lessons.json");
        if (reply.status == 200)
            return reply;
    }
    // A course without a lessons file, or with an unusable id, gets an empty list with status 200,
    // not a 404.
    return Reply::json(200, R"({"resources": [], "total": 0})");
}

Reply CatalogService::courseColumns(const RecordedRequest& request) const {
    return fixture(request.queryValue("type") == "live" ? "catalog/live_columns.json"
                                                        : "courses/discovery_columns.json");
}

Reply CatalogService::bundle(const RecordedRequest& request, const std::string& kind) const {
    const bool course = kind == "course";
    // The form is asked first; an empty or missing id there falls back to the query.
    std::string id = request.formValue(course ? "courseId" : "id");
    if (id.empty())
        id = request.queryValue(course ? "courseId" : "id");
    const std::string own = "catalog/bundles/" + kind + "_" + id;
    // The 404 made here is never sent; it leads an unusable id into the same default as a missing
    // file.
    Reply reply = isDigits(id) ? fixture(own + ".json") : Reply::error(404, "not found", 404);
    if (reply.status != 200)
        return fixture(course ? "courses/get_course.json" : "catalog/bundles/get_classroom.json");
    // Status 200 above means the id was all digits, so `own` is a proper file name by now.
    const Reply member = fixture(own + "_member.json");
    const std::optional<Account> account = accounts_.findByToken(request.header("token"));
    // A request without a known token gets the bundle as its file has it, with no membership
    // added.
    if (member.status != 200 || !account)
        return reply;
    const QJsonObject memberRecord = objectOf(member);
    // Membership is shown only to the account it belongs to. The "userId" must be text: a JSON
    // number reads as an empty string and matches no account.
    if (memberRecord.value(QStringLiteral("userId")).toString().toStdString() != account->id)
        return reply;
    QJsonObject whole = objectOf(reply);
    // insert() replaces a "member" the bundle's file may already have.
    whole.insert(QStringLiteral("member"), memberRecord);
    return Reply::json(200, compactJson(whole));
}

Reply CatalogService::mobileReviews(const RecordedRequest& request, const std::string& kind) const {
    const bool course = kind == "course";
    const std::string id = request.queryValue(course ? "courseId" : "classRoomId");
    Reply reply = isDigits(id) ? fixture("catalog/reviews/" + kind + "_" + id + "_mobile_reviews.json")
                               : Reply::error(404, "not found", 404);
    // The default file is sent whole; start and limit apply only to a file of the item's own.
    if (reply.status != 200)
        return fixture(course ? "catalog/reviews/course_mobile_reviews.json"
                              : "catalog/reviews/classroom_mobile_reviews.json");
    const QJsonArray all = objectOf(reply).value(QStringLiteral("data")).toArray();
    const int start = count(request.queryValue("start"), 0);
    const int limit = count(request.queryValue("limit"), 10);
    QJsonArray page;
    // count() keeps both numbers below 10^9, so start + limit stays under 2 * 10^9 and fits in an
    // int. Of 25 reviews, start 20 and limit 10 give the last 5, with total 25.
    for (int i = start; i < all.size() && i < start + limit; ++i)
        page.append(all.at(i));
    return Reply::json(200, compactJson(QJsonObject{{QStringLiteral("data"), page},
                                                    {QStringLiteral("total"), static_cast<int>(all.size())}}));
}

Reply CatalogService::fixture(const std::string& relativePath) const {
    // Opened as binary so that the bytes reach the reply without line-end conversion.
    std::ifstream file(server_.fixturesDir() + "/" + relativePath, std::ios::binary);
    if (!file)
        return Reply::error(404, "not found", 404);
    std::ostringstream body;
    body << file.rdbuf();
    std::string text = body.str();
    std::string base = server_.baseUrl();
    // Removes the final slash so that "{{base}}/files" turns into an address with a single one.
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    replaceAll(text, "{{base}}", base);
    return Reply::json(200, std::move(text));
}

}  // namespace demo
