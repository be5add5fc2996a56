#pragma once

// Installs the routes to the live lesson pages (routes/LiveRoutes.h); the app calls it at launch.
void installLiveRoutes();
