#pragma once

#include "os/ui/View.h"

namespace os {
class Switch;
class TableViewCell;
}  // namespace os

// A page's switch as the accessory of a table cell. A cell deletes the
// accessory it replaces, while a settings page keeps its switches for its
// whole life and shows each in whichever reused cell its row gets: the cell
// holds this holder, which hands the switch back instead of deleting it.
class TLSwitchAccessory : public os::View {
    Q_OBJECT
public:
    // Shows `control` as the cell's accessory; null removes the accessory.
    static void show(os::TableViewCell* cell, os::Switch* control);

    ~TLSwitchAccessory() override;

private:
    explicit TLSwitchAccessory(os::Switch* control);
};
