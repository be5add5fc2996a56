/*
 * Pushes a web page made by the installed factory, doing nothing without a navigation or factory.
 */
#include "Controllers/Common/routes/WebRoutes.h"

#include "os/ui/NavigationController.h"

void WebRoutes::pushWebPage(os::NavigationController* navigation, const QString& address) {
    if (navigation && installed().makeWebPage)
        navigation->pushViewController(installed().makeWebPage(address), true);
}
