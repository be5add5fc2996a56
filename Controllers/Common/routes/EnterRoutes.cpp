/*
 * Pushes the installed school entry page, doing nothing without a navigation or factory.
 */
#include "Controllers/Common/routes/EnterRoutes.h"

#include "os/ui/NavigationController.h"

void EnterRoutes::pushSchoolEntry(os::NavigationController* navigation) {
    if (navigation && installed().makeSchoolEntry)
        navigation->pushViewController(installed().makeSchoolEntry(), true);
}
