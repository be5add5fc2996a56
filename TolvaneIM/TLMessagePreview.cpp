/*
 * Turns a message's type and JSON body into the one line shown in its conversation row.
 * TLMessagePreviewOf picks the branch by type: a text is cut to length, image and audio become
 * fixed localized labels, and cards and pushes are opened to read a field. A card or push body may
 * arrive as an object or as a string that holds JSON, so both go through objectOf first. Only the
 * "text" branch cuts its result.
 */
#include "TolvaneIM/TLMessagePreview.h"

#include "os/foundation/Locale.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kPreviewCodePoints = 100;

QJsonObject objectOf(const QJsonValue& body) {
    if (body.isObject())
        return body.toObject();
    // A body that is not a string, or whose string does not parse to an object, ends as an empty
    // object, so later lookups give empty strings instead of failing.
    const QJsonDocument document = QJsonDocument::fromJson(body.toString().toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

QString cardPreview(const QJsonValue& body) {
    const QJsonObject card = objectOf(body);
    const QString type = card.value(QStringLiteral("type")).toString();
    QString label = QStringLiteral("[链接]");
    if (type == QLatin1String("question"))
        label = QStringLiteral("[问题]");
    else if (type == QLatin1String("topic"))
        label = QStringLiteral("[话题]");
    return QStringLiteral("%1 %2").arg(os::locale::localizedString(label), card.value(QStringLiteral("title")).toString());
}

}  // namespace

QString TLMessageBodyText(const QJsonValue& body) {
    if (body.isObject())
        return QString::fromUtf8(QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact));
    if (body.isArray())
        return QString::fromUtf8(QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact));
    return body.toString();
}

QString TLMessagePreviewCut(const QString& text) {
    qsizetype end = 0;
    int codePoints = 0;
    while (end < text.size() && codePoints < kPreviewCodePoints) {
        // A surrogate pair counts as one code point but moves two units: 99 letters and then an
        // emoji end at 101. A lone surrogate moves one unit, so the loop still advances.
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()) ? 2 : 1;
        ++codePoints;
    }
    // 99 code points stay whole; 100 or more take the dots.
    if (codePoints < kPreviewCodePoints)
        return text;
    return text.left(end) + QStringLiteral("...");
}

TLMessagePreview TLMessagePreviewOf(const QString& type, const QJsonValue& body) {
    const QString bodyText = TLMessageBodyText(body);
    if (type == QLatin1String("text"))
        return {TLMessagePreviewCut(bodyText)};
    if (type == QLatin1String("image"))
        return {os::locale::localizedString(QStringLiteral("[图片]"))};
    if (type == QLatin1String("audio"))
        return {os::locale::localizedString(QStringLiteral("[语音]"))};
    if (type == QLatin1String("multi"))
        return {cardPreview(body)};
    if (type == QLatin1String("push")) {
        const QJsonObject push = objectOf(body);
        const QString pushType = push.value(QStringLiteral("type")).toString();
        if (pushType == QLatin1String("announcement.create"))
            return {push.value(QStringLiteral("title")).toString()};
        if (pushType == QLatin1String("news.create"))
            return {push.value(QStringLiteral("content")).toString()};
        if (pushType == QLatin1String("live_start"))
            return {push.value(QStringLiteral("message")).toString(), true};
        // An unlisted push type shows its whole body as text.
        return {bodyText};
    }
    return {bodyText};
}
