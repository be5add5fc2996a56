/*
 * Helpers for tabs whose rows follow a recording. reachedCount() turns a play position, asked
 * through a callback, into a number of rows, and followPosition() turns that number into a
 * highlight on the list. The others unpack a notification's payload, vet picture addresses,
 * measure row text and store the rows as a page.
 */
#include "LumbrixClassroom/PlaybackTabs.h"

#include "LumbrixClassroom/BaseTableViewController.h"
#include "LumbrixClassroom/LumbrixPageCache.h"
#include "os/ui/AttributedString.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Font.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace PlaybackTabs {

namespace {
constexpr qsizetype kStride = 50;
}

QJsonValue messOf(const os::Notification& notification) {
    const auto found = notification.userInfo.constFind(QStringLiteral("mess"));
    if (found == notification.userInfo.cend())
        return QJsonValue(QJsonValue::Undefined);
    return QJsonValue::fromVariant(*found);
}

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

double measuredHeight(const QString& text, double width) {
    if (text.isEmpty())
        return 0;
    return os::boundingRectOfText(text, {width, 9999}, os::systemFont(14)).height();
}

// With 120 rows and 70 reached, probes 0 and 50 pass and 100 fails, so the walk starts at 50 and
// stops at row 70. With 110 reached all three probes pass and the walk runs on from 100. No rows
// gives 0.
qsizetype reachedCount(qsizetype rows, const std::function<bool(qsizetype)>& reached) {
    qsizetype probe = 0;
    qsizetype lastProbe = 0;
    for (; probe < rows; probe += kStride) {
        lastProbe = probe;
        if (!reached(probe))
            break;
    }
    if (probe >= rows) {
        // Every probe was reached: walk on from the last one.
        for (qsizetype row = lastProbe; row < rows; ++row) {
            if (!reached(row))
                return row;
        }
        return rows;
    }
    if (probe == 0)
        return 0;
    for (qsizetype row = probe - kStride; row < probe; ++row) {
        if (!reached(row))
            return row;
    }
    // Rows up to the failed probe were all reached, so the count is the probe itself, for example
    // exactly 100.
    return probe;
}

void followPosition(BaseTableViewController& list, qsizetype reached) {
    if (reached >= 1) {
        // Skips the refresh while the position stays within the same row.
        if (reached != list.cellNum) {
            list.refreshUIWithIndex(qint32(reached));
            list.cellNum = qint32(reached);
        }
        return;
    }
    const QList<int>& flags = list.selectedArray();
    // Flags are indexed by table row, so entry 0 is at index 1. The size test comes first to keep
    // at(1) in range.
    if (flags.size() <= 1 || flags.at(1) == 1)
        return;
    list.cellNum = 1;
    list.refreshUIWithIndex(1);
}

void keepRowsAsPage(BaseTableViewController& list, const QString& timeKey, const QString& folder) {
    // Must come before first(), which needs at least one row.
    if (list.dataSource()->isEmpty())
        return;
    QJsonArray page;
    for (const QJsonObject& row : *list.dataSource())
        page.append(row);
    if (const auto name = LumbrixPageCache::pageNameOf(list.dataSource()->first().value(timeKey)))
        list.saveData(QJsonDocument(page).toJson(QJsonDocument::Compact), *name, folder);
}

}  // namespace PlaybackTabs
