/*
 * Maps page names and folders to file paths, and writes and reads back recorded pages under one
 * strict naming rule. A path is used once isPageName has accepted the name: save and
 * modificationTime go through checkedPath, freshData relies on modificationTime, and freshRows
 * builds on freshData. Failures come back as false or an empty optional, so a caller can go on as
 * if the page did not exist. Nothing is remembered between calls; a page's age is read from the
 * file's own modification time.
 */
#include "LumbrixClassroom/LumbrixPageCache.h"
#include "LumbrixClassroom/LumbrixClassroomLog.h"

#include "os/foundation/Clock.h"
#include "os/foundation/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace {

std::optional<QString> checkedPath(const QString& name, const QString& folder) {
    if (!LumbrixPageCache::isPageName(name)) {
        qCWarning(lcClassroom) << "refused page name" << name;
        return std::nullopt;
    }
    return folder + QLatin1Char('/') + name;
}
}  // namespace

namespace LumbrixPageCache {

QString chatFolder() { return os::paths::cachesDir() + QStringLiteral("/DataCaches"); }
QString questionFolder() { return os::paths::cachesDir() + QStringLiteral("/DataCaches2"); }

bool isPageName(const QString& name) {
    // Eighteen digits stay below the qint64 limit of about 9.2e18, so toLongLong in pageNumbers
    // cannot overflow.
    if (name.isEmpty() || name.size() > 18)
        return false;
    // One number has one spelling: freshRows rebuilds the name from a number, so a file called
    // "007" could not be found again as page 7.
    if (name.size() > 1 && name.front() == QLatin1Char('0'))
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

std::optional<QString> pageNameOf(const QJsonValue& time) {
    if (time.isDouble()) {
        const double seconds = time.toDouble();
        // The upper bound keeps the result within the 18 digits isPageName accepts, and within
        // what the cast can hold. The cast drops the fraction, so 12.9 names page 12.
        if (!std::isfinite(seconds) || seconds < 0 || seconds >= 1e18)
            return std::nullopt;
        return QString::number(qint64(seconds));
    }
    if (time.isString() && isPageName(time.toString()))
        return time.toString();
    return std::nullopt;
}

QList<qint64> pageNumbers(const QString& folder) {
    QList<qint64> numbers;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (isPageName(name))
            numbers.append(name.toLongLong());
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

bool save(const QByteArray& data, const QString& name, const QString& folder) {
    const std::optional<QString> path = checkedPath(name, folder);
    if (!path)
        return false;
    if (!os::paths::makePrivateDir(folder) || !os::paths::writePrivateFile(*path, data)) {
        qCWarning(lcClassroom) << "could not write page" << *path;
        return false;
    }
    return true;
}

std::optional<std::chrono::system_clock::time_point> modificationTime(const QString& name, const QString& folder) {
    const std::optional<QString> path = checkedPath(name, folder);
    if (!path)
        return std::nullopt;
    const QFileInfo info(*path);
    if (!info.isFile())
        return std::nullopt;
    const qint64 ms = info.lastModified().toMSecsSinceEpoch();
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

std::optional<QByteArray> freshData(const QString& name, std::chrono::seconds maxAge, const QString& folder) {
    const auto modified = modificationTime(name, folder);
    // A page exactly maxAge old still counts as fresh.
    if (!modified || os::clock::wallNow() - *modified > maxAge)
        return std::nullopt;
    // The name needs no second check here, since modificationTime has returned nothing for a
    // refused one.
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QJsonArray> freshRows(qint64 number, const QString& folder) {
    // A negative number gives a name with a sign, which is refused like any other bad name.
    const auto data = freshData(QString::number(number), kFreshness, folder);
    if (!data)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (!document.isArray()) {
        qCWarning(lcClassroom) << "page" << number << "is no list of rows";
        return std::nullopt;
    }
    return document.array();
}

}  // namespace LumbrixPageCache
