#include "Helpers/TLHtmlBundle.h"

#include "os/foundation/Paths.h"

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

PackageFolderScope::PackageFolderScope(const QString& folder) : m_previous(packageFolder()) {
    packageFolder() = folder;
}

PackageFolderScope::~PackageFolderScope() { packageFolder() = m_previous; }

}  // namespace TLHtmlBundle
