#pragma once

#include <QString>

namespace os::web {

// The scheme under which the web hosts' profile answers requests from the
// local HTML bundle (the request interceptor redirects them there).
inline constexpr const char* kBundleScheme = "tlbundle";
// The scheme pages open to call back into the app ("objc://<host>").
inline constexpr const char* kCallbackScheme = "objc";

// Runs in every main that may show web pages, before the application object
// exists: registers the custom schemes, shares OpenGL contexts as Qt WebEngine
// requires, and turns Chromium's sandbox off when running as root (it refuses
// to start otherwise).
void preInit();

}  // namespace os::web
