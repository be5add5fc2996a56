#pragma once

#include "os/ui/ViewController.h"

// The contact picker used to forward a card; the caller shows it inside a
// navigation container.
//
// Placeholder: a titled screen with a cancel button that dismisses it. The
// list of conversations and contacts to pick from comes with the chat
// screens.
class TLCPickViewController : public os::ViewController {
    Q_OBJECT
public:
    explicit TLCPickViewController(QObject* owner = nullptr);

    // Makes this the picker that the IM's forwarding presents.
    static void installAsForwardingPicker();

    // What the cancel button does: dismisses the picker (with its container).
    void cancel();
};
