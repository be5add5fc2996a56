#pragma once

#include "os/foundation/Timer.h"

#include <QColor>
#include <QString>

#include <memory>

namespace os {
class Button;
}

// The app's additions to buttons: the verification-code count-down and
// the looks of the "learned" and favourite buttons.
namespace UIButtonExtension {

// Counts down from `seconds`, one step a second on os::clock (the first one
// second from now): while the count is not 0 the normal title reads
// "<count>s" in `mainColor` followed by `countDownTitle` in
// `countDownColor` and the button takes no touches; at 0 the title becomes
// `title` in `mainColor`, the button takes touches again and the timer
// stops. Returns the running timer (cancel() stops it early). The count
// keeps running when the caller drops the timer; it stops by itself when
// the button goes away. A negative count is taken as 0.
std::shared_ptr<os::Timer> startCountDownWithTime(os::Button* button, long seconds, const QString& title,
                                                  const QString& countDownTitle, const QColor& mainColor,
                                                  const QColor& countDownColor);

// The lesson's learned-state button: "学过了", orange and 94 x 29 points
// when finished (and then not tappable), outlined in `unSelectedColor`
// and 75 x 29 points when not.
void selectFinishedButton(os::Button* button, bool finished, const QColor& unSelectedColor);

// The favourite button: "已收藏" with an orange star when collected,
// "收藏" with a grey outline star when not.
void selectCollectButton(os::Button* button, bool collected);

// Count-downs running now (tests).
int runningCountDowns();
// Count-downs whose timers are still held, ended ones included until the
// main queue has released them (tests).
int heldCountDowns();

}  // namespace UIButtonExtension
