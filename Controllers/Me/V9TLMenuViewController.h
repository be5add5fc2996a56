#pragma once

#include "os/ui/ViewController.h"

// The second generation's Me page (tab 1).
//
// Placeholder: a titled, empty screen with its tab bar item until its own
// feature is built.
class V9TLMenuViewController : public os::ViewController {
    Q_OBJECT
public:
    V9TLMenuViewController();
};
