// The main of test executables that need a Qt application object.

#include "os/foundation/Locale.h"
#include "os/foundation/Paths.h"
#include "os/ui/Keyboard.h"
#include "tests/support/TestRunGuards.h"
#ifdef TL_TEST_WEB_ENGINE
#include "os/web/WebEngine.h"
#endif

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // gtest first: it strips its own flags before Qt sees the arguments.
    testing::InitGoogleTest(&argc, argv);
    // Before Qt reads HOME and the XDG folders.
    tltest::prepareTestRun();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef TL_TEST_WEB_ENGINE
    // The Lumbrix room page calls the SDK through this scheme, as in the app.
    os::web::registerPageScheme(QStringLiteral("qzsdk"));
    os::web::registerServedScheme(QStringLiteral("lbcache"), 80);
    os::web::registerServedScheme(QStringLiteral("lbcaches"), 443);
    os::web::preInit();
#endif
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvane-tests"));

    // A test that forgets its own data root still never touches the user's.
    QTemporaryDir fallbackRoot;
    if (!fallbackRoot.isValid())
        return 2;
    os::paths::setDataRoot(fallbackRoot.path());
    // The screens' tests run as on the phone, whose keyboard takes the
    // bottom of the screen; a test of the desktop's own case turns it off.
    os::Keyboard::setOnScreenKeyboard(true);
    // Texts are asserted by their keys; a test of the app's own words says so.
    os::locale::setLocalizedStrings({});

    return RUN_ALL_TESTS();
}
