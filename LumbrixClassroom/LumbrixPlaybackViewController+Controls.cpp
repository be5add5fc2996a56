// The recorded-class screen's controls: play and pause, the tabs, the
// function buttons, the stream-line chooser and the return button.
#include "LumbrixClassroom/LumbrixPlaybackViewController.h"

#include "Lumbrix/LumbrixSDK.h"
#include "LumbrixClassroom/LumbrixFunctionButton.h"
#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixNetworkLines.h"
#include "LumbrixClassroom/LumbrixPlaybackMessageView.h"
#include "LumbrixClassroom/LumbrixVideoControlView.h"
#include "LumbrixClassroom/UIView+LumbrixActivityIndicator.h"
#include "os/ui/Application.h"
#include "os/ui/Button.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "os/ui/Window.h"

#include <cmath>

// The play button's selected state means "not playing", which is how playBtnClicked reads it. Code
// that starts or stops playback by another way than a tap must come through here, or the next tap
// would send the wrong command.
void LumbrixPlaybackViewController::setPlayButtonPlaying(bool playing) {
    LumbrixVideoControlView* bar = videoControlView();
    bar->playBtn()->setSelected(!playing);
    bar->playBtnImageView()->setImage(os::Image::named(playing ? QStringLiteral("pause") : QStringLiteral("play")));
}

// A selected button stands for a paused class, so the tap plays it; otherwise the tap pauses.
// Without an SDK the icon and the state still change.
void LumbrixPlaybackViewController::playBtnClicked(os::Control& sender) {
    LumbrixVideoControlView* bar = videoControlView();
    if (sender.selected()) {
        if (m_lumbrixSDK)
            m_lumbrixSDK->play();
        bar->playBtnImageView()->setImage(os::Image::named(QStringLiteral("pause")));
    } else {
        if (m_lumbrixSDK)
            m_lumbrixSDK->pause();
        bar->playBtnImageView()->setImage(os::Image::named(QStringLiteral("play")));
    }
    // Flipped last, because the branch above decides by the state before the tap.
    sender.setSelected(!sender.selected());
}

// Jumps to the tapped tab's page. The old selection is cleared on all tab buttons first, so one
// stays lit.
void LumbrixPlaybackViewController::btnViewButtonsClicked(os::Control& sender) {
    for (qint64 i = 0; i < m_tableViewNum; ++i) {
        if (auto* button = qobject_cast<os::Control*>(btnView()->viewWithTag(kTabButtonTag + int(i))))
            button->setSelected(false);
    }
    sender.setSelected(true);
    // The tag's distance from kTabButtonTag is the page index: index 2 in a pager 375 wide scrolls
    // to 750.
    const double x = scrollView()->frame().width() * (sender.tag() - kTabButtonTag);
    scrollView()->setContentOffset(os::Point(x, 0), false);
}

// Lights the tab of the page the pager shows, working from the offset alone, so it gives the same
// result after a swipe, a jump or a bounce.
void LumbrixPlaybackViewController::selectTabForOffset() {
    os::ScrollView* pager = scrollView();
    const double width = pager->frame().width();
    // A pager that has no width yet would make the division below meaningless.
    if (width <= 0)
        return;
    for (int i = 0; i < btnNames().size(); ++i) {
        if (auto* button = qobject_cast<os::Control*>(btnView()->viewWithTag(kTabButtonTag + i)))
            button->setSelected(false);
    }
    // The 5 points absorb an offset that stops just short of a page: 749 in a pager 375 wide gives
    // 754 / 375, page 2, where 749 / 375 would give page 1.
    const int selected = int(std::trunc((pager->contentOffset().x + 5) / width));
    if (auto* button = qobject_cast<os::Control*>(btnView()->viewWithTag(kTabButtonTag + selected)))
        button->setSelected(true);
}

