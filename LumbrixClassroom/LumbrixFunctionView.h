#pragma once

#include "os/ui/Control.h"
#include "os/ui/View.h"

namespace os {
class Button;
}
class LumbrixFunctionButton;

// The column of function buttons over the slide area: full screen, hide
// the camera, swap slides and camera, choose the stream line. The screens
// frame it, wire the buttons to one action and tell them apart by the
// sender. The live-only buttons show while a class runs.
class LumbrixFunctionView : public os::View {
    Q_OBJECT
public:
    static constexpr double kWidth = 40;
    static constexpr double kButtonSide = 40;

    // The column as its interface file lays it out.
    explicit LumbrixFunctionView(const os::Rect& frame = os::Rect(0, 0, kWidth, 4 * kButtonSide + 30));

    LumbrixFunctionButton* fullScreenButton() const { return m_fullScreen; }
    LumbrixFunctionButton* hideCameraButton() const { return m_hideCamera; }
    os::Button* exchangeButton() const { return m_exchange; }
    LumbrixFunctionButton* networkSelectButton() const { return m_networkSelect; }
    // The space above the swap button and to the container's right edge
    // (the recorded-class screen changes them with the orientation).
    double topSpaceToExchangeBtn() const { return m_topSpaceToExchange; }
    void setTopSpaceToExchangeBtn(double space);
    double trailingSpaceToContainer() const { return m_trailingSpace; }
    void setTrailingSpaceToContainer(double space);

    // Full screen, hide camera, swap, stream line: each sends the action.
    void buttonsAddTarget(const os::Control::Action& action);
    // Shows the live-only buttons; hiding them also gives the camera button
    // its camera-shown look again.
    void liveStart(bool started);

    void layoutSubviews() override;

private:
    LumbrixFunctionButton* m_fullScreen = nullptr;
    LumbrixFunctionButton* m_hideCamera = nullptr;
    os::Button* m_exchange = nullptr;
    LumbrixFunctionButton* m_networkSelect = nullptr;
    double m_topSpaceToExchange = 10;
    double m_trailingSpace = 0;
};
