/*
 * Measures folders on a background queue and formats the byte total for display, holding the
 * caller's context weakly so that a vanished row gets no answer.
 */
#include "Controllers/Download/TLDownloadSizes.h"

#include "os/foundation/Dispatch.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>

namespace tl_download_sizes {

qint64 bytesUnder(const QString& folder) {
    qint64 total = 0;
    // Symbolic links are left out, so their targets add nothing to the total.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

void sumFoldersLater(QStringList folders, const QObject* context, std::function<void(qint64 bytes)> done) {
    QPointer<const QObject> guard(context);
    os::globalQueue().async([folders = std::move(folders), guard, done = std::move(done)] {
        qint64 total = 0;
        for (const QString& folder : folders)
            total += bytesUnder(folder);
        os::dispatchMain([guard, done, total] {
            if (guard && done)
                done(total);
        });
    });
}

// For example, 1572864 bytes give \"1.5\".
QString megabytes(qint64 bytes) { return QString::asprintf("%.1f", double(bytes) / 1048576.0); }

}  // namespace tl_download_sizes
