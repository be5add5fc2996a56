#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// Sizes of cached lessons on disk, for the download rows.
namespace tl_download_sizes {

// The bytes of every file under `folder` (0 when it is missing).
qint64 bytesUnder(const QString& folder);

// Adds up the folders off the main thread; `done` runs on the main thread
// with the total, unless `context` is gone by then.
void sumFoldersLater(QStringList folders, const QObject* context, std::function<void(qint64 bytes)> done);

// "%.1f" of the bytes in megabytes (1,048,576 bytes).
QString megabytes(qint64 bytes);

}  // namespace tl_download_sizes
