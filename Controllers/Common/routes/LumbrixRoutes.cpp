/*
 * Opens the live class or its recording from the installed factories, both through
 * TLPageRouter::pushHidingBottomBar. Without a navigation or factory nothing is pushed, but an
 * empty token or id is passed on.
 */
#include "Controllers/Common/routes/LumbrixRoutes.h"

void LumbrixRoutes::pushLumbrixLive(os::NavigationController* navigation, const QString& token) {
    if (navigation && installed().makeLumbrixLive)
        TLPageRouter::pushHidingBottomBar(navigation, installed().makeLumbrixLive(token));
}

void LumbrixRoutes::pushLumbrixPlayback(os::NavigationController* navigation, const QString& playbackId) {
    if (navigation && installed().makeLumbrixPlayback)
        TLPageRouter::pushHidingBottomBar(navigation, installed().makeLumbrixPlayback(playbackId));
}
