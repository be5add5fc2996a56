#pragma once

#include "os/foundation/Timer.h"
#include "os/ui/KeyedAnimation.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

#include <functional>
#include <memory>

namespace os {

// One line of text that scrolls from right to left when it does not fit the
// screen, shown for a while after each new text.
//
// setText() sizes the content label to its text at the top left and then:
// an empty text hides at once; a text narrower than the screen by more than
// `gap` points stands still; any other scrolls by its overflow plus `gap`
// (the key path "transform.translation.x" from 0), each round lasting
// `secondsPerCharacter` per character, rounds repeated to cover
// `showSeconds` (rounded up), starting `startDelaySeconds` after the text
// was set. Either way the label reports shown, and reports hidden
// `showSeconds` after the text was set. A new text drops the previous run;
// coming back to the foreground hides. The label clips its content to its
// bounds. Timers run on os::clock.
class MarqueeLabel : public View {
    Q_OBJECT
public:
    struct Timing {
        double gap = 40;
        double secondsPerCharacter = 0.3;
        double showSeconds = 60;
        double startDelaySeconds = 3;
    };

    explicit MarqueeLabel(const Rect& frame = {});
    MarqueeLabel(const Rect& frame, Timing timing);
    ~MarqueeLabel() override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    // The moving label (font, colour: style it here).
    Label* contentLabel() const { return m_content; }
    const Timing& timing() const { return m_timing; }

    // Called when a text starts showing and when the label's time is over
    // (or it has nothing to show).
    void setOnShown(std::function<void()> shown) { m_onShown = std::move(shown); }
    void setOnHidden(std::function<void()> hidden) { m_onHidden = std::move(hidden); }

    // State the tests look at.
    bool isShowing() const { return m_hideTimer != nullptr; }
    bool isScrollScheduled() const { return m_startTimer != nullptr; }
    // The scrolling run of the current text, if it overflows.
    std::optional<KeyframeAnimation> scroll() const { return m_scroll; }

    // Hides now and drops the timers (the foreground return's step).
    void hideNow();

    static const QString kScrollAnimationKey;

private:
    void restart();
    void startScrolling();
    void cancelTimers();

    Timing m_timing;
    QString m_text;
    Label* m_content = nullptr;
    std::optional<KeyframeAnimation> m_scroll;
    std::shared_ptr<Timer> m_hideTimer;
    std::shared_ptr<Timer> m_startTimer;
    std::function<void()> m_onShown;
    std::function<void()> m_onHidden;
    quint64 m_foregroundToken = 0;
};

}  // namespace os
