/*
 * Answers the list routes from JSON files that are read anew for each request, so an edited
 * fixture shows at once. friends passes its file through, searchUsers filters one, and
 * courseMembers reshapes the file its route was bound to. The set of member routes is fixed when
 * install scans the folder.
 */
#include "demo/ImListsService.h"

#include "demo/JsonText.h"
#include "demo/RecordedRequest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace demo {

namespace {

// A file that cannot be opened and an empty one give the same empty result.
QByteArray readFixture(const SchoolServer& server, const QString& relativePath) {
    QFile file(QString::fromStdString(server.fixturesDir()) + QLatin1Char('/') + relativePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

std::shared_ptr<ImListsService> ImListsService::install(SchoolServer& server) {
    auto service = std::make_shared<ImListsService>(server);
    server.setHandler("GET", kFriendsPath, [service](const RecordedRequest& r) { return service->friends(r); });
    server.setHandler("GET", kUsersPath, [service](const RecordedRequest& r) { return service->searchUsers(r); });
    const QDir members(QString::fromStdString(server.fixturesDir()) + QStringLiteral("/members"));
    for (const QString& name : members.entryList({QStringLiteral("course_*_members.json")}, QDir::Files)) {
        // Takes the text between the first two underscores: "course_12_members.json" gives "12".
        // An id therefore cannot hold an underscore itself.
        const QString id = name.section(QLatin1Char('_'), 1, 1);
        const QString fixture = QStringLiteral("members/") + name;
        server.setHandler("GET", "/api/courses/" + id.toStdString() + "/members",
                          [service, fixture](const RecordedRequest&) { return service->courseMembers(fixture); });
    }
    return service;
}

ImListsService::ImListsService(const SchoolServer& server) : server_(server) {}

// The bytes are not parsed, so odd elements in the fixture reach the client unchanged.
Reply ImListsService::friends(const RecordedRequest&) const {
    const QByteArray body = readFixture(server_, QStringLiteral("imlists/me_friends.json"));
    if (body.isEmpty())
        return Reply::error(404, "not found", 404);
    return Reply::json(200, body.toStdString());
}

Reply ImListsService::searchUsers(const RecordedRequest& request) const {
    const QString q = QString::fromStdString(request.queryValue("q"));
    const QJsonArray users = QJsonDocument::fromJson(readFixture(server_, QStringLiteral("imlists/users.json"))).array();
    QJsonArray byNickname;
    QJsonArray byMobile;
    QJsonArray byQQ;
    for (const QJsonValue user : users) {
        // An empty text is contained in every nickname and equals a missing mobile or qq, so it
        // has to be ruled out first.
        if (q.isEmpty() || !user.isObject())
            continue;
        const QJsonObject object = user.toObject();
        // The match is case-sensitive, and one user can land in several of the lists.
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

Reply ImListsService::courseMembers(const QString& fixture) const {
    // Drops the base address's final slash, as the fixture's own path brings one after "{{base}}".
    const QString base = QString::fromStdString(server_.baseUrl()).chopped(1);
    const QByteArray text = readFixture(server_, fixture).replace("{{base}}", base.toUtf8());
    QJsonObject reply = QJsonDocument::fromJson(text).object();
    // Also true when the file is missing, is not valid JSON or holds no object at the top.
    if (reply.isEmpty())
        return Reply::error(404, "not found", 404);
    reply.insert(QStringLiteral("resources"), reply.value(QStringLiteral("data")));
    // The fixture holds the total as text, so "25" becomes 25; a missing total, or one that is not
    // text, becomes 0.
    reply.insert(QStringLiteral("total"),
                 reply.value(QStringLiteral("paging")).toObject().value(QStringLiteral("total")).toString().toInt());
    return Reply::json(200, compactJson(reply));
}

}  // namespace demo
