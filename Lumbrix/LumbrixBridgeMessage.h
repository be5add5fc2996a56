#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The room page speaks to the SDK by navigating to "qzsdk://METHOD#JSON":
// these read such an address's parts as the engine hands them over
// (percent-encoded), without a page or a view.

// The JSON object the fragment holds, percent-decoded and read as UTF-8;
// nothing when it is empty, not JSON, or JSON other than an object.
std::optional<QJsonObject> lumbrixBridgeMessage(const QByteArray& encodedFragment);

// The method the host names. A host cannot hold ":", so the page writes each
// ":" of a method as "."; the engine lower-cases the host, so a method the
// bridge knows comes back in its own spelling.
QString lumbrixBridgeMethod(const QByteArray& encodedHost);
