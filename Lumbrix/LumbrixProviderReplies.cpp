/*
 * Turns reply bytes into JSON and picks stream addresses, a token and a media link out of it,
 * keeping no state between calls. Raw bodies enter through getReply() or commandReply(); the
 * object from lineList() is what lineAddress() and operatorAddress() later index through lineAt().
 * A missing or wrongly typed level turns into Qt's empty object, array or undefined value, so a
 * malformed reply ends as an empty text or nullopt.
 */
#include "Lumbrix/LumbrixProviderReplies.h"

#include "os/net/JsonFragment.h"

#include <QJsonArray>

namespace {

// Line `index` of a line list reply, or nothing outside the list.
std::optional<QJsonObject> lineAt(const QJsonObject& lines, qint64 index) {
    // A missing or non-array "data" reads as an empty array, so every index then falls outside it.
    const QJsonArray list = lines.value(QStringLiteral("data")).toArray();
    if (index < 0 || index >= list.size() || !list.at(index).isObject())
        return std::nullopt;
    return list.at(index).toObject();
}

// The text under `key`, or nothing when it is absent or not a text.
std::optional<QString> textAt(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// The headers follow the status line with no trailing line break: status 502 with one header A of
// value b gives "HTTP/1.1 502\r\nA: b". Latin-1 maps each byte to one character, so no header byte
// is lost.
QString statusText(int status, const LumbrixProviderReplies::Headers& headers) {
    QString text = QStringLiteral("HTTP/1.1 %1").arg(status);
    for (const auto& [name, value] : headers)
        text += QStringLiteral("\r\n") + QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value);
    return text;
}

}  // namespace

namespace LumbrixProviderReplies {

QJsonValue getReply(const QByteArray& body) {
    return os::net::parseJSONFragment(body).value_or(QJsonValue(QJsonValue::Undefined));
}

QJsonValue commandReply(int status, const Headers& headers, const QByteArray& body) {
    // JSON wins whatever the status is, so an error the provider describes itself reaches the
    // caller unchanged.
    if (const std::optional<QJsonValue> json = os::net::parseJSONFragment(body))
        return *json;
    return QJsonObject{{QStringLiteral("code"), status}, {QStringLiteral("msg"), statusText(status, headers)}};
}

QJsonObject lineList(const QJsonValue& reply) { return reply.toObject(); }

QString lineAddress(const QJsonObject& lines, qint64 index) {
    const std::optional<QJsonObject> line = lineAt(lines, index);
    if (!line)
        return {};
    const QJsonObject stream = line->value(QStringLiteral("stream")).toObject();
    const auto host = textAt(stream.value(QStringLiteral("hosts")).toObject(), QStringLiteral("rtmp"));
    const auto domain = textAt(stream, QStringLiteral("domain"));
    const auto app = textAt(stream, QStringLiteral("app"));
    const auto path = textAt(stream, QStringLiteral("path"));
    // All four parts must be texts, but either the host or the domain may be empty, as long as the
    // other is not.
    if (!host || !domain || !app || !path || (host->isEmpty() && domain->isEmpty()))
        return {};
    // The host and the domain run together: the provider splits a host name.
    QString address = QStringLiteral("rtmp://") + *host + *domain + QLatin1Char('/') + *app + QLatin1Char('/') + *path;
    const QString query = textAt(stream, QStringLiteral("query")).value_or(QString());
    if (!query.isEmpty())
        address += QLatin1Char('?') + query;
    return address;
}

QString operatorAddress(const QJsonObject& packet, const QJsonObject& lines, qint64 index) {
    const QJsonArray servers = packet.value(QStringLiteral("data")).toArray();
    const std::optional<QJsonObject> line = lineAt(lines, index);
    if (servers.isEmpty() || !servers.first().isString() || !line)
        return {};
    const QString server = servers.first().toString();
    const QJsonObject stream = line->value(QStringLiteral("stream")).toObject();
    const auto host = textAt(*line, QStringLiteral("host"));
    const auto app = textAt(stream, QStringLiteral("app"));
    const auto path = textAt(stream, QStringLiteral("path"));
    if (server.isEmpty() || !host || !app || !path)
        return {};
    // The four-text arg() replaces all places in one pass, so a "%2" inside a server or path is
    // not taken for a placeholder.
    return QStringLiteral("rtmp://%1/%2/%3/%4").arg(server, *host, *app, *path);
}

std::optional<QString> accessToken(const QJsonValue& reply) {
    const QJsonValue token = reply.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("access_token"));
    // An empty text counts as a token here; only a missing or non-text value gives nullopt.
    return token.isString() ? std::optional<QString>(token.toString()) : std::nullopt;
}

std::optional<QString> firstLetvUrl(const QJsonValue& reply) {
    const QJsonArray list = reply.toObject().value(QStringLiteral("data")).toArray();
    // An empty list gives a null value, which fails the text test below like any other non-text
    // item.
    const QJsonValue first = list.isEmpty() ? QJsonValue() : list.first();
    return first.isString() ? std::optional<QString>(first.toString()) : std::nullopt;
}

}  // namespace LumbrixProviderReplies
