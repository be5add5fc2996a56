#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// File-system steps of extraction that never follow a symbolic link.
namespace os::store::ziptree {

// Whether anything (a link included) is at `path`.
bool exists(const QString& path);
// Removes whatever is at `path` (a folder with its content, a file, a
// link itself); true when nothing is there afterwards.
bool clearPath(const QString& path);
// Makes `root`/`components` a chain of real folders (0700); a file or a
// link in the way is replaced by a folder.
bool makeFolders(const QString& root, const QStringList& components);
// Copies the tree under `from` into the existing folder `to`: folders,
// regular files (0600) and links as links; other kinds are skipped.
bool copyTree(const QString& from, const QString& to);
// Puts folder `staged` in the place of `target`. An existing target is
// exchanged atomically where the file system allows it, so `staged` then
// holds the old content; otherwise the old target is moved aside, and
// brought back when the new one cannot take its place.
bool swapIn(const QString& staged, const QString& target);
// The path (relative to `root`) of the first link under `root` whose target
// does not exist or lies outside `root` once every link is resolved.
std::optional<QString> firstLinkLeavingTree(const QString& root);

}  // namespace os::store::ziptree
