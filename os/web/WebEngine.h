#pragma once

#include <QString>

namespace os::web {

// The scheme under which the web hosts' profile answers requests from the
// local HTML bundle (the request interceptor redirects them there).
inline constexpr const char* kBundleScheme = "tlbundle";
// The scheme pages open to call back into the app ("objc://<host>").
inline constexpr const char* kCallbackScheme = "objc";

// A scheme pages navigate to in order to call a host component (host-only
// syntax, like the callback scheme). Only before the engine first loads
// (os/web/WebEngineModule.h), which hands it every scheme registered here:
// the engine knows its schemes before it starts.
void registerPageScheme(const QString& scheme);

// A scheme a host component answers in place of http(s) addresses that a
// request interceptor redirects to it: host and port syntax (`defaultPort`
// when an address has none), secure and CORS-enabled like the bundle
// scheme. Only before the engine first loads.
void registerServedScheme(const QString& scheme, int defaultPort);

// Runs in every main that may show web pages, before the application object
// exists: shares OpenGL contexts as Qt WebEngine requires, and applies the
// sandbox policy below for the effective user. It loads nothing of the
// engine: the custom schemes are registered when the engine's module loads,
// before its first profile exists.
void preInit();

// Chromium refuses to start its renderer sandbox as root, so for root the
// sandbox is turned off (QTWEBENGINE_DISABLE_SANDBOX) with one warning line
// saying why; for any other user it stays on. A value the environment
// already has is left alone.
void applySandboxPolicy(bool runningAsRoot);

}  // namespace os::web
