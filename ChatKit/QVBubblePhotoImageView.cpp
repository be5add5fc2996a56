/*
 * Shows a picture cut to a bubble outline, either one handed in directly or one loaded from an
 * address. A loaded picture goes from pictureLoaded to reduce, waiting for setFrame in between if
 * the view has no width yet, and returns to the main thread for display. The requested address
 * ties these steps together: it is compared when the picture arrives and again after reducing, so
 * a view configured anew in the meantime does not show the earlier picture. Drawing paints the
 * full picture and then covers what lies outside the outline.
 */
#include "ChatKit/QVBubblePhotoImageView.h"

#include "ChatKit/QVBubbleMultiMediaView.h"
#include "ChatKit/QVRemoteImage.h"
#include "os/foundation/Dispatch.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

// The chat table's background, around the bubble shape.
const QColor kChatBackground = QColor::fromRgbF(246 / 255.0, 246 / 255.0, 246 / 255.0);

// The picture scaled to fill a square of `side` pixels, keeping its
// proportions, and cut to the square's centre; no smoothing.
QImage squareThumbnail(const QImage& picture, int side) {
    if (picture.isNull() || side <= 0)
        return {};
    // Expanding makes the shorter side match the square: 400 x 200 with side 100 becomes 200 x
    // 100, and the cut starts at x 50.
    const QImage filled =
        picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
    return filled.copy((filled.width() - side) / 2, (filled.height() - side) / 2, side, side);
}

}  // namespace

QVBubblePhotoImageView::QVBubblePhotoImageView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(os::clearColor());
    setUserInteractionEnabled(true);
}

QVBubblePhotoImageView::~QVBubblePhotoImageView() = default;

void QVBubblePhotoImageView::configureMessagePhoto(const os::Image& messagePhoto, const QString& thumbnailUrl,
                                                   const QString&, QVBubbleMessageType bubbleMessageType) {
    m_bubbleMessageType = bubbleMessageType;
    setMessagePhoto(messagePhoto);
    // Whatever was asked for before is no longer wanted.
    m_waiting = {};
    m_waitingUrl = QUrl();
    // Set before the load starts, since the answer is checked against it.
    m_requestedUrl = thumbnailUrl.isEmpty() ? QUrl() : QUrl(thumbnailUrl);
    if (m_requestedUrl.isEmpty()) {
        stopIndicator();
        return;
    }
    os::ActivityIndicator* indicator = activityIndicatorView();
    indicator->setHidden(false);
    indicator->startAnimating();
    // Replaces the photo set above while the address loads; without an address that photo stays.
    setMessagePhoto(bubblePlaceholderImage());
    // The answer can come after the view is gone; the guarded pointer is then null and the answer
    // is dropped.
    QPointer<QVBubblePhotoImageView> self(this);
    QVRemoteImage::of(this)->setImageWithURL(m_requestedUrl, {}, false,
                                             [self](const os::Image& image, const QUrl& url, std::optional<os::Error>) {
                                                 if (self)
                                                     self->pictureLoaded(image, url);
                                             });
}

void QVBubblePhotoImageView::pictureLoaded(const os::Image& image, const QUrl& url) {
    // A failed or foreign answer leaves the placeholder and the indicator.
    if (url != m_requestedUrl || image.isNull())
        return;
    // The thumbnail's side comes from the width, so without one there is nothing to reduce to yet.
    if (bounds().width() <= 0) {
        m_waiting = image;
        m_waitingUrl = url;
        return;
    }
    reduce(image, url);
}

void QVBubblePhotoImageView::reduce(const os::Image& image, const QUrl& url) {
    // A view 120 points wide gets a thumbnail of 240 pixels, which at scale 2 is again 120 points.
    const int side = int(2 * bounds().width());
    QPointer<QVBubblePhotoImageView> self(this);
    // The pixels and the side are taken here, before the work moves to the background. The view
    // itself is touched only in the block sent back to the main thread.
    os::globalQueue().async([self, picture = image.pixels(), side, url] {
        const os::Image thumbnail(squareThumbnail(picture, side), 2.0);
        os::dispatchMain([self, thumbnail, url] {
            // The view may have been destroyed or given another address while the picture was
            // being reduced.
            if (!self || self->m_requestedUrl != url)
                return;
            self->setMessagePhoto(thumbnail);
            self->stopIndicator();
        });
    });
}

