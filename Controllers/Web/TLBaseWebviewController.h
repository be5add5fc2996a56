#pragma once

#include "os/ui/ViewController.h"

// The one screen that shows web pages (school pages and the local HTML
// bundle) with the native command bridge.
//
// Placeholder until the web page host is built: only its name, which the
// root tab controllers look for to hide their navigation bar.
class TLBaseWebviewController : public os::ViewController {
    Q_OBJECT
public:
    TLBaseWebviewController();
};
