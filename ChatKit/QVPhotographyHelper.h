#pragma once

#include "os/ui/Image.h"
#include "os/ui/ImagePicker.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace os {
class ViewController;
}

// Presents the platform's image picker (photo library or camera) and hands
// what the user took back to one block. The desktop's picker reports every
// choice as picked media (the picture or movie, its file and metadata), so
// the block receives a null image with the media; a source that is not
// available calls the block at once with neither. Cancelling dismisses the
// picker without calling the block. Main thread only.
class QVPhotographyHelper : public os::ImagePickerDelegate {
public:
    // The picked image (null when the picker reports media instead) and
    // what the picker knows of the choice (nullopt when nothing was taken).
    using Completion = std::function<void(const os::Image& image, const std::optional<os::PickedMedia>& info)>;

    // The source types as the platform numbers them.
    static constexpr int kSourceTypePhotoLibrary = 0;
    static constexpr int kSourceTypeCamera = 1;

    QVPhotographyHelper();
    ~QVPhotographyHelper() override;
    QVPhotographyHelper(const QVPhotographyHelper&) = delete;
    QVPhotographyHelper& operator=(const QVPhotographyHelper&) = delete;

    // Presents a picker on `sourceType` (kSourceType...) over `controller`,
    // animated; `compled` receives the outcome (see above).
    void showOnPickerViewControllerSourceType(int sourceType, os::ViewController* controller, Completion compled);
    // Dismisses the picker, animated, and drops the block once it is gone.
    void dismissPickerViewController(os::ImagePicker* picker);

    // The picker on screen, null when none.
    os::ImagePicker* picker() const { return m_picker; }
    bool hasCompletion() const { return static_cast<bool>(m_didFinishTakeMediaCompled); }

    // What a completion amounts to for a chat: the message to send, if any.
    // An image is sent as a photo; else a movie (its media type is the movie
    // type and its file is known) as a video with its cover picture; else
    // the picked original picture as a photo. A completion with no picture
    // and no movie sends nothing.
    struct MessageContent {
        enum class Kind { Photo, Video };
        Kind kind = Kind::Photo;
        os::Image photo;    // the photo, or the video's cover (null when none came)
        QString videoPath;  // the movie's file, for a video
    };
    static std::optional<MessageContent> messageContentOf(const os::Image& image,
                                                          const std::optional<os::PickedMedia>& info);

    // os::ImagePickerDelegate
    void imagePickerDidFinishPicking(os::ImagePicker* picker, const os::PickedMedia& media) override;
    void imagePickerDidCancel(os::ImagePicker* picker) override;

private:
    Completion m_didFinishTakeMediaCompled;
    QPointer<os::ImagePicker> m_picker;
    // Dropped with the helper, so a dismissal that ends later touches nothing.
    std::shared_ptr<QVPhotographyHelper*> m_alive;
};
