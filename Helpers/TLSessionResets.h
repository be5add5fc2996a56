#pragma once

#include <QString>

#include <functional>

// The resets of per-user state kept above the shared helpers (the IM's
// managers), which logout and the cache reset run but may not name. Each
// owner registers its reset once it holds such state, under its own name:
// registering again under a name replaces that reset and keeps its place.
// Main thread only.
namespace TLSessionResets {
void registerReset(const QString& owner, std::function<void()> reset);
// Runs every registered reset, in the order their owners first registered.
void runAll();
// Tests: forgets every registration.
void clear();
}  // namespace TLSessionResets
