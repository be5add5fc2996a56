#pragma once

// Installs the routes to the questions and discussions' pages (routes/ThreadRoutes.h); the app calls it at launch.
void installThreadRoutes();
