#include "Controllers/Login/TLShareItems.h"

#include "Helpers/NSString+Extensions.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace TLShareItems {

namespace {

constexpr int kSummaryLimit = 100;

const QHash<QString, QString>& namedEntities() {
    static const QHash<QString, QString> table{
        {QStringLiteral("amp"), QStringLiteral("&")},     {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},      {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},    {QStringLiteral("nbsp"), QString(QChar(0x00A0))},
        {QStringLiteral("copy"), QString(QChar(0x00A9))}, {QStringLiteral("reg"), QString(QChar(0x00AE))},
        {QStringLiteral("hellip"), QString(QChar(0x2026))}, {QStringLiteral("mdash"), QString(QChar(0x2014))},
        {QStringLiteral("ndash"), QString(QChar(0x2013))}, {QStringLiteral("ldquo"), QString(QChar(0x201C))},
        {QStringLiteral("rdquo"), QString(QChar(0x201D))}, {QStringLiteral("lsquo"), QString(QChar(0x2018))},
        {QStringLiteral("rsquo"), QString(QChar(0x2019))}, {QStringLiteral("middot"), QString(QChar(0x00B7))},
    };
    return table;
}

// The text of one entity's name (between '&' and ';'), or a null text.
QString decodeEntity(const QString& name) {
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
        const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString();
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    return namedEntities().value(name);
}

QString itemText(const QVariantList& items, int index) { return items.value(index).toString(); }

}  // namespace

QString unescapeHtmlEntities(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            const qsizetype end = text.indexOf(QLatin1Char(';'), i + 1);
            // Entity names are short; a far ';' belongs to other text.
            if (end > i + 1 && end - i <= 12) {
                const QString decoded = decodeEntity(text.mid(i + 1, end - i - 1));
                if (!decoded.isNull()) {
                    out += decoded;
                    i = end + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

QVariantList prepared(const QVariantList& items) {
    QVariantList copy = items;
    if (copy.size() > 1)
        copy[1] = unescapeHtmlEntities(itemText(items, 1));
    if (copy.size() > 2) {
        QString summary = NSStringExtensions::removeHtmlTags(unescapeHtmlEntities(itemText(items, 2)));
        // Characters, not UTF-16 units: a cut never splits a surrogate pair.
        const QList<uint> points = summary.toUcs4();
        if (points.size() > kSummaryLimit)
            summary = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), kSummaryLimit);
        copy[2] = summary;
    }
    return copy;
}

QString chatCardJSON(const QVariantList& preparedItems) {
    const QString url = preparedItems.size() > 4 ? itemText(preparedItems, 4) : itemText(preparedItems, 0);
    const QJsonObject card{
        {QStringLiteral("source"), QStringLiteral("self")},
        {QStringLiteral("content"), itemText(preparedItems, 2)},
        {QStringLiteral("id"), QStringLiteral("0")},
        {QStringLiteral("title"), itemText(preparedItems, 1)},
        {QStringLiteral("image"), itemText(preparedItems, 3)},
        {QStringLiteral("fromType"), QStringLiteral("share.course")},
        {QStringLiteral("type"), QStringLiteral("share.redirect")},
        {QStringLiteral("url"), url},
    };
    return QString::fromUtf8(QJsonDocument(card).toJson(QJsonDocument::Compact));
}

}  // namespace TLShareItems
