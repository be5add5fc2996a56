#pragma once

namespace os {
class View;
}

// The app's launch interface: its first view is the plain launch page (the
// school's logo, name and slogan on white) that the start-up, the intro and
// the advertisement lay over the window while something loads.
//
// Returns a new view of the main screen's size without superview; the
// caller owns it (adds it to a view or deletes it).
os::View* TLLoadLaunchScreenView();

// Tags of the launch view's parts, for whoever needs to find them.
enum TLLaunchScreenTag {
    TLLaunchScreenViewTag = 20170,
    TLLaunchScreenIconTag,
    TLLaunchScreenNameTag,
    TLLaunchScreenSlogenTag,
    TLLaunchScreenCopyrightTag,
};

// The texts of the launch page (also used by the animated launch page).
namespace TLLaunchScreenText {
const char* const schoolName = "Tolvane 网校";
const char* const slogen = "随时随地 用心学习";
const char* const copyright = "Copyright © Tolvane";
}  // namespace TLLaunchScreenText
