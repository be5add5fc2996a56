/*
 * Turns one JSON text into a typed frame or an error, keeping no state between calls. Parsing
 * comes first, then the check for a top-level object, then a server error, and only then is the
 * command mapped to a kind that decides which further fields are filled. The raw object stays in
 * the frame for every kind, so kinds without fields of their own still carry their data.
 */
#include "TolvaneIM/TLIMFrame.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariantMap>

#include <cmath>

namespace {

using Kind = TLIMFrame::Kind;

Kind kindOf(const QString& command) {
    // Matching is exact and case-sensitive, so "Pong" or a missing "cmd", which reads as an empty
    // string, ends as Other rather than as an error.
    static const QList<std::pair<QLatin1String, Kind>> kinds{
        {QLatin1String("pong"), Kind::Pong},
        {QLatin1String("connected"), Kind::Connected},
        {QLatin1String("message"), Kind::Message},
        {QLatin1String("flashMessage"), Kind::FlashMessage},
        {QLatin1String("success"), Kind::Success},
        {QLatin1String("offlineMsg"), Kind::OfflineBatch},
        {QLatin1String("memberJoined"), Kind::MemberJoined},
        {QLatin1String("replace"), Kind::Replace},
    };
    for (const auto& [name, kind] : kinds) {
        if (command == name)
            return kind;
    }
    return Kind::Other;
}

// A message's "time" as a number, whether it came as a number or as text.
// Text reads "nan" too: it would break the sort's order, so it counts as 0
// like any other unreadable time.
double timeOf(const QJsonObject& message) {
    const QJsonValue time = message.value(QStringLiteral("time"));
    if (time.isDouble())
        return time.toDouble();
    bool ok = false;
    const double value = time.toString().toDouble(&ok);
    return ok && !std::isnan(value) ? value : 0;
}

// Keeps "code" and "message" only when they are text or numbers. An error that is not an object,
// such as a bare string, gives an empty info map.
os::Error serverError(const QJsonValue& error) {
    QVariantMap info;
    const QJsonObject object = error.toObject();
    for (const QString& key : {QStringLiteral("code"), QStringLiteral("message")}) {
        const QJsonValue value = object.value(key);
        if (value.isString() || value.isDouble())
            info.insert(key, value.toVariant());
    }
    return os::Error(kTLIMFrameErrorDomain, kTLIMFrameServerError, info);
}

void readOfflineBatch(TLIMFrame& frame) {
    const QJsonArray msgs = frame.object.value(QStringLiteral("msgs")).toArray();
    // Set before the early return, so a batch with no messages can still end the collection. Only
    // the text "finished" counts; a JSON true does not.
    frame.finishesCollection = frame.object.value(QStringLiteral("fin")).toString() == QLatin1String("finished");
    if (msgs.isEmpty())
        return;
    QList<TLIMOfflineMessage> messages;
    messages.reserve(msgs.size());
    for (const QJsonValue& element : msgs) {
        // An element that is not an object is no message.
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        // Messages stay in arrival order here, each paired with its numeric time: "12" and 12 both
        // give 12.
        messages.append({timeOf(object), TLMessage::modelObjectWithDictionary(object)});
    }
    frame.offlineMessages = std::move(messages);
}

}  // namespace

TLIMFrameReading TLIMReadFrame(const QByteArray& utf8) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return os::Error(kTLIMFrameErrorDomain, kTLIMFrameNotJson);
    if (!document.isObject())
        return os::Error(kTLIMFrameErrorDomain, kTLIMFrameNotObject);
    TLIMFrame frame;
    frame.object = document.object();
    // The key's presence alone decides, even with a null value, and it wins over any "cmd" beside
    // it.
    if (frame.object.contains(QStringLiteral("error")))
        return serverError(frame.object.value(QStringLiteral("error")));
    frame.command = frame.object.value(QStringLiteral("cmd")).toString();
    frame.kind = kindOf(frame.command);
    switch (frame.kind) {
    case Kind::Connected:
        // Only a JSON true confirms; 1 or "true" reads as false.
        frame.confirmed = frame.object.value(QStringLiteral("success")).toBool();
        break;
    case Kind::Message:
    case Kind::FlashMessage:
        frame.message = TLMessage::modelObjectWithDictionary(frame.object);
        break;
    case Kind::Success:
        frame.message = TLMessage::modelObjectWithDictionary(frame.object);
        frame.sentBody = frame.message->messageBody();
        break;
    case Kind::OfflineBatch:
        readOfflineBatch(frame);
        break;
    case Kind::Pong:
    case Kind::MemberJoined:
    case Kind::Replace:
    case Kind::Other:
        break;
    }
    return frame;
}

TLIMFrameReading TLIMReadFrame(const QString& text) { return TLIMReadFrame(text.toUtf8()); }
