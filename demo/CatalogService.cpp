#include "demo/CatalogService.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace demo {

namespace {

bool isDigits(const std::string& text) {
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::shared_ptr<CatalogService> CatalogService::install(SchoolServer& server) {
    auto service = std::make_shared<CatalogService>(server);
    server.setHandler("GET", kLessonsPath, [service](const RecordedRequest& r) { return service->lessons(r); });
    server.setHandler("GET", kCourseColumnsPath,
                      [service](const RecordedRequest& r) { return service->courseColumns(r); });
    return service;
}

CatalogService::CatalogService(const SchoolServer& server) : server_(server) {}

Reply CatalogService::lessons(const RecordedRequest& request) const {
    const std::string courseId = request.queryValue("courseId");
    if (isDigits(courseId)) {
        Reply reply = fixture("catalog/lessons/course_" + courseId + "_lessons.json");
        if (reply.status == 200)
            return reply;
    }
    return Reply::json(200, R"({"resources": [], "total": 0})");
}

Reply CatalogService::courseColumns(const RecordedRequest& request) const {
    return fixture(request.queryValue("type") == "live" ? "catalog/live_columns.json"
                                                        : "courses/discovery_columns.json");
}

Reply CatalogService::fixture(const std::string& relativePath) const {
    std::ifstream file(server_.fixturesDir() + "/" + relativePath, std::ios::binary);
    if (!file)
        return Reply::error(404, "not found", 404);
    std::ostringstream body;
    body << file.rdbuf();
    std::string text = body.str();
    std::string base = server_.baseUrl();
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    replaceAll(text, "{{base}}", base);
    return Reply::json(200, std::move(text));
}

}  // namespace demo
