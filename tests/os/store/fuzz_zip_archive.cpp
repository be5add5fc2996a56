// An archive as a hostile school could serve its web bundle update: its
// entry list, then its extraction over a bundle folder. Nothing may land
// outside the folder, and no link inside may lead out of it.
#include "os/store/ZipArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// One scratch folder for the run: the archive beside the bundle folder.
const QTemporaryDir& runFolder() {
    static const QTemporaryDir folder;
    if (!folder.isValid())
        std::abort();
    return folder;
}

bool inside(const QString& path, const QString& folder) {
    const QString clean = QDir::cleanPath(path);
    return clean == folder || clean.startsWith(folder + QLatin1Char('/'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString root = QDir(runFolder().path()).canonicalPath();
    const QString archive = root + QStringLiteral("/update.zip");
    const QString bundle = root + QStringLiteral("/www/main");
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    QDir(bundle).removeRecursively();
    QDir().mkpath(bundle);
    QFile kept(bundle + QStringLiteral("/index.html"));
    if (!kept.open(QIODevice::WriteOnly))
        std::abort();
    kept.write("<html></html>");
    kept.close();

    (void)os::store::ZipArchive::entryNames(archive);
    (void)os::store::ZipArchive::extractOver(archive, bundle);

    // Only the archive and the bundle folder (and what it holds) are there.
    QDirIterator all(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString path = all.next();
        const QFileInfo info(path);
        if (path == archive || path == root + QStringLiteral("/www"))
            continue;
        if (!inside(path, bundle))
            std::abort();
        if (info.isSymLink() && !inside(info.symLinkTarget(), bundle))
            std::abort();
    }
    QDir(root + QStringLiteral("/www")).removeRecursively();
    return 0;
}
