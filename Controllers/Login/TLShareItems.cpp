/*
 * Cleans the positional share items for display and turns them into the chat card's JSON;
 * chatCardJSON does no cleaning itself, so it needs a list that has been through prepared.
 */
#include "Controllers/Login/TLShareItems.h"

#include "Helpers/NSString+Extensions.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace TLShareItems {

namespace {

constexpr int kSummaryLimit = 100;

// An index past the end gives an empty string, because value() returns an invalid QVariant there.
QString itemText(const QVariantList& items, int index) { return items.value(index).toString(); }

}  // namespace

QVariantList prepared(const QVariantList& items) {
    QVariantList copy = items;
    if (copy.size() > 1)
        copy[1] = NSStringExtensions::unescapeHtmlEntities(itemText(items, 1));
    if (copy.size() > 2) {
        // Entities are decoded before tags are stripped, so a tag written as &lt;b&gt; is removed
        // as well.
        QString summary = NSStringExtensions::removeHtmlTags(NSStringExtensions::unescapeHtmlEntities(itemText(items, 2)));
        // Characters, not UTF-16 units: a cut never splits a surrogate pair.
        const QList<uint> points = summary.toUcs4();
        if (points.size() > kSummaryLimit)
            summary = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), kSummaryLimit);
        copy[2] = summary;
    }
    return copy;
}

QString chatCardJSON(const QVariantList& preparedItems) {
    // With five items index 4 is used, even if it is empty; with four, index 0 is.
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
