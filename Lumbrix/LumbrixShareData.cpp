/*
 * Makes the one settings object on first use and drops it on shutdown, under one lock; a reference
 * from share() must not outlive shutdown().
 */
#include "Lumbrix/LumbrixShareData.h"

#include <memory>
#include <mutex>

namespace {
std::mutex shareLock;
std::unique_ptr<LumbrixShareData> shared;
}  // namespace

LumbrixShareData& LumbrixShareData::share() {
    std::lock_guard guard(shareLock);
    if (!shared)
        shared = std::make_unique<LumbrixShareData>();
    return *shared;
}

void LumbrixShareData::shutdown() {
    std::lock_guard guard(shareLock);
    shared.reset();
}
