#pragma once

#include "os/ui/ViewController.h"

// The settings page (tab 3), titled "设置".
//
// Placeholder: a titled, empty screen with its tab bar item until its own
// feature is built.
class TLMSettingsViewController : public os::ViewController {
    Q_OBJECT
public:
    TLMSettingsViewController();
};
