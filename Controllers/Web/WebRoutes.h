#pragma once

// Installs the routes to the school's web pages (routes/WebRoutes.h); the app calls it at launch.
void installWebRoutes();
