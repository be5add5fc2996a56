/*
 * Shows a message's video or photo full size. setMessage does the work: it picks by media type,
 * sets the title and fills the player or the image view, each made and added to the controller's
 * view on first use and reused for later messages. Leaving the screen stops a video, and the
 * destructor stops the player before letting it go.
 */
#include "ChatKit/QVDisplayMediaViewController.h"

#include "ChatKit/QVConfigurationHelper.h"
#include "ChatKit/QVDisplayTitles.h"
#include "ChatKit/QVRemoteImage.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"

#include <QUrl>

QVDisplayMediaViewController::QVDisplayMediaViewController(QObject* owner) : os::ViewController(owner) {}

QVDisplayMediaViewController::~QVDisplayMediaViewController() {
    if (m_moviePlayerController)
        m_moviePlayerController->stop();
    m_moviePlayerController.reset();
}

os::MediaPlayer* QVDisplayMediaViewController::moviePlayerController() {
    if (!m_moviePlayerController) {
        m_moviePlayerController = os::makeMediaPlayer();
        os::MediaPlayer* player = m_moviePlayerController.get();
        // Repeats the one movie: played to its end, it starts again.
        connect(player, &os::MediaPlayer::playbackEnded, this, [player] {
            // Reloads whatever address the player holds at that moment, so the loop follows a
            // later setMessage with another video.
            player->load(player->address());
            player->play();
        });
        os::MediaPlayerView* movieView = player->view();
        movieView->setFrame(view()->frame());
        movieView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
        view()->addSubview(movieView);
    }
    return m_moviePlayerController.get();
}

os::ImageView* QVDisplayMediaViewController::photoImageView() {
    // Made again if the view hierarchy has deleted the earlier one, which turns the QPointer null.
    if (!m_photoImageView) {
        auto* imageView = new os::ImageView(view()->frame());
        imageView->setContentMode(os::ContentMode::ScaleAspectFill);
        imageView->setClipsToBounds(true);
        imageView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
        view()->addSubview(imageView);
        m_photoImageView = imageView;
    }
    return m_photoImageView;
}

void QVDisplayMediaViewController::setMessage(std::shared_ptr<QVMessageModel> message) {
    m_message = std::move(message);
    // A null message only clears m_message; title and views stay as they were.
    if (!m_message)
        return;
    switch (m_message->messageMediaType()) {
    case QVMessageMediaTypeVideo: {
        setTitle(QVDisplayTitle("Video"));
        os::MediaPlayer* player = moviePlayerController();
        player->load(QUrl::fromLocalFile(m_message->videoPath()).toString());
        player->play();
        break;
    }
    case QVMessageMediaTypePhoto: {
        setTitle(QVDisplayTitle("Photo"));
        os::ImageView* imageView = photoImageView();
        // The message's own photo goes in first, and is all there is to show when it has no
        // thumbnail address.
        imageView->setImage(m_message->photo());
        if (!m_message->thumbnailUrl().isEmpty()) {
            const QString placeholder =
                QVConfigurationHelper::appearance()
                    ->inputViewStyleValue(QVConfigurationHelper::kMessageTablePlaceholderImageNameKey)
                    .toString();
            // A style that leaves the key out already gives "placeholderImage" by default. The
            // empty test covers a style that sets the key to an empty or non-text value.
            QVRemoteImage::of(imageView)->setImageWithURL(
                QUrl(m_message->thumbnailUrl()),
                os::Image::named(placeholder.isEmpty() ? QStringLiteral("placeholderImage") : placeholder));
        }
        break;
    }
    default:
        break;
    }
}

void QVDisplayMediaViewController::viewWillDisappear(bool animated) {
    os::ViewController::viewWillDisappear(animated);
    // Tests the member rather than calling moviePlayerController(), which would make a player just
    // to stop it.
    if (m_message && m_message->messageMediaType() == QVMessageMediaTypeVideo && m_moviePlayerController)
        m_moviePlayerController->stop();
}
