#pragma once

#include "os/ui/View.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace os {
class Button;
class Control;
class ImageView;
class Timer;
}  // namespace os

// The full-screen advertisement laid over the window at start: the image
// from the school, with a "5s跳过" button that counts down once the image
// has loaded and closes the advertisement after the count (or at once when
// pressed). The launch view shows until the image load ends; an image that
// does not load closes the advertisement at once.
//
// Closing removes the view from its superview and deletes it (on the next
// turn of the event loop).
class TLAdvertisement : public os::View {
    Q_OBJECT
public:
    TLAdvertisement(const os::Rect& frame, const QString& imageUrl);
    ~TLAdvertisement() override;

    // The repeating one-second countdown timer; null once closed.
    const std::shared_ptr<os::Timer>& timer() const { return m_timer; }
    // The skip button (on the image view once the image load has ended).
    os::Button* skip() const { return m_skip; }
    os::ImageView* imageView() const { return m_imageView; }
    // The launch view shown until the image load ends (null afterwards).
    os::View* placeholderView() const { return m_placeholder; }
    bool isCountingDown() const;
    bool isClosed() const { return m_closed; }

    // The skip button's action: closes the advertisement.
    void skip(os::Control* sender);
    // One tick of the countdown.
    void time();

    // L scaled to the screen: L x screen height / 568 on screens taller than 568 points.
    static double scaled(double length);

private:
    void imageLoadEnded(bool loaded);
    void close();

    std::shared_ptr<os::Timer> m_timer;
    os::Button* m_skip = nullptr;
    os::ImageView* m_imageView = nullptr;
    QPointer<os::View> m_placeholder;
    bool m_closed = false;
};
