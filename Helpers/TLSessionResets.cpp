/*
 * Keeps one process-wide list of named reset callbacks. An owner's first registration appends to
 * the list and a later one swaps the callback in place, so runAll calls them in first-registration
 * order.
 */
#include "Helpers/TLSessionResets.h"

#include <utility>
#include <vector>

namespace {

struct Registration {
    QString owner;
    std::function<void()> reset;
};

std::vector<Registration>& registrations() {
    static std::vector<Registration> list;
    return list;
}

}  // namespace

namespace TLSessionResets {

void registerReset(const QString& owner, std::function<void()> reset) {
    for (Registration& registration : registrations()) {
        if (registration.owner == owner) {
            registration.reset = std::move(reset);
            return;
        }
    }
    registrations().push_back({owner, std::move(reset)});
}

void runAll() {
    // A reset may register again (it rebuilds what it dropped): run a copy.
    const std::vector<Registration> list = registrations();
    // A reset registered while this loop runs waits for the next runAll, because the loop walks
    // the copy.
    for (const Registration& registration : list) {
        // Calling an empty std::function would throw, so an empty reset is skipped.
        if (registration.reset)
            registration.reset();
    }
}

void clear() { registrations().clear(); }

}  // namespace TLSessionResets
