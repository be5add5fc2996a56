#pragma once

#include "os/ui/Control.h"
#include "os/ui/Geometry.h"

#include <QColor>
#include <QString>

namespace os {
class Button;
}

// The classroom's buttons; every one is a plain (custom) button and every
// action given is sent on touch-up-inside.
namespace UIButtonLumbrixButton {

using Action = os::Control::Action;

os::Button* initButtonWithFrame(const os::Rect& frame, const QString& title, const QColor& backgroundColor,
                                double fontSize, Action action);
// The background stays black: the colour passed is not applied.
os::Button* initButtonWithFrame(const os::Rect& frame, const QString& title, const QColor& backgroundColor,
                                double fontSize, Action action, double cornerRadius, double alpha);
// The grey notice strip along the bottom 25 points of the slide area, with its horn.
os::Button* initHornButtonWithPPTFrame(const os::Rect& slideFrame);
// The strip's close button at its right end.
os::Button* initCloseButtonWithHornButtonFrame(const os::Rect& stripFrame);
// 60 x 40 with the 30-point "giveFlower" picture.
os::Button* initFlowerButton();
// 70 x 30; its blue part and caption "发送" are 60 wide.
os::Button* initSendButton();
// 70 x 40, tag 11; its blue part and caption "提问" are 60 wide, 5 in.
os::Button* initAskButton();
// At (100, 50), 60 x 40, with the 30-point "expression" picture.
os::Button* initExpressionButton();
// 50 x 50, rounded, 15-point title.
os::Button* initReturnButton();
// "下载-默认" 17 x 20 at x 24, centred down.
os::Button* initDownloadBtnWithFrame(const os::Rect& frame, Action action);

}  // namespace UIButtonLumbrixButton
