#include "os/foundation/RunLoop.h"

#include <cassert>
#include <vector>

namespace os::runloop {
namespace {

struct Deferred {
    const void* key;
    std::function<void()> block;
};

int depth = 0;
std::vector<Deferred> deferred;

}  // namespace

void beginTracking() { ++depth; }

void endTracking() {
    assert(depth > 0);
    if (depth == 0 || --depth > 0)
        return;
    // A block may start tracking again: what it defers waits for that end.
    std::vector<Deferred> due;
    due.swap(deferred);
    for (const Deferred& d : due)
        d.block();
}

bool isTracking() { return depth > 0; }

namespace detail {

void deferUntilTrackingEnds(const void* key, std::function<void()> block) {
    for (const Deferred& d : deferred) {
        if (d.key == key)
            return;
    }
    deferred.push_back({key, std::move(block)});
}

}  // namespace detail
}  // namespace os::runloop
