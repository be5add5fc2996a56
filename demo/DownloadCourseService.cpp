/*
 * Answers the download screens' POST routes from JSON files, chosen by the course or lesson id in
 * the request. The handlers made by install share one service object, which reads a fixture anew
 * for each request, so it keeps no state between calls. An id without a file takes a different way
 * out per route: an error for the lesson list, a shared lesson for a single lesson, and the
 * catalogue's own answer for a course bundle.
 */
#include "demo/DownloadCourseService.h"

#include "demo/JsonText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace demo {
namespace {

// Ids become part of a file name, so this check runs before a path is built: "21" passes, while
// "../21" and an empty id do not.
bool isDigitRun(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The form field wins; the query is consulted when the field is absent or empty.
std::string courseIdOf(const RecordedRequest& request) {
    const std::string id = request.formValue("courseId");
    return id.empty() ? request.queryValue("courseId") : id;
}

}  // namespace

std::shared_ptr<DownloadCourseService> DownloadCourseService::install(SchoolServer& server, const Accounts& accounts) {
    auto service = std::make_shared<DownloadCourseService>(server, accounts);
    // Each handler holds a shared pointer, so the service lives on even if the caller discards the
    // returned one.
    server.setHandler("POST", kDownLessonsPath, [service](const RecordedRequest& r) { return service->downLessons(r); });
    server.setHandler("POST", kCourseBundlePath, [service](const RecordedRequest& r) { return service->courseBundle(r); });
    server.setHandler("POST", kLessonPath, [service](const RecordedRequest& r) { return service->lesson(r); });
    return service;
}

DownloadCourseService::DownloadCourseService(const SchoolServer& server, const Accounts& accounts)
    : server_(server), accounts_(accounts), catalog_(server, accounts) {}

std::optional<std::string> DownloadCourseService::fixture(const std::string& name) const {
    return fixtureAt("downloads/" + name);
}

std::optional<std::string> DownloadCourseService::fixtureAt(const std::string& relativePath) const {
    std::ifstream file(server_.fixturesDir() + "/" + relativePath, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream body;
    body << file.rdbuf();
    std::string text = body.str();
    std::string base = server_.baseUrl();
    // Drops a trailing slash so that "{{base}}/x" does not turn into an address with two slashes.
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    // The search resumes after the inserted address, so replaced text is not scanned again. The 8
    // in the replacement is the length of "{{base}}".
    for (size_t at = text.find("{{base}}"); at != std::string::npos; at = text.find("{{base}}", at + base.size()))
        text.replace(at, 8, base);
    return text;
}

Reply DownloadCourseService::downLessons(const RecordedRequest& request) const {
    const std::string id = courseIdOf(request);
    const std::optional<std::string> body = isDigitRun(id) ? fixture("down_lessons_" + id + ".json") : std::nullopt;
    if (!body)
        return Reply::error(kErrorNotFound, "课程不存在");
    return Reply::json(200, *body);
}

Reply DownloadCourseService::lesson(const RecordedRequest& request) const {
    std::string id = request.formValue("lessonId");
    if (id.empty())
        id = request.queryValue("lessonId");
    std::optional<std::string> body = isDigitRun(id) ? fixture("lesson_" + id + ".json") : std::nullopt;
    if (!body)
        body = fixtureAt("lessons/lesson_1.json");
    if (!body)
        return Reply::error(kErrorNotFound, "课时不存在");
    return Reply::json(200, *body);
}

Reply DownloadCourseService::courseBundle(const RecordedRequest& request) const {
    const std::string id = courseIdOf(request);
    const std::optional<std::string> bundle = isDigitRun(id) ? fixture("course_" + id + ".json") : std::nullopt;
    if (!bundle)
        return catalog_.bundle(request, "course");
    const std::optional<std::string> member = fixture("course_" + id + "_member.json");
    const std::optional<Account> account = accounts_.findByToken(request.header("token"));
    if (!member || !account)
        return Reply::json(200, *bundle);
    const QJsonObject memberRecord = QJsonDocument::fromJson(QByteArray::fromStdString(*member)).object();
    // The userId has to be a JSON string: a number would read as empty text here and not match the
    // account. A mismatch returns the plain bundle, not an error.
    if (memberRecord.value(QStringLiteral("userId")).toString().toStdString() != account->id)
        return Reply::json(200, *bundle);
    QJsonObject whole = QJsonDocument::fromJson(QByteArray::fromStdString(*bundle)).object();
    whole.insert(QStringLiteral("member"), memberRecord);
    return Reply::json(200, compactJson(whole));
}

}  // namespace demo
