// The live-class screen's slide toolbar, return button and the gestures on
// the slides, the camera window and the paged lists.
#include "LumbrixClassroom/LumbrixViewController.h"

#include "Lumbrix/LumbrixSDK.h"
#include "LumbrixClassroom/LumbrixFunctionButton.h"
#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixHornView.h"
#include "LumbrixClassroom/LumbrixMessageView.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Keyboard.h"
#include "os/ui/PanGestureRecognizer.h"
#include "os/ui/PinchGestureRecognizer.h"
#include "os/ui/Screen.h"
#include "os/ui/TapGestureRecognizer.h"

#include <algorithm>

namespace {

// Moves, resizes, hides and swaps the slides and the camera window in answer to buttons and
// touches. addGesture() ties each recognizer to a handler of this class, and the handlers work
// directly on the views' frames and transforms. A view about to be enlarged has its old frame
// kept, so that a later touch can put it back. A black camera background doubles as the
// full-screen mark: tap() sets and clears it, and pinchGR() reads it. Pinching changes only the
// transform, so code that needs the visible size asks shownFrame() instead of frame().
bool sameSize(const os::Rect& a, const os::Rect& b) { return a.width() == b.width() && a.height() == b.height(); }

// Where a view shows, its transform (about its centre) applied.
os::Rect shownFrame(const os::View* view) {
    const os::Rect frame = view->frame();
    const os::Point c = frame.center();
    QTransform about;
    about.translate(c.x, c.y);
    // QTransform products apply from left to right: the centre moves to the origin, the view's
    // transform acts there, then the centre moves back. A 100 x 50 frame at (10, 20) scaled by 2
    // shows at (-40, -5) with 200 x 100.
    const QTransform full = QTransform().translate(-c.x, -c.y) * view->transform() * about;
    const QRectF shown = full.mapRect(QRectF(frame.minX(), frame.minY(), frame.width(), frame.height()));
    return os::Rect(shown.x(), shown.y(), shown.width(), shown.height());
}

}  // namespace

void LumbrixViewController::pptsButtonClicked(os::Button& sender) {
    LumbrixFunctionView* tools = functionView();
    if (&sender == messageView()->returnButton()) {
        presentAlert(quitAlertController());
    } else if (&sender == tools->fullScreenButton()) {
        expressionsView()->setHidden(true);
        expressionsView2()->setHidden(true);
        os::Keyboard::endEditing(view());
        if (isOrientationLandscape())
            orientationPortrait();
        else
            orientationLandscape();
    } else if (&sender == tools->hideCameraButton()) {
        // While no class is running the button does nothing, so its selected state stays as it
        // was.
        if (m_unStart)
            return;
        sender.setSelected(!sender.selected());
        // The swap is undone while hidden and done again when shown:
        // isExchanged keeps the user's choice.
        if (m_isExchanged && m_lumbrixSDK)
            m_lumbrixSDK->exchangePPTAndCameraContainer();
        // The selection was flipped above, so selected now means that the camera is to be hidden.
        const bool hiding = sender.selected();
        if (cameraView())
            cameraView()->setHidden(hiding);
        sender.setImage(os::Image::named(hiding ? QStringLiteral("icon_operation_10") : QStringLiteral("icon_operation_08")));
        if (m_lumbrixSDK) {
            if (hiding)
                m_lumbrixSDK->hideCamera();
            else
                m_lumbrixSDK->showCamera();
        }
    } else if (&sender == tools->exchangeButton()) {
        // With the camera hidden a swap is refused, which leaves m_isExchanged as the choice to
        // apply when it is shown again.
        if (!cameraView() || cameraView()->hidden())
            return;
        if (m_lumbrixSDK)
            m_lumbrixSDK->exchangePPTAndCameraContainer();
        m_isExchanged = !m_isExchanged;
    } else if (&sender == tools->networkSelectButton()) {
        showNetworkSelection();
    }
}

