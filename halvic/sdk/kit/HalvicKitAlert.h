#pragma once

#include <QString>

namespace os {
class View;
}

namespace hvkit {

// A user error as the SDK shows it: a system alert with no title, `text` as
// its message and the single button "知道了", over the root screen of the
// window that shows `from` (the key window when it is in none). Logged when
// there is no screen to show it on.
void showUserAlert(os::View* from, const QString& text);

}  // namespace hvkit
