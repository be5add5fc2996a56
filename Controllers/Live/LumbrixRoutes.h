#pragma once

// Installs the routes to the Lumbrix classes the live lesson page opens
// (routes/LumbrixRoutes.h); the app calls it at launch.
void installLumbrixRoutes();
