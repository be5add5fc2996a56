/*
 * Builds the paths of the local HTML folder and of the built-in archives, and hands out the queue
 * for work on that folder. Archive paths start from one process-wide folder value, which
 * PackageFolderScope replaces while it lives.
 */
#include "Helpers/TLHtmlBundle.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "os/foundation/Paths.h"

#include <QDir>

namespace TLHtmlBundle {

namespace {
QString& packageFolder() {
    static QString folder = QStringLiteral(":/bundles");
    return folder;
}
}  // namespace

QString folderPath() { return os::paths::documentsDir() + QStringLiteral("/www/main"); }

QString builtInPackagePath(const QString& name) {
    return packageFolder() + QLatin1Char('/') + name + QStringLiteral(".zip");
}

QString builtInPackageForConfiguredSchool() {
    const bool newer = TLTools::isNewerScreenGeneration(TLConfig::sharedConfig()->siteData());
    return builtInPackagePath(newer ? kNewerGenerationPackage : kOlderGenerationPackage);
}

bool folderIsEmpty(const QString& folder) {
    // Hidden and system entries count as content; "." and ".." do not.
    return QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

os::Queue& queue() {
    // The static owns the queue, which keeps the returned reference valid between calls.
    static const std::shared_ptr<os::Queue> bundleQueue = os::makeSerialQueue(QStringLiteral("tl.htmlbundle"));
    return *bundleQueue;
}

os::Error folderError(const QString& text) {
    return os::Error(os::kCocoaErrorDomain, 513, {{os::kLocalizedDescriptionKey, text}});
}

// Nested scopes must end in reverse order, since each puts back the folder it found.
PackageFolderScope::PackageFolderScope(const QString& folder) : m_previous(packageFolder()) {
    packageFolder() = folder;
}

PackageFolderScope::~PackageFolderScope() { packageFolder() = m_previous; }

}  // namespace TLHtmlBundle
