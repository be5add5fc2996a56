#pragma once

#include "ChatKit/QVMessageModel.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/Image.h"
#include "os/ui/View.h"

#include <QPainterPath>
#include <QUrl>


// A photo, video cover or location snapshot drawn in the shape of a chat
// bubble: a rounded rectangle inset 8 points with a small tail on the
// side's edge (right for the local user's, left for others), the rest
// filled with the chat background grey.
//
// With a thumbnail address it shows the placeholder and a spinning
// indicator and loads the address through the kit's remote image loader.
// The loaded picture is reduced on a background queue to a square of twice
// the view's width and shown only while the view still asks for that
// address. A picture that arrives before the view has a size waits in the
// view and is taken at its first frame; nothing blocks the loader, and a
// view destroyed first drops the picture.
class QVBubblePhotoImageView : public os::View {
    Q_OBJECT
public:
    explicit QVBubblePhotoImageView(const os::Rect& frame = {});
    ~QVBubblePhotoImageView() override;

    // originPhotoUrl is the full picture's address, kept by the message for
    // the viewer and unused here.
    void configureMessagePhoto(const os::Image& messagePhoto, const QString& thumbnailUrl,
                               const QString& originPhotoUrl, QVBubbleMessageType bubbleMessageType);

    os::Image messagePhoto() const { return m_messagePhoto; }
    // Redraws.
    void setMessagePhoto(const os::Image& messagePhoto);
    // Made on first use: grey, hidden when stopped, centred in the view.
    os::ActivityIndicator* activityIndicatorView();
    // The thumbnail address asked for now (empty when none).
    QUrl requestedUrl() const { return m_requestedUrl; }
    // True while a loaded picture waits for the view's first frame.
    bool hasWaitingPicture() const { return !m_waiting.isNull(); }

    // Also takes a waiting picture and centres the indicator.
    void setFrame(const os::Rect& frame) override;
    void draw(QPainter& painter, const os::Rect& rect) override;
    QVBubbleMessageType getBubbleMessageType() const { return m_bubbleMessageType; }

    // The bubble outline for a view of `size` on a side.
    static QPainterPath bubblePath(os::Size size, QVBubbleMessageType side);

private:
    void pictureLoaded(const os::Image& image, const QUrl& url);
    // Reduces the picture off the main thread, then shows it if the view
    // still asks for its address.
    void reduce(const os::Image& image, const QUrl& url);
    void stopIndicator();

    os::Image m_messagePhoto;
    os::ActivityIndicator* m_activityIndicatorView = nullptr;
    QVBubbleMessageType m_bubbleMessageType = QVBubbleMessageTypeSending;
    QUrl m_requestedUrl;
    // A loaded picture waiting for the first frame, and its address.
    os::Image m_waiting;
    QUrl m_waitingUrl;
};
