#pragma once

#include "os/ui/View.h"

#include <functional>
#include <memory>

namespace os {
class Button;
class ImageView;
class Label;
class Slider;
class TapGestureRecognizer;
}

// The play bar of the recorded class: play or pause, a position slider and
// a time label, 35 points high. A tap or a drag on the slider becomes one
// seek request; `touch` tells the owner to leave the slider alone while the
// user handles it (and for a moment after). The slider takes no touches
// until the owner enables it (user interaction on).
class LumbrixVideoControlView : public os::View {
    Q_OBJECT
public:
    static constexpr double kHeight = 35;
    using SliderValueBlock = std::function<void(double seconds)>;

    // The bar as its interface file lays it out.
    explicit LumbrixVideoControlView(const os::Rect& frame = os::Rect(0, 0, 375, kHeight));
    ~LumbrixVideoControlView() override;

    const SliderValueBlock& sliderValueBlock() const { return m_sliderValueBlock; }
    void setSliderValueBlock(SliderValueBlock block) { m_sliderValueBlock = std::move(block); }
    os::Button* playBtn() const { return m_playBtn; }
    os::ImageView* playBtnImageView() const { return m_playBtnImageView; }
    os::Slider* slider() const { return m_slider; }
    os::Label* timeLabel() const { return m_timeLabel; }
    bool touch() const { return m_touch; }
    void setTouch(bool touch) { m_touch = touch; }

    void sliderTap(os::TapGestureRecognizer& recognizer);
    void sliderValueChange(os::Slider& slider);
    void sliderThumbTouch();
    void sliderThumbUnTouch();

    void layoutSubviews() override;

private:
    // `touch` off after `seconds`, unless the bar is gone by then.
    void releaseTouchAfter(double seconds);

    SliderValueBlock m_sliderValueBlock;
    os::Button* m_playBtn = nullptr;
    os::ImageView* m_playBtnImageView = nullptr;
    os::Slider* m_slider = nullptr;
    os::Label* m_timeLabel = nullptr;
    bool m_touch = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
