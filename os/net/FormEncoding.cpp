/*
 * Flattens a map of parameters into form items and joins them as escaped text. formPairs() hands
 * each entry to appendPairs(), which recurses through maps and lists, growing the bracketed field
 * name, until scalarText() renders a leaf. formEncode() escapes only after that, so the brackets
 * are escaped too: "a[b]" goes out as "a%5Bb%5D".
 */
#include "os/net/FormEncoding.h"

#include "os/net/HttpClient.h"
#include "os/net/PercentEncoding.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace os::net {

namespace {

bool isMap(const QVariant& v) {
    const int type = v.metaType().id();
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash || type == QMetaType::QJsonObject;
}

bool isList(const QVariant& v) {
    const int type = v.metaType().id();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList || type == QMetaType::QJsonArray;
}

QVariantMap asMap(const QVariant& v) {
    if (v.metaType().id() == QMetaType::QJsonObject) return v.toJsonObject().toVariantMap();
    return v.toMap();  // a hash converts to a map, sorted by key
}

QVariantList asList(const QVariant& v) {
    if (v.metaType().id() == QMetaType::QJsonArray) return v.toJsonArray().toVariantList();
    return v.toList();
}

// Nothing for a null at any level, which formEncode() sends as a bare field; an empty string
// remains a value and gives "field=".
std::optional<QString> scalarText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    switch (v.metaType().id()) {
    // The default toString() would give "true" or "false" here.
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    // The fewest digits that read back as the same double: 0.1 stays "0.1".
    case QMetaType::Float: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
    case QMetaType::QUrl: return v.toUrl().toString();
    case QMetaType::QJsonValue: {
        const QJsonValue j = v.toJsonValue();
        if (j.isNull() || j.isUndefined()) return std::nullopt;
        return scalarText(j.toVariant());
    }
    default: return v.toString();
    }
}

void appendPairs(const QString& key, const QVariant& value, QList<FormPair>& out) {
    // A QJsonValue has a type id of its own that isMap() and isList() don't match, so a container
    // inside it is unwrapped first.
    if (value.metaType().id() == QMetaType::QJsonValue) {
        const QJsonValue j = value.toJsonValue();
        if (j.isObject() || j.isArray()) {
            appendPairs(key, j.toVariant(), out);
            return;
        }
    }
    // An empty map or list appends nothing, so its field is absent from the form.
    if (isMap(value)) {
        const QVariantMap map = asMap(value);
        // The two-argument arg() substitutes in one pass, so a "%2" within a key stays literal.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            appendPairs(QStringLiteral("%1[%2]").arg(key, it.key()), it.value(), out);
    } else if (isList(value)) {
        // Items share one name and keep their order: id = [3, 5] gives "id[]" twice, with 3 and
        // then 5.
        for (const QVariant& item : asList(value)) appendPairs(key + QStringLiteral("[]"), item, out);
    } else {
        out.append({key, scalarText(value)});
    }
}

}  // namespace

QList<FormPair> formPairs(const QVariantMap& params) {
    QList<FormPair> out;
    for (auto it = params.cbegin(); it != params.cend(); ++it) appendPairs(it.key(), it.value(), out);
    return out;
}

QByteArray formEscape(const QString& text) { return percentEscape(text, "-._~/?"); }

QByteArray formEncode(const QVariantMap& params) {
    QByteArrayList items;
    for (const FormPair& pair : formPairs(params)) {
        QByteArray item = formEscape(pair.field);
        if (pair.value) item += '=' + formEscape(*pair.value);
        items.append(item);
    }
    return items.join('&');
}

}  // namespace os::net
