#include "ChatKit/QVMessageVoiceFactory.h"

#include "os/ui/ImageView.h"

os::ImageView* QVMessageVoiceFactory::messageVoiceAnimationImageViewWithBubbleMessageType(QVBubbleMessageType type) {
    auto* view = new os::ImageView(os::Rect(0, 0, 14, 17));
    QString prefix;
    if (type == QVBubbleMessageTypeSending)
        prefix = QStringLiteral("Sender");
    else if (type == QVBubbleMessageTypeReceiving)
        prefix = QStringLiteral("Receiver");
    if (prefix.isEmpty())
        return view;
    QList<os::Image> frames;
    frames.reserve(4);
    for (int i = 1; i <= 3; ++i) {
        const os::Image frame = os::Image::named(prefix + QStringLiteral("VoiceNodePlaying00%1").arg(i));
        if (!frame.isNull())
            frames.append(frame);
    }
    view->setImage(os::Image::named(prefix + QStringLiteral("VoiceNodePlaying")));
    view->setAnimationImages(frames);
    view->setAnimationDuration(1.0);
    view->stopAnimating();
    return view;
}
