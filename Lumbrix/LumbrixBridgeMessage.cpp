#include "Lumbrix/LumbrixBridgeMessage.h"

#include <QJsonDocument>
#include <QStringList>

namespace {

// The control and event methods the bridge knows.
const QStringList& knownMethods() {
    static const QStringList methods = {
        "config",      "audioStart",   "audioStop", "cameraStart",  "cameraStop",   "live:desktop:start",
        "live:desktop:stop", "live:video:sections", "live:camera:sections", "live:mode:change", "cameraShow",
        "cameraHide",  "mediaStop",    "play",      "callback",     "broadcast",    "live:start",
        "live:stop",   "getOperators", "setOperator", "live:info",
    };
    return methods;
}

}  // namespace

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

QString lumbrixBridgeMethod(const QByteArray& encodedHost) {
    QString method = QString::fromUtf8(QByteArray::fromPercentEncoding(encodedHost));
    method.replace(QLatin1Char('.'), QLatin1Char(':'));
    for (const QString& name : knownMethods())
        if (name.compare(method, Qt::CaseInsensitive) == 0)
            return name;
    return method;
}
