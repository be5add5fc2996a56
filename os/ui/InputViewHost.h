#pragma once

#include "os/ui/Window.h"

namespace os {

// Where a text input's own input view (a picker in place of the keyboard)
// and its accessory bar show while the input edits: a window-level layer
// at the bottom of the screen, the bar on top of the input view, both as
// wide as the screen. Each keeps its own height; a view of zero height
// takes the height its sizeThatFits gives. A bar without an input view
// stands on the system keyboard's place. The keyboard's frame (see
// Keyboard::setInputViewFrame) is the bar's and the input view's, or the
// system keyboard's, together.
//
// Text inputs call it around their first-responder changes (see
// TextField::setInputView); the views stay the input's: hide() detaches
// them again without deleting them. Showing the views of another input
// replaces those shown (the keyboard stays up when the first responder
// moves).
//
// Threading: main thread only.
class InputViewHost {
public:
    // Above the panels, so that an input in a panel can use a picker.
    static constexpr WindowLevel kWindowLevel = kWindowLevelNormal + 200;

    InputViewHost() = delete;

    // Shows `inputView` with `accessory` above it (either may be null) for
    // `owner`; returns the keyboard's frame now, in screen points.
    static Rect show(View* owner, View* inputView, View* accessory);
    // Takes down the views of `owner`; nothing when another's are shown.
    static void hide(View* owner);

    // The input whose views are shown (null when none), the layer and its
    // frame (where the views are drawn).
    static View* owner();
    static Window* window();
    static Rect frame();
};

}  // namespace os
