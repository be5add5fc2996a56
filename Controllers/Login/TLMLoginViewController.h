#pragma once

#include "os/ui/ViewController.h"

// The login page (placeholder: a titled, empty screen until the account
// pages are built). Callers present it inside a navigation container.
class TLMLoginViewController : public os::ViewController {
    Q_OBJECT
public:
    TLMLoginViewController();

    // The choose-school action: a new school entry screen on this page's
    // navigation stack.
    void chooseSchoolButtonClick();
};
