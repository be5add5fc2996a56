/*
 * Shows a network quality badge that is either folded to its icon or opened to show the quality
 * text and speed. The frame's width is the state that layoutSubviews reads to decide whether the
 * speed and the coloured background appear. open and fold change that width and shift the frame by
 * equal and opposite amounts, so they have to alternate. openForMoment adds a timer that folds the
 * badge again, and toggleOpen cancels that timer before it acts.
 */
#include "LumbrixClassroom/LumbrixNetworkStatusView.h"

#include "os/foundation/Timer.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <algorithm>

namespace {

// The badge's own layout: the icon centred in the folded width, then the
// quality text and the speed.
constexpr double kIconSize = 16;
constexpr double kTextWidth = 56;

// Background tints per quality, applied to the button behind the icon and texts.
QColor generalColour() { return os::rgbF(1.000, 0.953, 0.892); }
QColor poorColour() { return os::rgbF(1.000, 0.906, 0.924); }
QColor goodColour() { return os::rgbF(0.839, 1.000, 0.884); }

}  // namespace

// The badge starts hidden until networkStatusViewHide(false). Clipping to the bounds cuts off the
// quality text, which lies beyond the folded width.
LumbrixNetworkStatusView::LumbrixNetworkStatusView(const os::Rect& frame) : os::View(frame) {
    setMasksToBounds(true);
    setHidden(true);
    m_networkStatusButton = new os::Button(os::ButtonType::Custom, bounds());
    m_networkStatusButton->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    addSubview(m_networkStatusButton);
    m_networkStatusImageView = new os::ImageView(os::Rect((kFoldedWidth - kIconSize) / 2, 0, kIconSize, kIconSize));
    // The icon and both labels lie on top of the button, so they give up touches to let a tap
    // reach it.
    m_networkStatusImageView->setUserInteractionEnabled(false);
    m_networkStatusButton->addSubview(m_networkStatusImageView);
    m_networkCharactersLabel = new os::Label(os::Rect(kFoldedWidth, 0, kTextWidth, frame.height()));
    m_networkCharactersLabel->setFont(os::systemFont(12));
    m_networkCharactersLabel->setTextColor(os::rgb(51, 51, 51));
    m_networkCharactersLabel->setUserInteractionEnabled(false);
    m_networkStatusButton->addSubview(m_networkCharactersLabel);
    // Has no width yet; layoutSubviews gives it whatever the opened badge leaves over.
    m_networkSpeedLabel = new os::Label(os::Rect(kFoldedWidth + kTextWidth, 0, 0, frame.height()));
    m_networkSpeedLabel->setFont(os::systemFont(11));
    m_networkSpeedLabel->setUserInteractionEnabled(false);
    m_networkStatusButton->addSubview(m_networkSpeedLabel);

    // The look set in code.
    m_networkStatusButton->setCornerRadius(5);
    m_networkStatus = 1;
}

// Stops a pending fold together with the badge; the timer's handler also checks its guard pointer.
LumbrixNetworkStatusView::~LumbrixNetworkStatusView() {
    if (m_foldTimer)
        m_foldTimer->cancel();
}

// Stores the status as well as applying it, because layoutSubviews picks the background from the
// stored number whenever the badge is laid out.
void LumbrixNetworkStatusView::networkStatusChange(int status) {
    m_networkStatus = status;
    if (status == 1) {
        m_networkCharactersLabel->setText(QStringLiteral("网络一般"));
        m_networkStatusImageView->setImage(os::Image::named(QStringLiteral("generalStatus")));
        m_networkSpeedLabel->setTextColor(os::rgbF(1.000, 0.729, 0));
        m_networkStatusButton->setBackgroundColor(generalColour());
    } else if (status == 2) {
        m_networkCharactersLabel->setText(QStringLiteral("网络较差"));
        m_networkStatusImageView->setImage(os::Image::named(QStringLiteral("badStatus")));
        m_networkSpeedLabel->setTextColor(os::rgbF(1, 0, 0));
        m_networkStatusButton->setBackgroundColor(poorColour());
    }
}

void LumbrixNetworkStatusView::networkStatusViewHide(bool hide) { setHidden(hide); }

void LumbrixNetworkStatusView::layoutSubviews() {
    const os::Rect b = bounds();
    m_networkStatusImageView->setFrame(
        os::Rect((kFoldedWidth - kIconSize) / 2, (b.height() - kIconSize) / 2, kIconSize, kIconSize));
    m_networkCharactersLabel->setFrame(os::Rect(kFoldedWidth, 0, kTextWidth, b.height()));
    // Keeps 4 points free at the right edge: 30 points beyond the text give a 26-point label. The
    // lower bound of 0 prevents a negative width when the badge is folded.
    m_networkSpeedLabel->setFrame(
        os::Rect(kFoldedWidth + kTextWidth, 0, std::max(0.0, b.width() - kFoldedWidth - kTextWidth - 4), b.height()));
    // Below this width there is no room for the speed, so the badge shows without a background and
    // the colour choice further down is skipped.
    if (frame().width() < kSpeedWidth) {
        m_networkSpeedLabel->setHidden(true);
        m_networkStatusButton->setBackgroundColor(os::clearColor());
        return;
    }
    m_networkSpeedLabel->setHidden(false);
    m_networkStatusButton->setBackgroundColor(m_networkStatus == 2   ? poorColour()
                                              : m_networkStatus == 1 ? generalColour()
                                                                     : goodColour());
}

// Moves the left edge by kOpenShift while widening. A second call without a fold between would
// move the badge left again.
void LumbrixNetworkStatusView::open() {
    const os::Rect f = frame();
    setFrame(os::Rect(f.x() - kOpenShift, f.y(), kOpenWidth, f.height()));
}

// Undoes the shift of open, so a badge at x 300 is back at 300 after one open and one fold; it
// relies on the badge being open.
void LumbrixNetworkStatusView::fold() {
    const os::Rect f = frame();
    setFrame(os::Rect(f.x() + kOpenShift, f.y(), kFoldedWidth, f.height()));
}

// A badge that is already wide is left alone, and no fold is scheduled for it, so one opened by a
// tap stays open.
void LumbrixNetworkStatusView::openForMoment() {
    if (frame().width() > kSpeedWidth)
        return;
    open();
    // Created on first use and then reused, so there is a single timer for toggleOpen and the
    // destructor to cancel.
    if (!m_foldTimer)
        m_foldTimer = os::Timer::create();
    QPointer<LumbrixNetworkStatusView> badge(this);
    m_foldTimer->setHandler([badge] {
        // Folded meanwhile (a tap, a new layout): it stays where it is.
        if (badge && badge->isOpen())
            badge->fold();
    });
    m_foldTimer->arm(os::seconds(kOpenSeconds), os::Duration::zero(), false);
}

// Without the cancel, closing and reopening the badge by taps within kOpenSeconds would let the
// earlier timer fold it again.
void LumbrixNetworkStatusView::toggleOpen() {
    // A tap takes over from a pending fold.
    if (m_foldTimer)
        m_foldTimer->cancel();
    if (isOpen())
        fold();
    else
        open();
}
