#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// The recorded lists' pages on disk: one JSON array of rows per file in a
// folder under the caches folder, named by the decimal integer value of the
// page's first row time (whole seconds into the recording), so that the
// names sort the pages by time. A page older than ten hours counts as
// absent. Names come from room data: only a decimal integer names a page,
// anything else (a "/", "..", letters) is refused.
namespace LumbrixPageCache {

// "<caches>/DataCaches" (the recorded chat) and "<caches>/DataCaches2"
// (the recorded questions).
QString chatFolder();
QString questionFolder();

// A page is fresh for this long after it was written.
inline constexpr std::chrono::seconds kFreshness{36000};

// Whether `name` is a page name: decimal digits only, without a sign or a
// leading zero (but "0"), at most 18 of them.
bool isPageName(const QString& name);
// The page name of a row time (a number, or a text of a decimal integer);
// nothing for any other value.
std::optional<QString> pageNameOf(const QJsonValue& time);

// The page names of the folder as numbers, ascending (other files ignored).
QList<qint64> pageNumbers(const QString& folder);

// Writes the page atomically, creating the folder privately; false for a
// refused name or a failed write.
bool save(const QByteArray& data, const QString& name, const QString& folder);
// The modification time of the page, nothing when there is none.
std::optional<std::chrono::system_clock::time_point> modificationTime(const QString& name, const QString& folder);
// The page's bytes when it was written at most `maxAge` ago by the wall
// clock (os::clock::wallNow()), else nothing.
std::optional<QByteArray> freshData(const QString& name, std::chrono::seconds maxAge, const QString& folder);
// The rows of a fresh page (kFreshness); nothing when the page is absent,
// stale or not a JSON array.
std::optional<QJsonArray> freshRows(qint64 number, const QString& folder);

}  // namespace LumbrixPageCache
