#include "ChatKit/QVMessageBubbleFactory.h"

#include "ChatKit/QVConfigurationHelper.h"

QString QVMessageBubbleFactory::bubbleImageNameForType(QVBubbleMessageType type, qint64 style,
                                                       QVMessageMediaType meidaType) {
    const bool receiving = type == QVBubbleMessageTypeReceiving;
    const QVariant custom = QVConfigurationHelper::appearance()->messageTableStyleValue(
        receiving ? QVConfigurationHelper::kMessageTableReceivingSolidImageNameKey
                  : QVConfigurationHelper::kMessageTableSendingSolidImageNameKey);
    if (custom.isValid() && !custom.toString().isEmpty())
        return custom.toString();
    if (style != 0)
        return {};
    QString name = QStringLiteral("weChatBubble");
    name += receiving ? QStringLiteral("_Receiving") : QStringLiteral("_Sending");
    switch (meidaType) {
    case QVMessageMediaTypeText:
    case QVMessageMediaTypePhoto:
    case QVMessageMediaTypeVideo:
    case QVMessageMediaTypeVoice: name += QStringLiteral("_Solid"); break;
    case QVMessageMediaTypeMultiMedia:
    case QVMessageMediaTypeQuestion: name += QStringLiteral("_AppNode"); break;
    default: break;
    }
    return name;
}

os::Image QVMessageBubbleFactory::bubbleImageViewForType(QVBubbleMessageType type, qint64 style,
                                                         QVMessageMediaType meidaType) {
    const os::Image image = os::Image::named(bubbleImageNameForType(type, style, meidaType));
    if (image.isNull())
        return image;
    return image.resizableImageWithCapInsets(bubbleImageEdgeInsetsWithStyle(style), os::Image::ResizingMode::Stretch);
}

os::EdgeInsets QVMessageBubbleFactory::bubbleImageEdgeInsetsWithStyle(qint64) {
    return os::EdgeInsets{30, 28, 85, 28};
}
