/*
 * Turns the raw host and fragment of a page address into a typed message. The fragment is decoded
 * into a JSON object, the host into a method looked up in the wire-name tables, and a broadcast's
 * body can then be read further into a room event. Input that does not fit yields an empty
 * optional, whereas an unknown method name is kept and passed on.
 */
#include "Lumbrix/LumbrixBridgeMessage.h"

#include <QJsonDocument>

std::optional<QJsonObject> lumbrixBridgeMessage(const QByteArray& encodedFragment) {
    // Through text: a byte sequence that is not UTF-8 stands as U+FFFD.
    const QByteArray text = QString::fromUtf8(QByteArray::fromPercentEncoding(encodedFragment)).toUtf8();
    if (text.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

namespace {

QString decodedMethod(const QByteArray& encodedHost) {
    // Decoding comes first, so a dot written as "%2E" is turned into a colon as well: "a.b" and
    // "a%2Eb" both give "a:b".
    QString method = QString::fromUtf8(QByteArray::fromPercentEncoding(encodedHost));
    method.replace(QLatin1Char('.'), QLatin1Char(':'));
    return method;
}

// The method and its spelling: the table's for a method or room event it
// holds, as written for any other.
std::pair<std::variant<LumbrixPageMethod, LumbrixUnknownName>, QString> methodOf(const QByteArray& encodedHost) {
    const QString written = decodedMethod(encodedHost);
    auto method = lumbrixPageMethodNamed(written);
    if (const LumbrixPageMethod* known = std::get_if<LumbrixPageMethod>(&method)) {
        // All room events share this one enum value, so their spelling has to come from the room
        // table instead of lumbrixWireName.
        if (*known == LumbrixPageMethod::RoomEvent)
            return {method, lumbrixRoomEventNamed(written).value_or(written)};
        return {method, lumbrixWireName(*known)};
    }
    return {method, written};
}

}  // namespace

QString lumbrixBridgeMethod(const QByteArray& encodedHost) { return methodOf(encodedHost).second; }

std::optional<LumbrixPageMessage> lumbrixReadPageMessage(const QByteArray& encodedHost, const QByteArray& encodedFragment) {
    std::optional<QJsonObject> body = lumbrixBridgeMessage(encodedFragment);
    if (!body)
        return std::nullopt;
    auto [method, name] = methodOf(encodedHost);
    return LumbrixPageMessage{std::move(method), std::move(name), std::move(*body)};
}

std::optional<LumbrixBroadcast> lumbrixReadBroadcast(const QJsonObject& body) {
    const QJsonValue command = body.value(QStringLiteral("cmd"));
    if (!command.isString())
        return std::nullopt;
    LumbrixBroadcast broadcast;
    broadcast.name = command.toString();
    // Listed only if the table returns the very same spelling: a name it lacks gives an empty
    // optional, which equals no string, and one differing in case compares unequal.
    broadcast.listed = lumbrixRoomEventNamed(broadcast.name) == broadcast.name;
    // Missing "args" leave an undefined value here; the broadcast is still returned.
    broadcast.args = body.value(QStringLiteral("args"));
    return broadcast;
}
