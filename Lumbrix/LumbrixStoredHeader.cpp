/*
 * Reads back the JSON header object kept with a stored response. One function yields the fields
 * fit to be served again, the other only the content type; neither reports an error, and input
 * that is not a JSON object gives an empty result.
 */
#include "Lumbrix/LumbrixStoredHeader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace {

// Fields the server writes for the bytes it sends, or that must not be
// replayed from the store.
bool isLeftOut(const QString& name) {
    static const char* const kLeftOut[] = {"Content-Length", "Content-Range", "Content-Encoding", "Transfer-Encoding",
                                           "Connection", "Keep-Alive", "Accept-Ranges", "Set-Cookie", "Set-Cookie2",
                                           "Vary"};
    // HTTP field names ignore case, so "content-length" is left out as well.
    for (const char* field : kLeftOut)
        if (name.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return true;
    return name.startsWith(QLatin1String("Access-Control-"), Qt::CaseInsensitive);
}

}  // namespace

LumbrixHeaderFields lumbrixServedFields(const QByteArray& storedHeader) {
    LumbrixHeaderFields fields;
    const QJsonDocument document = QJsonDocument::fromJson(storedHeader);
    if (!document.isObject())
        return fields;
    const QJsonObject object = document.object();
    for (auto field = object.begin(); field != object.end(); ++field) {
        const QString name = field.key();
        // A name or value that could end the head early is no field.
        if (name.isEmpty() || isLeftOut(name) || !field.value().isString())
            continue;
        const QByteArray value = field.value().toString().toUtf8();
        const QByteArray latin = name.toLatin1();
        // toLatin1() replaces characters it can't represent, so a name is converted back and
        // compared; one that changed on the way is dropped. A line break in a value would start a
        // new header line when served.
        if (latin.contains(':') || latin.contains('\r') || latin.contains('\n') || latin.contains(' ') ||
            value.contains('\r') || value.contains('\n') || QString::fromLatin1(latin) != name)
            continue;
        fields.append({latin, value});
    }
    return fields;
}

QByteArray lumbrixStoredContentType(const QByteArray& storedHeader) {
    // object() of an unreadable document is empty, so the loop simply finds nothing.
    const QJsonObject fields = QJsonDocument::fromJson(storedHeader).object();
    for (auto field = fields.begin(); field != fields.end(); ++field)
        if (field.key().compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
            return field.value().toString().toUtf8();
    return {};
}
