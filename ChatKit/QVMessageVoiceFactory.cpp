/*
 * Builds an image view loaded with a still picture and animation frames, whose names are composed
 * from a prefix for each side. The view comes back stopped and without a superview, so the caller
 * places it and starts it.
 */
#include "ChatKit/QVMessageVoiceFactory.h"

#include "os/ui/ImageView.h"

#include <QStringList>

namespace {

// A side's picture names, made once: every voice row asks for them.
struct VoicePictureNames {
    QString still;
    QStringList playing;
};

// "Sender" gives "SenderVoiceNodePlaying" as the still name and "SenderVoiceNodePlaying001" to
// "SenderVoiceNodePlaying003" as the frames.
VoicePictureNames namesFor(const QString& prefix) {
    VoicePictureNames names{prefix + QStringLiteral("VoiceNodePlaying"), {}};
    for (int i = 1; i <= 3; ++i)
        names.playing.append(prefix + QStringLiteral("VoiceNodePlaying00%1").arg(i));
    return names;
}

// Null for a type that is neither side; the pointers stay valid because they point to statics.
const VoicePictureNames* voicePictureNames(QVBubbleMessageType type) {
    static const VoicePictureNames sending = namesFor(QStringLiteral("Sender"));
    static const VoicePictureNames receiving = namesFor(QStringLiteral("Receiver"));
    if (type == QVBubbleMessageTypeSending)
        return &sending;
    if (type == QVBubbleMessageTypeReceiving)
        return &receiving;
    return nullptr;
}

}  // namespace

os::ImageView* QVMessageVoiceFactory::messageVoiceAnimationImageViewWithBubbleMessageType(QVBubbleMessageType type) {
    auto* view = new os::ImageView(os::Rect(0, 0, 14, 17));
    const VoicePictureNames* names = voicePictureNames(type);
    if (!names)
        return view;
    QList<os::Image> frames;
    frames.reserve(names->playing.size());
    // A frame whose picture is not found is left out, so fewer frames then share the same second.
    for (const QString& name : names->playing) {
        const os::Image frame = os::Image::named(name);
        if (!frame.isNull())
            frames.append(frame);
    }
    view->setImage(os::Image::named(names->still));
    view->setAnimationImages(frames);
    view->setAnimationDuration(1.0);
    view->stopAnimating();
    return view;
}
