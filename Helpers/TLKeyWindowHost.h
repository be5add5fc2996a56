#pragma once

namespace os {
class ViewController;
}

// The screen that app-wide alerts and the login page are presented from:
// the key window's root screen, or what it presents on top (a screen that
// presents already would refuse). Null without a key window or root.
os::ViewController* TLKeyWindowPresentationHost();