void LumbrixViewController::addGesture() {
    // Recognizers keep their action for later, so it holds a QPointer: once the controller is gone
    // the pointer is null and the touch is dropped.
    QPointer<LumbrixViewController> self(this);
    auto action = [self](void (LumbrixViewController::*handler)(os::GestureRecognizer&)) {
        return [self, handler](os::GestureRecognizer& recognizer) {
            if (self)
                ((*self).*handler)(recognizer);
        };
    };
    auto* pageTap = new os::TapGestureRecognizer(action(&LumbrixViewController::tapGR));
    scrollView()->addGestureRecognizer(pageTap);
    auto* slideTap = new os::TapGestureRecognizer(action(&LumbrixViewController::pptTapGR));
    pptView()->addGestureRecognizer(slideTap);
    auto* slideDoubleTap = new os::TapGestureRecognizer(action(&LumbrixViewController::pptShareTapGR));
    slideDoubleTap->setNumberOfTapsRequired(2);
    pptView()->addGestureRecognizer(slideDoubleTap);
    auto* drag = new os::PanGestureRecognizer(action(&LumbrixViewController::objectDidDragged));
    drag->setMaximumNumberOfTouches(2);
    cameraView()->addGestureRecognizer(drag);
    cameraView()->addGestureRecognizer(new os::TapGestureRecognizer(action(&LumbrixViewController::tap)));
    m_layout.saveSlidesFrame();
    cameraView()->addGestureRecognizer(new os::PinchGestureRecognizer(action(&LumbrixViewController::pinchGR)));
}

void LumbrixViewController::tapGR(os::GestureRecognizer&) { endEditingEverywhere(); }

void LumbrixViewController::pptTapGR(os::GestureRecognizer&) {
    // The bars toggle only while the slides have their saved size. Position is not compared, and a
    // tap on enlarged slides changes nothing.
    if (!sameSize(pptView()->frame(), savedPPTFrame()))
        return;
    messageView()->setHidden(!messageView()->hidden());
    // Copies the state just set on the message bar, so both bars show or hide together even if
    // they differed before.
    functionView()->setHidden(messageView()->hidden());
}

// Alternates by the parity of m_doubleTapCount: count 0 enlarges the slides to the screen, count 1
// returns them to the saved frame, count 2 enlarges again. The bars, the horn view and the slides'
// direct button and image children are hidden in both directions.
void LumbrixViewController::pptShareTapGR(os::GestureRecognizer&) {
    for (os::View* child : pptView()->subviews()) {
        if (qobject_cast<os::Button*>(child) || qobject_cast<os::ImageView*>(child))
            child->setHidden(true);
    }
    messageView()->setHidden(true);
    functionView()->setHidden(true);
    hornView()->setHidden(true);
    QPointer<os::View> slides = pptView();
    QPointer<LumbrixViewController> self(this);
    if (m_doubleTapCount % 2 == 0) {
        os::animate(0.5, [this, slides] {
            // The slides go below the SDK's view only if that view is a direct child of the root,
            // because insertSubviewBelow needs a sibling. viewIfLoaded() asks without forcing the
            // view to load.
            if (m_lumbrixSDK && m_lumbrixSDK->viewIfLoaded() && m_lumbrixSDK->viewIfLoaded()->superview() == view())
                view()->insertSubviewBelow(slides, m_lumbrixSDK->viewIfLoaded());
            slides->setBackgroundColor(os::black());
            slides->setFrame(os::Screen::main().bounds());
        });
    } else {
        const os::Rect saved = savedPPTFrame();
        os::animate(
            0.5,
            [slides, saved] {
                slides->setBackgroundColor(os::clearColor());
                slides->setFrame(saved);
            },
            [self, slides](bool) {
                // The completion runs half a second later, when the controller or the slides may
                // already be gone.
                if (!self || !slides)
                    return;
                if (os::View* shadow = self->m_layout.shadowIfBuilt())
                    self->view()->insertSubviewBelow(slides, shadow);
            });
    }
    ++m_doubleTapCount;
}

