#pragma once

#include "os/ui/View.h"

namespace os {

// The two views behind a cell's content (table and collection cells alike):
// the plain background, and the selected one that replaces it while the
// cell is lit (selected or highlighted).
struct CellBackgrounds {
    View* normal = nullptr;
    View* selected = nullptr;

    // Puts `view` in `slot` (one of the two above) below `content` in `cell`,
    // deleting the view it replaces. False when `view` is already there.
    static bool replace(View*& slot, View* view, View& cell, View* content) {
        if (view == slot)
            return false;
        delete slot;
        slot = view;
        if (view)
            cell.insertSubviewBelow(view, content);
        return true;
    }

    // The selected background shows while lit; the plain one hides then,
    // unless there is no selected one to take its place.
    void show(bool lit) const {
        if (selected)
            selected->setHidden(!lit);
        if (normal)
            normal->setHidden(lit && selected);
    }

    void setFrame(const Rect& frame) const {
        if (normal)
            normal->setFrame(frame);
        if (selected)
            selected->setFrame(frame);
    }
};

}  // namespace os
