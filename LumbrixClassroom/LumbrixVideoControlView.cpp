/*
 * Lays out the play bar and turns taps and drags on its slider into calls of the owner's block.
 * Both paths end in sliderValueChange(), which reports the value, resets the play button's look
 * and schedules the end of the touch state. That state starts when the thumb is pressed and ends
 * through delayed calls, which check a shared flag in case the bar has been destroyed meanwhile.
 */
#include "LumbrixClassroom/LumbrixVideoControlView.h"

#include "os/foundation/Timer.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Slider.h"
#include "os/ui/TapGestureRecognizer.h"

LumbrixVideoControlView::LumbrixVideoControlView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(os::black(0.6));
    m_playBtn = new os::Button(os::ButtonType::Custom);
    m_playBtnImageView = new os::ImageView();
    m_playBtnImageView->setImage(os::Image::named(QStringLiteral("play")));
    m_playBtn->addSubview(m_playBtnImageView);
    addSubview(m_playBtn);
    m_slider = new os::Slider();
    addSubview(m_slider);
    m_timeLabel = new os::Label();
    m_timeLabel->setFont(os::systemFont(12));
    m_timeLabel->setTextColor(os::white());
    addSubview(m_timeLabel);
    // Gives the child views their frames at once, without waiting for a layout pass.
    layoutSubviews();

    // The interface file's wiring.
    m_slider->addGestureRecognizer(new os::TapGestureRecognizer([this](os::GestureRecognizer& recognizer) {
        sliderTap(static_cast<os::TapGestureRecognizer&>(recognizer));
    }));
    // The slider reports its value when a drag ends and not at each step, so one drag makes one
    // seek.
    m_slider->setContinuous(false);
    m_slider->setValue(0);
    m_slider->setUserInteractionEnabled(false);
    m_slider->addTarget([this](os::Control& sender) { sliderValueChange(static_cast<os::Slider&>(sender)); },
                        os::ControlEventValueChanged);
    m_slider->addTarget([this](os::Control&) { sliderThumbTouch(); }, os::ControlEventTouchDown);
    m_slider->addTarget([this](os::Control&) { sliderThumbUnTouch(); },
                        os::ControlEventTouchUpInside | os::ControlEventTouchUpOutside);
}

// Delayed calls that run from here on see false, or an expired pointer once the members are gone.
LumbrixVideoControlView::~LumbrixVideoControlView() { *m_alive = false; }

void LumbrixVideoControlView::layoutSubviews() {
    const os::Rect b = bounds();
    m_playBtn->setFrame(os::Rect(5, 0, b.height(), b.height()));
    m_playBtnImageView->setFrame(os::Rect((b.height() - 20) / 2, (b.height() - 20) / 2, 20, 20));
    const double labelWidth = 70;
    // In a bar 375 by 35 the button ends at 40, the slider runs from 45 to 300 and the label
    // starts at 305, which leaves gaps of 5.
    m_slider->setFrame(os::Rect(m_playBtn->frame().maxX() + 5, 2, b.width() - m_playBtn->frame().maxX() - labelWidth - 10,
                                b.height() - 4));
    m_timeLabel->setFrame(os::Rect(b.width() - labelWidth, 0, labelWidth, b.height()));
}

void LumbrixVideoControlView::sliderTap(os::TapGestureRecognizer& recognizer) {
    // While the thumb is held, a tap does not move the slider.
    if (recognizer.state() == os::GestureRecognizer::State::Recognized && !m_touch) {
        const float x = float(recognizer.locationInView(m_slider).x);
        // On a slider 255 wide that runs from 0 to 100, a tap at x 51 gives 20.
        const float value =
            x / float(m_slider->frame().width()) * float(m_slider->maximumValue() - m_slider->minimumValue());
        m_slider->setValue(value, true);
    }
    // Reports the slider's current value directly, whether or not the tap moved it.
    sliderValueChange(*m_slider);
}

void LumbrixVideoControlView::sliderValueChange(os::Slider& slider) {
    if (m_sliderValueBlock)
        m_sliderValueBlock(slider.value());
    releaseTouchAfter(1.0);
    // After each seek the bar shows the pause picture with the button unselected, whatever it
    // showed before.
    m_playBtnImageView->setImage(os::Image::named(QStringLiteral("pause")));
    m_playBtn->setSelected(false);
}

void LumbrixVideoControlView::sliderThumbTouch() { m_touch = true; }

void LumbrixVideoControlView::sliderThumbUnTouch() { releaseTouchAfter(0.5); }

void LumbrixVideoControlView::releaseTouchAfter(double seconds) {
    // The closure holds the flag weakly and reads it before touching any member, since the bar may
    // be deleted during the delay.
    std::weak_ptr<bool> alive = m_alive;
    os::dispatchAfter(os::seconds(seconds), [this, alive] {
        if (!alive.expired() && *alive.lock())
            m_touch = false;
    });
}
