/*
 * Shows an image picker, passes its result to a stored block, and turns such a result into the
 * content of a chat message. The helper is the picker's delegate: a pick calls the block and then
 * dismisses, a cancel only dismisses. The block is dropped when the dismissal ends, unless a newer
 * picker is in use by then.
 */
#include "ChatKit/QVPhotographyHelper.h"

#include "ChatKit/QVMessageVideoConverPhotoFactory.h"
#include "os/ui/ViewController.h"

namespace {

// Any number other than the camera's, such as 2 or -1, selects the photo library.
os::ImagePickerSourceType pickerSourceType(int sourceType) {
    return sourceType == QVPhotographyHelper::kSourceTypeCamera ? os::ImagePickerSourceType::Camera
                                                                : os::ImagePickerSourceType::PhotoLibrary;
}

}  // namespace

QVPhotographyHelper::QVPhotographyHelper() : m_alive(std::make_shared<QVPhotographyHelper*>(this)) {}

QVPhotographyHelper::~QVPhotographyHelper() {
    // The picker can outlive the helper and would otherwise call a destroyed delegate.
    if (m_picker)
        m_picker->setDelegate(nullptr);
    m_didFinishTakeMediaCompled = nullptr;
}

void QVPhotographyHelper::showOnPickerViewControllerSourceType(int sourceType, os::ViewController* controller,
                                                               Completion compled) {
    const os::ImagePickerSourceType type = pickerSourceType(sourceType);
    // This exit comes before any member is touched, so an earlier picker and its block stay as
    // they were.
    if (!os::ImagePicker::isSourceTypeAvailable(type) || !controller) {
        if (compled)
            compled(os::Image(), std::nullopt);
        return;
    }
    m_didFinishTakeMediaCompled = std::move(compled);
    auto* picker = new os::ImagePicker();
    picker->setDelegate(this);
    picker->setSourceType(type);
    m_picker = picker;
    controller->presentViewController(picker, true);
}

void QVPhotographyHelper::dismissPickerViewController(os::ImagePicker* picker) {
    if (!picker)
        return;
    // Cleared first, so the picker reports nothing more to the helper while it animates away.
    picker->setDelegate(nullptr);
    // A newer picker may have taken the block meanwhile: drop only this one's.
    const QPointer<os::ImagePicker> dismissed(picker);
    const std::weak_ptr<QVPhotographyHelper*> alive = m_alive;
    picker->dismissViewControllerAnimated(true, [alive, dismissed] {
        const auto self = alive.lock();
        // Our pointer is null when the picker was already deleted; the block has no picker left
        // then and is dropped too.
        if (self && ((*self)->m_picker == dismissed || !(*self)->m_picker))
            (*self)->m_didFinishTakeMediaCompled = nullptr;
    });
}

void QVPhotographyHelper::imagePickerDidFinishPicking(os::ImagePicker* picker, const os::PickedMedia& media) {
    // The block runs before the dismissal starts, so it may present a new picker; the check in the
    // dismissal then keeps the new block.
    if (m_didFinishTakeMediaCompled)
        m_didFinishTakeMediaCompled(os::Image(), media);
    dismissPickerViewController(picker);
}

void QVPhotographyHelper::imagePickerDidCancel(os::ImagePicker* picker) { dismissPickerViewController(picker); }

std::optional<QVPhotographyHelper::MessageContent> QVPhotographyHelper::messageContentOf(
    const os::Image& image, const std::optional<os::PickedMedia>& info) {
    // The order decides: a given image wins over the media, and a movie wins over an original
    // picture.
    if (!image.isNull())
        return MessageContent{MessageContent::Kind::Photo, image, {}};
    if (!info)
        return std::nullopt;
    if (info->mediaType == os::kMediaTypeMovie) {
        // A movie without a local file sends nothing, even if the media also carries an original
        // picture.
        if (!info->mediaURL.isLocalFile())
            return std::nullopt;
        const QString path = info->mediaURL.toLocalFile();
        return MessageContent{MessageContent::Kind::Video,
                              QVMessageVideoConverPhotoFactory::videoConverPhotoWithVideoPath(path), path};
    }
    if (info->originalImage.isNull())
        return std::nullopt;
    return MessageContent{MessageContent::Kind::Photo, info->originalImage, {}};
}
