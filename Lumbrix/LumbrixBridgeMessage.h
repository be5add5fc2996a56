#pragma once

#include "Lumbrix/LumbrixWireNames.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <variant>

// The room page speaks to the SDK by navigating to "qzsdk://METHOD#JSON":
// these read such an address's parts as the engine hands them over
// (percent-encoded), without a page or a view.

// One message of the page, read once: the method the bridge acts on (or
// the name no table holds), its name as the bridge delivers it, and the
// JSON object.
struct LumbrixPageMessage {
    std::variant<LumbrixPageMethod, LumbrixUnknownName> method;
    QString name;
    QJsonObject body;
};

// The message of a page address; nothing when its fragment holds no JSON
// object.
std::optional<LumbrixPageMessage> lumbrixReadPageMessage(const QByteArray& encodedHost, const QByteArray& encodedFragment);

// The JSON object the fragment holds, percent-decoded and read as UTF-8;
// nothing when it is empty, not JSON, or JSON other than an object.
std::optional<QJsonObject> lumbrixBridgeMessage(const QByteArray& encodedFragment);

// The method the host names. A host cannot hold ":", so the page writes each
// ":" of a method as "."; the engine lower-cases the host, so a method or
// room event the bridge knows comes back in its own spelling, any other as
// written.
QString lumbrixBridgeMethod(const QByteArray& encodedHost);

// A "broadcast" message: the room event named by its "cmd" (exactly as the
// page wrote it; `listed` tells whether the room's table holds it) and its
// "args". Nothing when "cmd" is not a text.
struct LumbrixBroadcast {
    QString name;
    bool listed = false;
    QJsonValue args;
};
std::optional<LumbrixBroadcast> lumbrixReadBroadcast(const QJsonObject& body);
