/*
 * Joins a relative path to the source folder compiled in as TL_TEST_SOURCE_DIR.
 */
#include "tests/support/SourceTree.h"

namespace tltest {

QString sourceTreePath(const QString& relativePath) {
    return QStringLiteral(TL_TEST_SOURCE_DIR "/") + relativePath;
}

}  // namespace tltest
