#pragma once

#include "os/ui/ViewController.h"

// The first generation's explore page (tab 0 of its root tab controller).
//
// Placeholder: a titled, empty screen with its tab bar item until its own
// feature is built.
class TLExploreViewController : public os::ViewController {
    Q_OBJECT
public:
    TLExploreViewController();
};
