#pragma once

namespace os {
class View;
}

// Enters the school this build carries, from the intro pages: checks the
// school's compatibility, logs the current user out, stores the school as
// the configured one and first in the history, registers the device,
// makes the school's root tab controller the window's root, marks the
// first launch as done and takes `introView` off the screen (it is then
// deleted). The tabs show the school's splash pages when `showSplashPages`
// (not when they are entered from those pages: they would come back on
// every skip). On a failed check an error HUD says why and the screen stays.
void TLEnterBuiltinSchool(os::View* introView, bool showSplashPages = true);
