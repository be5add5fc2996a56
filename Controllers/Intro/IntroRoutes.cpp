/*
 * Supplies the intro screens as factories, so callers of the shared routes can make them without
 * including their classes.
 */
#include "Controllers/Intro/IntroRoutes.h"

#include "Controllers/Common/routes/IntroRoutes.h"
#include "Controllers/Intro/TLAdvertisement.h"
#include "Controllers/Intro/TLUseGuideViewController.h"

void installIntroRoutes() {
    IntroRoutes routes;
    routes.makeUsageGuide = []() -> os::ViewController* { return new TLUseGuideViewController; };
    IntroRoutes::install(std::move(routes));
}

void installAdvertisementRoute() {
    // Starts from a copy of the installed routes, so the usage guide's factory stays beside the
    // new one.
    IntroRoutes routes = IntroRoutes::installed();
    routes.makeAdvertisement = [](const os::Rect& frame, const QString& imageUrl) -> os::View* {
        return new TLAdvertisement(frame, imageUrl);
    };
    IntroRoutes::install(std::move(routes));
}
