#pragma once

#include "os/ui/ViewController.h"

// The second generation's explore page (tab 0), titled with the current site's name.
//
// Placeholder: a titled, empty screen with its tab bar item until its own
// feature is built.
class V9TLExploreViewController : public os::ViewController {
    Q_OBJECT
public:
    V9TLExploreViewController();
};
