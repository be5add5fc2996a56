#include "Controllers/Live/LumbrixRoutes.h"

#include "Controllers/Common/routes/LumbrixRoutes.h"
#include "LumbrixClassroom/LumbrixPlaybackViewController.h"
#include "LumbrixClassroom/LumbrixViewController.h"

// The live feature embeds the Lumbrix classroom as it embeds the Halvic one,
// so it installs the routes to its classes.
void installLumbrixRoutes() {
    LumbrixRoutes routes;
    routes.makeLumbrixLive = [](const QString& token) -> os::ViewController* {
        auto* page = new LumbrixViewController;
        page->setToken(token);
        return page;
    };
    routes.makeLumbrixPlayback = [](const QString& playbackId) -> os::ViewController* {
        auto* page = new LumbrixPlaybackViewController;
        page->setPlaybackID(playbackId);
        return page;
    };
    LumbrixRoutes::install(std::move(routes));
}
