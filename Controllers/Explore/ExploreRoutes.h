#pragma once

// Installs the routes to the course pages and the lesson players (routes/ExploreRoutes.h); the app calls it at launch.
void installExploreRoutes();
