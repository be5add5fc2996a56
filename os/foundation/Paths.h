#pragma once

#include <QByteArray>
#include <QString>

// The app data root and the folders the app keeps under it. The root is
// private (folder 0700, files 0600): tokens and other secrets live only there.
namespace os::paths {

// Points the data root at `dir` (created 0700 when missing). Tests give each
// test its own temporary root; `tolvane --data-root DIR` does the same.
void setDataRoot(const QString& dir);
// The current root; by default the user's data folder for the app.
QString dataRoot();

// The folders below are created (0700) when asked for.
QString documentsDir();    // <root>/Documents
QString libraryDir();      // <root>/Library
QString cachesDir();       // <root>/Library/Caches
QString preferencesDir();  // <root>/Library/Preferences
QString temporaryDir();    // <root>/tmp

// Creates `dir` and its missing parents with mode 0700.
bool makePrivateDir(const QString& dir);
// Writes `bytes` to `path` atomically (a temporary file renamed over it),
// mode 0600, creating the parent folder privately. False on any failure;
// the old file then stays as it was. A symlink at `path` is replaced, never
// written through.
bool writePrivateFile(const QString& path, const QByteArray& bytes);
// Removes from `dir` (not its subfolders) the temporary files that a
// writePrivateFile there left when the process was killed before its
// rename. Only for folders whose every file the app writes itself: a hidden
// file named like a temporary one would go too. Returns how many went.
int removeWriteLeftovers(const QString& dir);
// Appends `bytes` to the file at `path` (a log), creating it with mode 0600
// and its parent folder privately when missing; an older file is made 0600.
// False on any failure. A symlink at `path` is refused, never written through.
bool appendPrivateFile(const QString& path, const QByteArray& bytes);

}  // namespace os::paths
