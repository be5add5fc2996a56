#pragma once

#include "ChatKit/QVMessageModel.h"
#include "os/ui/Geometry.h"
#include "os/ui/Image.h"

// The stretchable background of a message bubble, chosen by side and kind:
// "weChatBubble", then "_Sending" or "_Receiving", then "_Solid" for texts,
// photos, videos and voices or "_AppNode" for link and question cards. A
// name set in the appearance store's table style for the side replaces the
// whole name for every kind. The picture stretches between its cap insets.
// Only style 0 exists. Main thread (the pictures made are kept).
class QVMessageBubbleFactory {
public:
    static os::Image bubbleImageViewForType(QVBubbleMessageType type, qint64 style, QVMessageMediaType meidaType);
    static os::EdgeInsets bubbleImageEdgeInsetsWithStyle(qint64 style);
    // The resource name the image above is made of.
    static QString bubbleImageNameForType(QVBubbleMessageType type, qint64 style, QVMessageMediaType meidaType);
};
