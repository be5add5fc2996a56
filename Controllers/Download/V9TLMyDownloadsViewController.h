#pragma once

#include "os/ui/ViewController.h"

// The list of courses with cached lessons (tab 2), titled "课程缓存".
//
// Placeholder: a titled, empty screen with its tab bar item until its own
// feature is built.
class V9TLMyDownloadsViewController : public os::ViewController {
    Q_OBJECT
public:
    V9TLMyDownloadsViewController();
};
