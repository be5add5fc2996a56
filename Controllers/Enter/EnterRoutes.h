#pragma once

// Installs the routes to the school entry (routes/EnterRoutes.h); the app calls it at launch.
void installEnterRoutes();
