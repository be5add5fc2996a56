/*
 * Pushes the installed usage guide, doing nothing without a navigation or factory.
 */
#include "Controllers/Common/routes/IntroRoutes.h"

#include "os/ui/NavigationController.h"

void IntroRoutes::pushUsageGuide(os::NavigationController* navigation) {
    if (navigation && installed().makeUsageGuide)
        navigation->pushViewController(installed().makeUsageGuide(), true);
}
