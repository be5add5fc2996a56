#pragma once

#include "os/foundation/Dispatch.h"
#include "os/foundation/Error.h"

#include <QString>

// Where the local HTML bundle lives and where the packages built into the
// app are found.
namespace TLHtmlBundle {

// Built-in package names: "iOS" serves schools of the newer server
// generation, "iOSV9" every other school (and no school).
inline const QString kNewerGenerationPackage = QStringLiteral("iOS");
inline const QString kOlderGenerationPackage = QStringLiteral("iOSV9");

// "www/main" in the documents folder.
QString folderPath();

// The archive of built-in package `name`: ":/bundles/<name>.zip", or
// "<folder>/<name>.zip" while a PackageFolderScope is in place.
QString builtInPackagePath(const QString& name);

// The built-in package of the configured school's server generation.
QString builtInPackageForConfiguredSchool();

// Whether the bundle folder (or `folder`) holds nothing or is missing: the
// built-in package is extracted only into an empty folder.
bool folderIsEmpty(const QString& folder = folderPath());

// The one serial queue of the bundle folder's archive work (start-up
// extraction, updates), so that no two of them change the folder at once.
os::Queue& queue();

// The error of a bundle folder that cannot be made or filled.
os::Error folderError(const QString& text);

// Tests: built-in packages are looked up in `folder` while the scope lives.
class PackageFolderScope {
public:
    explicit PackageFolderScope(const QString& folder);
    ~PackageFolderScope();
    PackageFolderScope(const PackageFolderScope&) = delete;
    PackageFolderScope& operator=(const PackageFolderScope&) = delete;

private:
    QString m_previous;
};

}  // namespace TLHtmlBundle
