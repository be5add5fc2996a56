#pragma once

// Shared set-up of the root tab controller tests: the demo school as the
// configured school (tests/Helpers/tools_test_fixture.h), a logged-in or
// logged-out user, and the controller installed as the key window's root.

#include "Controllers/Main/TLRootTabViewController.h"
#include "Controllers/Main/TLTabViewController.h"
#include "Controllers/Main/V9TLTabViewController.h"
#include "Models/TLUserData.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TabBar.h"
#include "tests/Helpers/tools_test_fixture.h"

#include <QPointer>

namespace tabtest {

enum class Generation { First, Second };

inline const char* nameOf(Generation generation) {
    return generation == Generation::First ? "TLTabViewController" : "V9TLTabViewController";
}

inline TLRootTabViewController* makeTabs(Generation generation) {
    if (generation == Generation::First)
        return new TLTabViewController;
    return new V9TLTabViewController;
}

class TabTest : public toolstest::ToolsTest {
protected:
    static constexpr const char* kUserToken = "tab-user-token";

    void logIn() {
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QStringLiteral("41");
        TLConfig::sharedConfig()->setUserData(user);
        TLConfig::sharedConfig()->setUserToken(QString::fromLatin1(kUserToken));
    }

    // Makes `tabs` the key window's root (it comes on screen).
    TLRootTabViewController* install(TLRootTabViewController* tabs) {
        window()->setRootViewController(tabs);
        toolstest::drainEvents();
        return tabs;
    }
    TLRootTabViewController* installNew(Generation generation) { return install(makeTabs(generation)); }

    // What a tap on tab `index` does.
    static void tapTab(TLRootTabViewController* tabs, int index) {
        tabs->tapTab(tabs->viewControllers().at(index));
        toolstest::drainEvents();
    }

    // The login page presented over the key window's root, null when none.
    os::ViewController* presentedLoginPage() const;
};

}  // namespace tabtest
