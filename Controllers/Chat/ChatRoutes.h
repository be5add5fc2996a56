#pragma once

// Installs the routes to the group chat of a course or classroom room
// (routes/ChatRoutes.h); the app calls it at launch.
void installChatRoutes();
