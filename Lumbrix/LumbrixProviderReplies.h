#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// What the SDK reads out of the provider's replies, from their bytes on and
// without a network: a reply body's JSON, the network page's line list and
// operator replies, and the command API's replies.
namespace LumbrixProviderReplies {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// A GET reply's body as the HTTP helper hands it on: its JSON (a bare
// scalar too), undefined when it is not JSON.
QJsonValue getReply(const QByteArray& body);
// A POST reply (a command, the access page): its JSON, or, when the body is
// not JSON, {"code": status, "msg": the status line and the headers}.
QJsonValue commandReply(int status, const Headers& headers, const QByteArray& body);

// The network page's line list ("act=list") as the session keeps it: the
// reply's object, or an empty one.
QJsonObject lineList(const QJsonValue& reply);
// The address of line `index` of `lines` in its own form:
// rtmp://<hosts.rtmp><domain>/<app>/<path>[?<query>]; empty when the line
// or a part of it is missing.
QString lineAddress(const QJsonObject& lines, qint64 index);
// An operator reply ("act=get") for line `index` of `lines`: the line
// through the reply's first server, rtmp://<server>/<line host>/<app>/<path>;
// empty when the reply or the line lacks a part of it.
QString operatorAddress(const QJsonObject& packet, const QJsonObject& lines, qint64 index);

// "user.access": the reply's data.access_token, when it is a text.
std::optional<QString> accessToken(const QJsonValue& reply);
// "letv.urls": the first item of the reply's data, when it is a text.
std::optional<QString> firstLetvUrl(const QJsonValue& reply);

}  // namespace LumbrixProviderReplies