void LumbrixPlaybackViewController::scrollViewDidScroll(os::ScrollView* scroller) {
    scroller->setClipsToBounds(true);
    // Any other scroll view that reports here is clipped to its bounds and leaves the tabs alone.
    if (scroller != m_scrollView)
        return;
    selectTabForOffset();
    const double width = scroller->frame().width();
    // The offset of the last page, for four names at a width of 375: 3 * 375 = 1125. Dragging
    // beyond it is pulled back, and the lines below read the corrected offset.
    const double last = width * double(btnNames().size() - 1);
    if (scroller->contentOffset().x > last)
        scroller->setContentOffset(os::Point(last, scroller->contentOffset().y), false);
    const int selected = int(std::trunc((scroller->contentOffset().x + 5) / width));
    os::View* button = btnView()->viewWithTag(kTabButtonTag + selected);
    const double buttonWidth = button ? button->frame().width() : selectView()->frame().width();
    // The underline moves in proportion to the pager, one button's width per page. With buttons of
    // 60 and pages of 375, an offset of 750 puts it at 120, and half a page further at 150.
    selectView()->setFrame(os::Rect(scroller->contentOffset().x * (buttonWidth / width), btnView()->frame().height() - 4,
                                    buttonWidth, 4));
}

void LumbrixPlaybackViewController::scrollViewDidEndDecelerating(os::ScrollView* scroller) {
    if (scroller == m_scrollView)
        selectTabForOffset();
}

// One handler serves the return button and the function buttons; the sender's address tells which
// was tapped.
void LumbrixPlaybackViewController::pptsButtonClicked(os::Control& sender) {
    LumbrixFunctionView* functions = functionView();
    if (&sender == messageView()->returnBtn()) {
        // The alert may be answered after the screen is gone, so its action holds a guarded
        // pointer.
        QPointer<LumbrixPlaybackViewController> self(this);
        UIViewLumbrixActivityIndicator::alertStyle(
            view(), os::AlertController::Style::Alert, QStringLiteral("提示"), QStringLiteral("确定要退出吗"),
            {QStringLiteral("确定"), os::AlertAction::Style::Default, [self](const os::AlertAction&) {
                 if (!self)
                     return;
                 for (os::View* subview : self->view()->subviews())
                     subview->removeFromSuperview();
                 if (self->m_lumbrixSDK)
                     self->m_lumbrixSDK->destroy();
                 self->leave();
             }});
    } else if (&sender == functions->fullScreenButton()) {
        // The status bar's orientation is the state of the full-screen switch, so no separate flag
        // has to be kept in step.
        if (os::StatusBar::shared().orientation() == os::DeviceOrientation::Portrait)
            orientationLandscape();
        else
            orientationPortrait();
    } else if (&sender == functions->hideCameraButton()) {
        hideCameraClicked(*functions->hideCameraButton());
    } else if (&sender == functions->exchangeButton()) {
        // The flag flips together with the SDK call, so a tap that is ignored, with the camera
        // hidden or no SDK, leaves it matching what is shown.
        if (!cameraView()->hidden() && m_lumbrixSDK) {
            m_lumbrixSDK->exchangePPTAndCameraContainer();
            m_isExchanged = !m_isExchanged;
        }
    } else if (&sender == functions->networkSelectButton()) {
        showNetworkLines();
    }
}

void LumbrixPlaybackViewController::hideCameraClicked(os::Button& button) {
    // Selected means the camera is hidden; the view and the icon both follow the new state.
    button.setSelected(!button.selected());
    cameraView()->setHidden(button.selected());
    button.setImage(os::Image::named(button.selected() ? QStringLiteral("icon_operation_10")
                                                       : QStringLiteral("icon_operation_08")),
                    os::ControlStateNormal);
}

void LumbrixPlaybackViewController::showNetworkLines() {
    os::Window* window = os::Application::shared()->keyWindow();
    os::View* root = window ? static_cast<os::View*>(window) : view();
    // The tag marks a chooser that is already open, and a second tap then adds no other. Both
    // trees are searched because the key window need not contain this screen's view.
    if (root->viewWithTag(kNetworkLinesTag) || view()->viewWithTag(kNetworkLinesTag))
        return;
    const os::Rect screen = os::Screen::main().bounds();
    auto* lines = new LumbrixNetworkLines(os::Rect(0, 0, screen.width(), screen.height()));
    lines->setTag(kNetworkLinesTag);
    lines->setNetworkLinesArray(m_lumbrixSDK ? m_lumbrixSDK->getNetworkLinesList() : std::nullopt);
    QPointer<LumbrixPlaybackViewController> self(this);
    lines->setNetworkLineBlock([self](int line) {
        if (self && self->m_lumbrixSDK)
            self->m_lumbrixSDK->setNetworkLine(line);
    });
    view()->addSubview(lines);
}
