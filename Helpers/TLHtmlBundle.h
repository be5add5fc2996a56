#pragma once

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