void LumbrixViewController::tap(os::GestureRecognizer&) {
    os::Keyboard::endEditing(view());
    expressionsView()->setHidden(true);
    expressionsView2()->setHidden(true);
    QPointer<os::View> camera = cameraView();
    const os::Rect screen = os::Screen::main().bounds();
    // Full screen is recognised by the visible height alone, pinch scale included. In that state
    // the tap shrinks the camera back, otherwise it enlarges it.
    if (shownFrame(camera).height() == screen.height()) {
        const os::Rect saved = m_savedCameraFrame;
        os::animate(
            0.5, [camera, saved] { camera->setFrame(saved); },
            [camera](bool) {
                // Cleared only once the shrinking has ended, so pinchGR() keeps ignoring pinches
                // while the animation runs.
                if (camera)
                    camera->setBackgroundColor(os::clearColor());
            });
        return;
    }
    // This frame leaves out the pinch scale, and the transform is reset on the way to full screen,
    // so the camera later returns at its unscaled size.
    m_savedCameraFrame = camera->frame();
    camera->setBackgroundColor(os::black());
    os::animate(0.5, [camera, screen] {
        // The scale has to go before the frame is set, or it would enlarge the screen rectangle
        // once more.
        camera->setTransform(QTransform());
        camera->setFrame(screen);
    });
}

void LumbrixViewController::pinchGR(os::GestureRecognizer& recognizer) {
    auto& pinch = static_cast<os::PinchGestureRecognizer&>(recognizer);
    if (cameraView()->backgroundColor() == os::black())
        return;
    const double s = pinch.scale();
    if (pinch.state() == os::GestureRecognizer::State::Began)
        m_lastPinchScale = 1.0;
    // Growing stops once the visible frame sticks out of the root view on some side. A scale of 1
    // or less skips this test, so an oversized camera can still be made smaller.
    if (s > 1) {
        const os::Rect frame = shownFrame(cameraView());
        const os::Rect root = view()->bounds();
        if (frame.minX() < 0 || frame.minY() < 0 || frame.maxX() > root.width() || frame.maxY() > root.height())
            return;
    }
    // The recognizer's scale counts from the start of the gesture, so only the change since the
    // last event is applied. Scales 1.2 and then 1.5 give steps of 1.2 and 1.25, together 1.5.
    const double step = s / m_lastPinchScale;
    cameraView()->setTransform(cameraView()->transform() * os::View::scale(step, step));
    m_lastPinchScale = s;
}

void LumbrixViewController::objectDidDragged(os::GestureRecognizer& recognizer) {
    auto& pan = static_cast<os::PanGestureRecognizer&>(recognizer);
    if (pan.state() != os::GestureRecognizer::State::Changed)
        return;
    const os::Point t = pan.translationInView(cameraView());
    os::Point c = cameraView()->center();
    c.x += t.x;
    c.y += t.y;
    const os::Size size = shownFrame(cameraView()).size;
    const os::Rect root = view()->bounds();
    // Keeps the visible camera inside the root view: 100 wide in a root of 400, its centre stays
    // within 50 to 350. std::clamp needs a low bound no greater than the high one, so std::max
    // makes both equal when the camera is wider than the root.
    c.x = std::clamp(c.x, size.width / 2, std::max(size.width / 2, root.width() - size.width / 2));
    c.y = std::clamp(c.y, size.height / 2, std::max(size.height / 2, root.height() - size.height / 2));
    cameraView()->setCenter(c);
    // Zeroing the translation makes the next event report only the movement since this one;
    // otherwise earlier movement would be added again.
    pan.setTranslation(os::Point{0, 0}, cameraView());
    redrawAfterDrag();
}

void LumbrixViewController::redrawAfterDrag() {
    for (os::View* child : view()->subviews()) {
        for (os::View* grandChild : child->subviews()) {
            grandChild->setNeedsLayout();
            grandChild->setNeedsDisplay();
        }
        child->setNeedsLayout();
        child->setNeedsDisplay();
    }
}