void QVBubblePhotoImageView::setMessagePhoto(const os::Image& messagePhoto) {
    m_messagePhoto = messagePhoto;
    setNeedsDisplay();
}

os::ActivityIndicator* QVBubblePhotoImageView::activityIndicatorView() {
    if (!m_activityIndicatorView) {
        m_activityIndicatorView = new os::ActivityIndicator(os::ActivityIndicatorStyle::Gray);
        m_activityIndicatorView->setHidesWhenStopped(true);
        addSubview(m_activityIndicatorView);
        m_activityIndicatorView->setCenter(os::Point{bounds().width() / 2, bounds().height() / 2});
    }
    return m_activityIndicatorView;
}

void QVBubblePhotoImageView::stopIndicator() {
    // Tests the member directly, because activityIndicatorView would create an indicator just to
    // stop it.
    if (m_activityIndicatorView)
        m_activityIndicatorView->stopAnimating();
}

void QVBubblePhotoImageView::setFrame(const os::Rect& frame) {
    // The base class takes the frame first, because reduce reads the width from bounds.
    os::View::setFrame(frame);
    if (m_activityIndicatorView)
        m_activityIndicatorView->setCenter(os::Point{frame.width() / 2, frame.height() / 2});
    if (!m_waiting.isNull() && frame.width() > 0) {
        // The picture is moved out of the waiting members before reducing, so that the next frame
        // does not reduce it a second time.
        const os::Image picture = m_waiting;
        const QUrl url = m_waitingUrl;
        m_waiting = {};
        m_waitingUrl = QUrl();
        reduce(picture, url);
    }
}

QPainterPath QVBubblePhotoImageView::bubblePath(os::Size size, QVBubbleMessageType side) {
    const double w = size.width, h = size.height;
    QPainterPath body;
    // The body starts 8 points from the top and ends 7 from the bottom: a 100 x 80 view gets a
    // body from y 8 to 73.
    body.addRoundedRect(QRectF(8, 8, w - 16, h - 15), 6, 6);
    // The tail leaves the inset edge at y 22 and 30 and ends in a small arc
    // 3.75 points in from the view's edge.
    const double radius = std::hypot(1.5, 0.75);
    const bool right = side == QVBubbleMessageTypeSending;
    const double edge = right ? w - 8 : 8;
    const double tipX = right ? w - 3 : 3;
    const double centreX = right ? w - 3.75 : 3.75;
    QPainterPath tail;
    tail.moveTo(edge, 22);
    tail.lineTo(tipX, 24.5);
    // The outer arc from the upper side's end round to the lower side's
    // (angles counter-clockwise from three o'clock).
    const QRectF circle(centreX - radius, 26 - radius, 2 * radius, 2 * radius);
    // On the right the arc starts at about 63.4 degrees and sweeps -126.9, on the left it starts
    // at about 116.6 and sweeps +126.9. Both bulge outward and end at y 27.5, mirroring the start
    // at 24.5 about the centre at 26.
    const double startAngle = std::atan2(1.5, right ? 0.75 : -0.75) * 180 / M_PI;
    const double sweep = right ? -2 * startAngle : 2 * (180 - startAngle);
    tail.arcTo(circle, startAngle, sweep);
    tail.lineTo(edge, 30);
    tail.closeSubpath();
    // Uniting the two gives a single outline, so the stroke draws no line where the tail meets the
    // body.
    return body.united(tail);
}

void QVBubblePhotoImageView::draw(QPainter& painter, const os::Rect&) {
    const os::Size size = bounds().size;
    if (size.width <= 0 || size.height <= 0)
        return;
    const QRectF all(0, 0, size.width, size.height);
    if (!m_messagePhoto.isNull())
        m_messagePhoto.draw(painter, os::Rect(0, 0, size.width, size.height));
    const QPainterPath shape = bubblePath(size, m_bubbleMessageType);
    QPainterPath outside;
    outside.addRect(all);
    // What remains is the view's rectangle minus the bubble; filling it hides the picture's
    // corners and margins.
    outside = outside.subtracted(shape);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outside, kChatBackground);
    // A soft light edge along the shape stands in for its shadow.
    painter.strokePath(shape, QPen(QColor::fromRgbF(0.5, 0.5, 0.5, 0.7 * 0.5), 1));
    painter.restore();
}
