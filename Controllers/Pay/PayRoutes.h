#pragma once

// Installs the routes to the pay screen (routes/PayRoutes.h); the app calls it at launch.
void installPayRoutes();
