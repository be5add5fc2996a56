#pragma once

// Installs the screens' answers to what the shared helpers and the IM must
// show but may not build: the root tab of each screen generation, the login
// page, the HUD and the contact picker of forwarding; and the routes
// between features' pages. The app does it at launch; tests that walk the
// app's own flows do it too.
void installAppScreenHooks();
