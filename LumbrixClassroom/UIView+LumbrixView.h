#pragma once

#include "os/ui/Control.h"
#include "os/ui/Geometry.h"

#include <QStringList>

namespace os {
class View;
}

// The builders of the classroom's lower half: the shadowed backdrop, the
// tab bar with its unread dots, the selected tab's underline and the emoji
// panel; and the handlers that light a tab's dot when a message arrives
// for a tab that is not selected. Tags: tab buttons 100 + i, their dots
// 200 + i, emoji buttons 22 + k.
namespace UIViewLumbrixView {

constexpr int kTabButtonTag = 100;
constexpr int kTabDotTag = 200;
constexpr int kEmojiButtonTag = 22;

// White, with a black layer shadow (no offset, opacity 0.5, radius 5).
os::View* initShadowViewWithFrame(const os::Rect& frame);
// The tab bar: one 60 x 35 button per title with a hidden "rcircle" dot.
os::View* initBtnViewWithFrame(const os::Rect& frame, const os::Control::Action& action, const QStringList& titles);
// The selected tab's underline in the classroom blue.
os::View* initSelectViewWithFrame(const os::Rect& frame);
// The emoji panel standing on `anchor`, reaching 5 points into it; hidden.
os::View* initExpressionViewWithFrame(const os::Rect& anchor, const os::Control::Action& action);

// Light the dot of the chat (0), questions (1) or notices (2) tab of a tab
// bar, unless that tab is selected.
void chatMessageCome(os::View* tabBar);
void askMessageCome(os::View* tabBar);
void noticeMessageCome(os::View* tabBar);

}  // namespace UIViewLumbrixView
