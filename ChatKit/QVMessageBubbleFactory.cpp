#include "ChatKit/QVMessageBubbleFactory.h"

#include "ChatKit/QVConfigurationHelper.h"
#include "os/ui/Screen.h"

#include <vector>

namespace {

// The name's ending by kind: "_Solid", "_AppNode" or none.
enum class NameEnding { None, Solid, AppNode };

NameEnding endingFor(QVMessageMediaType kind) {
    switch (kind) {
    case QVMessageMediaTypeText:
    case QVMessageMediaTypePhoto:
    case QVMessageMediaTypeVideo:
    case QVMessageMediaTypeVoice:
        return NameEnding::Solid;
    case QVMessageMediaTypeMultiMedia:
    case QVMessageMediaTypeQuestion:
        return NameEnding::AppNode;
    default:
        return NameEnding::None;
    }
}

// The side's name set in the appearance store, if any; read again only
// once the store changed (every bubble asks).
QString customName(bool receiving) {
    struct Names {
        bool read = false;
        quint64 revision = 0;
        QString sending, receiving;
    };
    static Names names;
    const QVConfigurationHelper* appearance = QVConfigurationHelper::appearance();
    if (!names.read || names.revision != appearance->revision()) {
        const auto name = [&](const QString& key) {
            const QVariant custom = appearance->messageTableStyleValue(key);
            return custom.isValid() ? custom.toString() : QString();
        };
        names = Names{true, appearance->revision(), name(QVConfigurationHelper::kMessageTableSendingSolidImageNameKey),
                      name(QVConfigurationHelper::kMessageTableReceivingSolidImageNameKey)};
    }
    return receiving ? names.receiving : names.sending;
}

QString nameFor(bool receiving, qint64 style, NameEnding ending, const QString& custom) {
    if (!custom.isEmpty())
        return custom;
    if (style != 0)
        return {};
    QString name = QStringLiteral("weChatBubble");
    name += receiving ? QStringLiteral("_Receiving") : QStringLiteral("_Sending");
    if (ending == NameEnding::Solid)
        name += QStringLiteral("_Solid");
    else if (ending == NameEnding::AppNode)
        name += QStringLiteral("_AppNode");
    return name;
}

}  // namespace

QString QVMessageBubbleFactory::bubbleImageNameForType(QVBubbleMessageType type, qint64 style,
                                                       QVMessageMediaType meidaType) {
    const bool receiving = type == QVBubbleMessageTypeReceiving;
    return nameFor(receiving, style, endingFor(meidaType), customName(receiving));
}

os::Image QVMessageBubbleFactory::bubbleImageViewForType(QVBubbleMessageType type, qint64 style,
                                                         QVMessageMediaType meidaType) {
    // Every bubble of a screenful asks for one of a few pictures: each is
    // looked up and made stretchable once per side, ending, style, name set
    // in the appearance and scale.
    struct Made {
        bool receiving = false;
        NameEnding ending = NameEnding::None;
        qint64 style = 0;
        QString custom;
        double scale = 0;
        os::Image image;
    };
    static std::vector<Made> made;
    const bool receiving = type == QVBubbleMessageTypeReceiving;
    const NameEnding ending = endingFor(meidaType);
    const QString custom = customName(receiving);
    const double scale = os::Screen::main().scale();
    for (const Made& entry : made) {
        if (entry.receiving == receiving && entry.ending == ending && entry.style == style && entry.scale == scale &&
            entry.custom == custom)
            return entry.image;
    }
    os::Image image = os::Image::named(nameFor(receiving, style, ending, custom));
    // A missing picture is looked for again next time (nothing is kept).
    if (image.isNull())
        return image;
    image = image.resizableImageWithCapInsets(bubbleImageEdgeInsetsWithStyle(style), os::Image::ResizingMode::Stretch);
    if (made.size() >= 64)
        made.clear();
    made.push_back(Made{receiving, ending, style, custom, scale, image});
    return image;
}

os::EdgeInsets QVMessageBubbleFactory::bubbleImageEdgeInsetsWithStyle(qint64) {
    return os::EdgeInsets{30, 28, 85, 28};
}
