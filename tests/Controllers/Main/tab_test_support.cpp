/*
 * Looks for the login page at the bottom of the presented navigation stack, so pages pushed on top
 * don't hide it; anything else gives null.
 */
#include "tests/Controllers/Main/tab_test_support.h"

#include "Controllers/Login/TLMLoginViewController.h"

namespace tabtest {

os::ViewController* TabTest::presentedLoginPage() const {
    auto* navigation = qobject_cast<os::NavigationController*>(rootScreen()->presentedViewController());
    if (!navigation || navigation->viewControllers().isEmpty())
        return nullptr;
    return qobject_cast<TLMLoginViewController*>(navigation->viewControllers().first());
}

}  // namespace tabtest
