/*
 * Wraps a switch in a holder view that a cell can own, and detaches the switch again when the
 * holder is destroyed.
 */
#include "Controllers/Me/TLSwitchAccessory.h"

#include "os/ui/Switch.h"
#include "os/ui/TableViewCell.h"

TLSwitchAccessory::TLSwitchAccessory(os::Switch* control)
    : os::View(os::Rect(0, 0, os::Switch::kWidth, os::Switch::kHeight)) {
    control->removeFromSuperview();
    control->setFrame(os::Rect(0, 0, os::Switch::kWidth, os::Switch::kHeight));
    addSubview(control);
}

TLSwitchAccessory::~TLSwitchAccessory() {
    // The switch belongs to its page, not to the cell going away.
    const QList<os::View*> held = subviews();
    // Walks a copy, because each removal changes the holder's own child list.
    for (os::View* view : held)
        view->removeFromSuperview();
}

void TLSwitchAccessory::show(os::TableViewCell* cell, os::Switch* control) {
    // A switch already held by this cell stays put, so no holder is rebuilt.
    os::View* current = cell->accessoryView();
    if (control && current && control->superview() == current)
        return;
    cell->setAccessoryView(control ? new TLSwitchAccessory(control) : nullptr);
}
