#pragma once

// Installs the route to the usage guide (routes/IntroRoutes.h); the app
// calls it at launch.
void installIntroRoutes();
// Adds the route to the launch advertisement, which lies over the window;
// only the app's own launch installs it (the flows that tests walk show none).
void installAdvertisementRoute();
