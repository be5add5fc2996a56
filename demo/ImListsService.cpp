#include "demo/ImListsService.h"

#include "demo/JsonText.h"
#include "demo/RecordedRequest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace demo {

namespace {

QByteArray readFixture(const SchoolServer& server, const char* relativePath) {
    QFile file(QString::fromStdString(server.fixturesDir()) + QLatin1Char('/') + QLatin1String(relativePath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

std::shared_ptr<ImListsService> ImListsService::install(SchoolServer& server) {
    auto service = std::make_shared<ImListsService>(server);
    server.setHandler("GET", kFriendsPath, [service](const RecordedRequest& r) { return service->friends(r); });
    server.setHandler("GET", kUsersPath, [service](const RecordedRequest& r) { return service->searchUsers(r); });
    return service;
}

ImListsService::ImListsService(const SchoolServer& server) : server_(server) {}

Reply ImListsService::friends(const RecordedRequest&) const {
    const QByteArray body = readFixture(server_, "imlists/me_friends.json");
    if (body.isEmpty())
        return Reply::error(404, "not found", 404);
    return Reply::json(200, body.toStdString());
}

Reply ImListsService::searchUsers(const RecordedRequest& request) const {
    const QString q = QString::fromStdString(request.queryValue("q"));
    const QJsonArray users = QJsonDocument::fromJson(readFixture(server_, "imlists/users.json")).array();
    QJsonArray byNickname;
    QJsonArray byMobile;
    QJsonArray byQQ;
    for (const QJsonValue user : users) {
        if (q.isEmpty() || !user.isObject())
            continue;
        const QJsonObject object = user.toObject();
        if (object.value(QStringLiteral("nickname")).toString().contains(q))
            byNickname.append(object);
        if (object.value(QStringLiteral("mobile")).toString() == q)
            byMobile.append(object);
        if (object.value(QStringLiteral("qq")).toString() == q)
            byQQ.append(object);
    }
    return Reply::json(200, compactJson({{QStringLiteral("nickname"), byNickname},
                                         {QStringLiteral("mobile"), byMobile},
                                         {QStringLiteral("qq"), byQQ}}));
}

}  // namespace demo
