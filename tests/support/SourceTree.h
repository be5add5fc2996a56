#pragma once

#include <QString>

namespace tltest {

// A file or folder of the source tree, for fixtures kept beside the tests.
// The tree's location is compiled into one source only, so that the other
// test objects are the same in every clone and the compiler cache hits.
QString sourceTreePath(const QString& relativePath);

}  // namespace tltest
