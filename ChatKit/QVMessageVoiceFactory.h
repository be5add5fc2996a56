#pragma once

#include "ChatKit/QVMessageModel.h"

namespace os {
class ImageView;
}

// The small animated picture a voice bubble shows (14 x 17 points): the
// side's still picture, and its three playing pictures in turn over a
// second while animating. A side other than sending or receiving has none.
class QVMessageVoiceFactory {
public:
    static os::ImageView* messageVoiceAnimationImageViewWithBubbleMessageType(QVBubbleMessageType type);
};
