#pragma once

// Has every feature install the routes to its pages (the web host's and the
// launch advertisement's aside, which the app delegate installs).
void installAppPageRoutes();
