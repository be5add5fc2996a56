#include "tests/support/TempDataRoot.h"

#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"

namespace tltest {

TempDataRoot::TempDataRoot() : previousRoot_(os::paths::dataRoot()) {
    // A child of the temporary folder, so that the root itself is created by os::paths.
    root_ = dir_.path() + QStringLiteral("/data");
    os::paths::setDataRoot(root_);
    os::UserDefaults::resetStandard();
}

TempDataRoot::~TempDataRoot() {
    os::UserDefaults::resetStandard();
    os::paths::setDataRoot(previousRoot_);
}

}  // namespace tltest
