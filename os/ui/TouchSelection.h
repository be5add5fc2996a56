#pragma once

#include "os/ui/IndexPath.h"

#include <functional>
#include <optional>
#include <vector>

namespace os {

struct Touch;

// The row or item a finger is on between touch-down and lift, shared by the
// table and collection views: the touched path highlights on touch-down,
// loses the highlight (and its chance to be selected) once the finger moves
// off it, and is selected when the finger lifts over it again. A cancelled
// touch selects nothing. Only the first touch of an event counts.
class TouchSelection {
public:
    // The view's answers and actions; all must be set.
    struct Hooks {
        // The path under a touch, if any.
        std::function<std::optional<IndexPath>(const Touch& touch)> pathAt;
        // Whether a touch may select anything now.
        std::function<bool()> allowsSelection;
        // Whether a touched path shows as highlighted.
        std::function<bool(const IndexPath& indexPath)> shouldHighlight;
        // Moves the highlight to a path; nullopt takes it away.
        std::function<void(const std::optional<IndexPath>& indexPath)> setHighlighted;
        // The user's selection of the path touched down and lifted on.
        std::function<void(const IndexPath& indexPath)> select;
    };

    explicit TouchSelection(Hooks hooks);

    void touchesBegan(const std::vector<Touch>& touches);
    void touchesMoved(const std::vector<Touch>& touches);
    void touchesEnded(const std::vector<Touch>& touches);
    // Takes the highlight away and forgets the touched path.
    void touchesCancelled();
    // Forgets the touched path and leaves the highlight alone: for a view
    // whose rows changed under the finger, or that took the touch for
    // something else.
    void forget();

    std::optional<IndexPath> touchedPath() const { return m_touched; }

private:
    Hooks m_hooks;
    std::optional<IndexPath> m_touched;
};

}  // namespace os
