/*
 * Swaps the process-wide data root for a temporary one while an object lives, and lists the
 * entries of a tree whose modes are not private. The old root is read before the new one is set,
 * so nested objects restore correctly when destroyed in reverse order.
 */
#include "tests/support/TempDataRoot.h"

#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>

namespace tltest {

TempDataRoot::TempDataRoot() : previousRoot_(os::paths::dataRoot()) {
    // A child of the temporary folder, so that the root itself is created by os::paths.
    root_ = dir_.path() + QStringLiteral("/data");
    os::paths::setDataRoot(root_);
    os::UserDefaults::resetStandard();
}

TempDataRoot::~TempDataRoot() {
    // Both calls run before dir_ is destroyed, so the temporary folder still exists here.
    os::UserDefaults::resetStandard();
    os::paths::setDataRoot(previousRoot_);
}

QStringList entriesNotPrivate(const QString& root) {
    QStringList loose;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        // lstat() judges a symlink itself, not its target, so a link is listed.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;  // gone meanwhile
        // The mask keeps the setuid, setgid and sticky bits: a folder of mode 01700 is listed too.
        const mode_t mode = st.st_mode & 07777;
        const bool privateEntry =
            (S_ISDIR(st.st_mode) && mode == 0700) || (S_ISREG(st.st_mode) && mode == 0600);
        // The printed mode includes the file type: a regular file of mode 0644 shows as "100644".
        if (!privateEntry)
            loose.append(base.relativeFilePath(path) + QLatin1Char(' ') +
                         QString::number(st.st_mode & 0777777, 8));
    }
    // Directory order is not fixed; sorting makes the result comparable.
    loose.sort();
    return loose;
}

}  // namespace tltest
