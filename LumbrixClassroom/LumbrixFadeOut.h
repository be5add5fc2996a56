#pragma once

namespace os {
class View;
}

// A pop-up page's closing: the view fades to transparent over 0.5 s and
// then leaves its parent view (nothing happens once the view is gone).
void lumbrixFadeOutAndRemove(os::View* view);
