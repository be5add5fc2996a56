/*
 * Runs a text ticker on two timers, one that starts the scroll and one that ends the showing.
 * setText() measures the text and hands over to restart(), which clears the last run, decides
 * whether to scroll and sets the timers. The callbacks tell the owner when to show or hide it; the
 * label does not change its own visibility.
 */
#include "os/ui/MarqueeLabel.h"

#include "os/foundation/NotificationCenter.h"
#include "os/ui/Application.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Screen.h"

#include <cmath>

namespace os {

const QString MarqueeLabel::kScrollAnimationKey = QStringLiteral("marquee");

MarqueeLabel::MarqueeLabel(const Rect& frame) : MarqueeLabel(frame, Timing{}) {}

MarqueeLabel::MarqueeLabel(const Rect& frame, Timing timing) : View(frame), m_timing(timing) {
    // The moving text is clipped to the label.
    setMasksToBounds(true);
    m_content = new Label();
    m_content->setBackgroundColor(clearColor());
    m_content->setFont(systemFont(14));
    m_content->setTextColor(rgb(255, 170, 0));
    m_content->setTextAlignment(TextAlignment::Left);
    addSubview(m_content);
    m_foregroundToken = NotificationCenter::defaultCenter().addObserver(
        Application::willEnterForegroundNotification, [this](const Notification&) { hideNow(); }, this);
}

MarqueeLabel::~MarqueeLabel() {
    // The timer callbacks hold a bare this, so they must not outlast the label.
    cancelTimers();
    NotificationCenter::defaultCenter().removeObserver(m_foregroundToken);
}

void MarqueeLabel::setText(const QString& text) {
    m_content->setText(QString());
    m_text = text;
    m_content->setText(text);
    m_content->sizeToFit();
    m_content->setFrame({0, 0, m_content->frame().width(), m_content->frame().height()});
    restart();
}

void MarqueeLabel::restart() {
    m_scroll.reset();
    cancelTimers();
    removeAllKeyedAnimations(m_content);
    const double width = m_content->frame().width();
    if (width <= 0) {
        hideNow();
        return;
    }
    const double screenWidth = Screen::main().bounds().width();
    if (screenWidth <= width + m_timing.gap) {
        KeyframeAnimation scroll;
        scroll.keyPath = kKeyPathTranslationX;
        // On a 375-point screen a 400-point text with a gap of 40 scrolls, as 375 <= 440, and
        // moves to -65. With 30 characters a round takes 9 s, and 60 / 9 rounds up to 7 rounds.
        scroll.values = {0, -(width + m_timing.gap - screenWidth)};
        scroll.duration = double(m_content->text().size()) * m_timing.secondsPerCharacter;
        // Rounded up in single precision, like the phone's float arithmetic.
        scroll.repeatCount = std::ceil(float(m_timing.showSeconds) / float(scroll.duration));
        m_scroll = scroll;
    }
    if (m_onShown)
        m_onShown();
    if (m_scroll)
        m_startTimer = Timer::schedule(seconds(m_timing.startDelaySeconds), {}, false, [this] { startScrolling(); });
    m_hideTimer = Timer::schedule(seconds(m_timing.showSeconds), {}, false, [this] { hideNow(); });
}

void MarqueeLabel::startScrolling() {
    // Dropped so that isScrollScheduled() turns false once the scroll begins.
    m_startTimer.reset();
    if (m_scroll)
        addAnimation(m_content, *m_scroll, kScrollAnimationKey);
}

// Reports hidden on each call, even with no text showing. A scroll already added stays on the
// content; restart() removes it.
void MarqueeLabel::hideNow() {
    cancelTimers();
    if (m_onHidden)
        m_onHidden();
}

void MarqueeLabel::cancelTimers() {
    if (m_hideTimer)
        m_hideTimer->cancel();
    if (m_startTimer)
        m_startTimer->cancel();
    m_hideTimer.reset();
    m_startTimer.reset();
}

}  // namespace os
