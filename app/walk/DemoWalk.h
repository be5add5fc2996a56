#pragma once

struct TolvaneOptions;

// The demo's screen walk: runs the app offscreen on a fresh data root
// against the demo school, walks first launch, school entry and each tab of
// both screen generations, writes one PNG per screen into
// options.screenshotsDir (up to options.screenshotsUntil, when given) and
// returns the program's exit code (0 when every screen was reached and
// written).
int runDemoWalk(const TolvaneOptions& options, int argc, char** argv);
