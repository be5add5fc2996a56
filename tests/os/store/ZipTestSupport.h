/*
 * Lets archive tests set up files and compare whole folders. A folder is flattened into a map
 * sorted by relative path, so one equality check covers names, kinds and contents.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace ziptest {

// Everything under `root`, without following links: relative path ->
// "dir", "file:<content>" or "link:<target>".
inline QMap<QString, QString> treeOf(const QString& root) {
    QMap<QString, QString> tree;
    // Hidden and System bring in dot files and broken links, which would otherwise be missing from
    // the map without a sign.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(root).relativeFilePath(path);
        struct stat st {};
        // lstat looks at the link itself; stat would report a link to a folder as a folder.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            std::vector<char> target(4096);
            // readlink adds no terminating zero, so the returned size bounds the text; a failure
            // (-1) becomes an empty target.
            const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target.data(), target.size());
            tree.insert(name, QStringLiteral("link:") + QString::fromUtf8(target.data(), int(qMax<ssize_t>(size, 0))));
        } else if (S_ISDIR(st.st_mode)) {
            tree.insert(name, QStringLiteral("dir"));
        } else {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            tree.insert(name, QStringLiteral("file:") + QString::fromUtf8(file.readAll()));
        }
    }
    return tree;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that can't be opened and an empty file both give an empty array.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace ziptest
