#pragma once

// Installs the routes to the order confirmation pages (routes/OrderRoutes.h); the app calls it at launch.
void installOrderRoutes();
