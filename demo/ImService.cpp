/*
 * Answers the IM routes with small JSON replies. The setters change the server list, its limit and
 * the app flag under the mutex, and later login and appIm calls take the same lock to read them.
 * The other replies depend on nothing but the request, so equal requests get equal answers.
 */
#include "demo/ImService.h"

#include "demo/JsonText.h"
#include "demo/RecordedRequest.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace demo {

std::shared_ptr<ImService> ImService::install(SchoolServer& server) {
    auto service = std::make_shared<ImService>();
    // The handlers share ownership of the service, so a test can change its settings through the
    // returned pointer while they use it.
    server.setHandler("POST", kSyncPath, [service](const RecordedRequest& r) { return service->sync(r); });
    server.setHandler("POST", kLoginPath, [service](const RecordedRequest& r) { return service->login(r); });
    server.setHandler("POST", kConversationsPath,
                      [service](const RecordedRequest& r) { return service->conversations(r); });
    server.setHandler("POST", kMembersPath, [service](const RecordedRequest& r) { return service->members(r); });
    server.setHandler("GET", kAppImPath, [service](const RecordedRequest& r) { return service->appIm(r); });
    return service;
}

void ImService::setServers(Servers servers) {
    std::lock_guard lock(mutex_);
    servers_ = std::move(servers);
}

// Zero or a negative count means no limit.
void ImService::setServersPerReply(int count) {
    std::lock_guard lock(mutex_);
    perReply_ = count;
}

void ImService::setAppImEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    appImEnabled_ = enabled;
}

Reply ImService::appIm(const RecordedRequest&) const {
    std::lock_guard lock(mutex_);
    return Reply::json(200, compactJson({{QStringLiteral("enabled"), appImEnabled_}}));
}

Reply ImService::sync(const RecordedRequest&) const {
    return Reply::json(200, compactJson({{QStringLiteral("success"), true}}));
}

// Returns the servers the client has not listed in "ignoreServers". Empty parts are skipped, so a
// missing or empty value ignores nothing.
Reply ImService::login(const RecordedRequest& request) const {
    const QStringList ignored =
        QString::fromStdString(request.formValue("ignoreServers")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::lock_guard lock(mutex_);
    QJsonObject servers;
    for (const auto& [key, address] : servers_) {
        if (ignored.contains(QString::fromStdString(key)))
            continue;
        // Ignored servers do not use up the limit: with a, b and c in that order, a limit of 1 and
        // "a" ignored, the reply holds b.
        if (perReply_ > 0 && servers.size() >= perReply_)
            break;
        servers.insert(QString::fromStdString(key), QString::fromStdString(address));
    }
    return Reply::json(200, compactJson({{QStringLiteral("servers"), servers}}));
}

Reply ImService::conversations(const RecordedRequest& request) const {
    QStringList ids =
        QString::fromStdString(request.formValue("memberIds")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (ids.isEmpty())
        return Reply::error(400, "memberIds missing", 400);
    // Sorting makes the number independent of the order asked: "7,3" and "3,7" both give
    // "conv-3-7". The order is that of text, so "10" comes before "9".
    std::sort(ids.begin(), ids.end());
    return Reply::json(200, compactJson({{QStringLiteral("no"), QStringLiteral("conv-") + ids.join(QLatin1Char('-'))}}));
}

Reply ImService::members(const RecordedRequest& request) const {
    const std::string id = request.formValue("targetId");
    const std::string type = request.formValue("targetType");
    // Both parts go into the number, as in "course-12" for type "course" and id "12".
    if (id.empty() || type.empty())
        return Reply::error(400, "target missing", 400);
    return Reply::json(200, compactJson({{QStringLiteral("convNo"), QString::fromStdString(type + "-" + id)}}));
}

}  // namespace demo
