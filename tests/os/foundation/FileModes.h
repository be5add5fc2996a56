#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace foundation_test {

// The permission bits of `path` (without following a final symlink), -1 when missing.
inline int permissionBits(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

}  // namespace foundation_test
