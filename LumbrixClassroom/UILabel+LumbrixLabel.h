#pragma once

#include "os/ui/Geometry.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace os {
class Label;
}

// The classroom's labels.
namespace UILabelLumbrixLabel {

// The scrolling notice text of the horn strip: empty, 12-point, white, as large as the strip.
os::Label* initRollLabelWithHornButtonFrame(const os::Rect& frame);
// The flower hint: centred black 12-point text in a light box with a
// "corner_emo" pointer hanging under it at x 100; hidden.
os::Label* initFlowerTipsLabelWithFrame(const os::Rect& frame);
// The flower count: 12 x 12, centred white 9-point "3".
os::Label* initFlowerNumberLabel();
os::Label* initLabelWithFrame(const os::Rect& frame, const QString& text, const QFont& font, const QColor& color);

}  // namespace UILabelLumbrixLabel
