#include "app/AppBundleExtraction.h"

#include "Helpers/TLHtmlBundle.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/store/ZipArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The staged bundle takes the place of the still empty folder; otherwise
// it is thrown away.
std::optional<os::Error> putInPlace(const QString& staged, const QString& folder) {
    if (!TLHtmlBundle::folderIsEmpty(folder)) {
        QDir(staged).removeRecursively();
        return std::nullopt;
    }
    // rename() replaces an empty folder in one step.
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(folder).constData()) != 0) {
        QDir(staged).removeRecursively();
        return TLHtmlBundle::folderError(QStringLiteral("The bundle folder cannot be filled."));
    }
    return std::nullopt;
}

}  // namespace

void TLExtractBuiltInBundleInBackground(TLTools::UnzipBlock done) {
    auto finish = [done](std::optional<os::Error> error) {
        if (done)
            done(!error, error);
    };
    const QString folder = TLHtmlBundle::folderPath();
    if (!os::paths::makePrivateDir(folder)) {
        os::dispatchMain(
            [finish] { finish(TLHtmlBundle::folderError(QStringLiteral("The bundle folder cannot be created."))); });
        return;
    }
    // A bundle already there (built in or downloaded since) stays.
    if (!TLHtmlBundle::folderIsEmpty(folder))
        return;

    // Staged beside the folder, so that putting it in place is a rename.
    QTemporaryDir stagedDir(QFileInfo(folder).absolutePath() + QStringLiteral("/.main.extracting-XXXXXX"));
    if (!stagedDir.isValid()) {
        os::dispatchMain(
            [finish] { finish(TLHtmlBundle::folderError(QStringLiteral("The bundle folder cannot be staged."))); });
        return;
    }
    stagedDir.setAutoRemove(false);
    const QString staged = stagedDir.path();
    const QString package = TLHtmlBundle::builtInPackageForConfiguredSchool();
    // On the bundle's queue, so that an update never lays its archive over
    // the folder while it is being filled.
    TLHtmlBundle::queue().async([package, staged, folder, finish] {
        std::optional<os::Error> error = os::store::ZipArchive::extractReplacing(package, staged);
        if (error)
            QDir(staged).removeRecursively();
        else
            error = putInPlace(staged, folder);
        os::dispatchMain([error, finish] { finish(error); });
    });
}
