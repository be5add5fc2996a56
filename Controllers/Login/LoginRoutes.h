#pragma once

// Installs the routes to the QR scanner and the share panel (routes/LoginRoutes.h); the app calls it at launch.
void installLoginRoutes();
