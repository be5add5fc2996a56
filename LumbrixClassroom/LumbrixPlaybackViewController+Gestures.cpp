// The recorded-class screen's gestures: overlays and full-screen slides on
// the slide area; full screen, pinch and drag on the camera window.
#include "LumbrixClassroom/LumbrixPlaybackViewController.h"

#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixPlaybackMessageView.h"
#include "LumbrixClassroom/LumbrixVideoControlView.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/ImageView.h"
#include "os/ui/Keyboard.h"
#include "os/ui/PanGestureRecognizer.h"
#include "os/ui/PinchGestureRecognizer.h"
#include "os/ui/Screen.h"
#include "os/ui/TapGestureRecognizer.h"

#include <algorithm>

namespace {

// Compares the 8-bit RGBA values, so two colours kept in different colour models can still match.
// An invalid colour matches nothing, not even another invalid one.
bool sameColor(const QColor& a, const QColor& b) { return a.isValid() && b.isValid() && a.rgba() == b.rgba(); }

}  // namespace

// Attaches the recognizers and records the slide area's resting frame, so the slides must already
// have their normal size when this runs.
void LumbrixPlaybackViewController::addGesture() {
    QPointer<LumbrixPlaybackViewController> self(this);
    // Wraps a member function as a recognizer callback that does nothing once the screen is
    // destroyed.
    auto bind = [self](void (LumbrixPlaybackViewController::*handler)(os::GestureRecognizer&)) {
        return [self, handler](os::GestureRecognizer& recognizer) {
            if (self)
                ((*self).*handler)(recognizer);
        };
    };
    auto* singleTap = new os::TapGestureRecognizer(bind(&LumbrixPlaybackViewController::pptTapGR));
    auto* doubleTap = new os::TapGestureRecognizer(bind(&LumbrixPlaybackViewController::pptDoubleTapGR));
    doubleTap->setNumberOfTapsRequired(2);
    // The first tap of a double tap shows the overlays, the second puts
    // the slides full screen (which hides them again).
    doubleTap->setShouldRecognizeSimultaneously([](os::GestureRecognizer&, os::GestureRecognizer&) { return true; });
    pptView()->addGestureRecognizer(singleTap);
    pptView()->addGestureRecognizer(doubleTap);

    auto* pan = new os::PanGestureRecognizer(bind(&LumbrixPlaybackViewController::objectDidDragged));
    pan->setMaximumNumberOfTouches(2);
    cameraView()->addGestureRecognizer(pan);
    cameraView()->addGestureRecognizer(new os::TapGestureRecognizer(bind(&LumbrixPlaybackViewController::tap)));
    cameraView()->addGestureRecognizer(new os::PinchGestureRecognizer(bind(&LumbrixPlaybackViewController::pinchGR)));
    // pptTapGR compares against this size to detect full-screen slides, and pptDoubleTapGR returns
    // to this frame. The layout code refreshes it after a turn.
    m_originPPTFrame = pptView()->frame();
}

void LumbrixPlaybackViewController::pptTapGR(os::GestureRecognizer&) {
    // Full-screen slides keep their overlays hidden.
    if (!(pptView()->frame().size == m_originPPTFrame.size))
        return;
    // The title bar's state decides for all three overlays. They are then set to the same value,
    // so a single tap also brings them back into step if they had drifted apart.
    const bool hidden = !messageView()->hidden();
    messageView()->setHidden(hidden);
    functionView()->setHidden(hidden);
    videoControlView()->setHidden(hidden);
}

// Alternates between full-screen slides and the resting frame. Either way the overlays end up
// hidden, and after the return a single tap brings them back.
void LumbrixPlaybackViewController::pptDoubleTapGR(os::GestureRecognizer&) {
    os::View* ppt = pptView();
    // Looks at the slide area's direct children; buttons and images nested deeper keep their
    // state.
    for (os::View* subview : ppt->subviews()) {
        if (qobject_cast<os::Button*>(subview) || qobject_cast<os::ImageView*>(subview))
            subview->setHidden(true);
    }
    messageView()->setHidden(true);
    videoControlView()->setHidden(true);
    functionView()->setHidden(true);

    const os::Rect screen = os::Screen::main().bounds();
    QPointer<LumbrixPlaybackViewController> self(this);
    // An even count enlarges and an odd one restores: the first double tap (0) fills the screen,
    // the second (1) goes back.
    if (m_doubleTapCount % 2 == 0) {
        os::animate(0.5, [self, screen] {
            if (!self)
                return;
            // Raised above its siblings first, or the tab bar, the pages and the camera could
            // cover the enlarged slides.
            self->view()->bringSubviewToFront(self->pptView());
            self->pptView()->setBackgroundColor(os::black());
            self->pptView()->setFrame(os::Rect(0, 0, screen.width(), screen.height()));
        });
    } else {
        os::animate(
            0.5,
            [self] {
                if (!self)
                    return;
                self->pptView()->setBackgroundColor(os::clearColor());
                self->pptView()->setFrame(self->m_originPPTFrame);
            },
            [self](bool) {
                // The slides go back beneath the shadow after the shrinking ends; doing it earlier
                // would let the other views cut into them on the way.
                if (self)
                    self->view()->insertSubviewBelow(self->pptView(), self->shadowView());
            });
    }
    ++m_doubleTapCount;
}

// Switches the camera window between its place and the full screen, closing an open keyboard
// first.
void LumbrixPlaybackViewController::tap(os::GestureRecognizer&) {
    if (os::View* editing = os::Keyboard::firstResponder())
        os::Keyboard::endEditing(editing);
    os::View* camera = cameraView();
    const os::Rect screen = os::Screen::main().bounds();
    QPointer<os::View> held(camera);
    // A camera as tall as the screen is taken to be full screen already. The saved frame is
    // copied, so the running animation does not depend on the member.
    if (camera->frame().height() == screen.height()) {
        const os::Rect saved = m_cameraSavedFrame;
        os::animate(
            0.5,
            [held, saved] {
                if (held)
                    held->setFrame(saved);
            },
            [held](bool) {
                // The black background stays until the window is back in place. It also marks the
                // full-screen state for pinchGR, which therefore refuses to scale during the
                // animation.
                if (held)
                    held->setBackgroundColor(os::clearColor());
            });
        return;
    }
    // Saved before the enlargement, as this frame is the way back.
    m_cameraSavedFrame = camera->frame();
    camera->setBackgroundColor(os::black());
    os::animate(0.5, [held, screen] {
        if (!held)
            return;
        // The pinch scale is dropped before the frame is set, or the window would be drawn scaled
        // beyond the screen. The camera later returns at its unscaled size.
        held->setTransform(QTransform());
        held->setFrame(os::Rect(0, 0, screen.width(), screen.height()));
    });
}

// Reads the member directly because the method is const, so cameraView() must have made the view
// before; both callers do so.
os::Rect LumbrixPlaybackViewController::cameraFrameOnScreen() const {
    // The frame as the camera's scale shows it, about its centre.
    const os::Rect frame = m_cameraView->frame();
    const QTransform& t = m_cameraView->transform();
    // A frame of 150 by 112 at (200, 300) with a scale of 1.5 shows as 225 by 168 at (162.5, 272),
    // its centre still at (275, 356).
    const os::Size size(frame.width() * t.m11(), frame.height() * t.m22());
    const os::Point centre = frame.center();
    return os::Rect(centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height);
}

void LumbrixPlaybackViewController::pinchGR(os::GestureRecognizer& recognizer) {
    auto& pinch = static_cast<os::PinchGestureRecognizer&>(recognizer);
    os::View* camera = cameraView();
    // The full-screen camera does not scale.
    if (sameColor(camera->backgroundColor(), os::black()))
        return;
    // The reported scale runs from the start of the gesture, so the reference goes back to 1 with
    // each new pinch.
    if (pinch.state() == os::GestureRecognizer::State::Began)
        m_lastPinchScale = 1;
    const double scale = pinch.scale();
    // Growth stops once the shown frame leaves the view; shrinking is allowed anywhere, so an
    // oversized camera can be made smaller again.
    if (scale > 1) {
        const os::Rect frame = cameraFrameOnScreen();
        const os::Rect bounds = view()->bounds();
        const bool inside = frame.x() >= 0 && frame.y() >= 0 && frame.maxX() <= bounds.width() &&
                            frame.maxY() <= bounds.height();
        if (!inside)
            return;
    }
    // Only the change since the last report is applied: reports of 1.2 and then 1.5 multiply by
    // 1.2 and 1.25, giving 1.5 in total and not 1.8.
    const double step = scale / m_lastPinchScale;
    camera->setTransform(camera->transform() * QTransform::fromScale(step, step));
    m_lastPinchScale = scale;
}

void LumbrixPlaybackViewController::objectDidDragged(os::GestureRecognizer& recognizer) {
    if (recognizer.state() != os::GestureRecognizer::State::Changed)
        return;
    auto& pan = static_cast<os::PanGestureRecognizer&>(recognizer);
    os::View* camera = cameraView();
    const os::Point t = pan.translationInView(camera);
    // The limits use the size as shown, since a pinched camera reaches further than its frame
    // tells.
    const os::Size cam = cameraFrameOnScreen().size;
    const os::Rect bounds = view()->bounds();
    const os::Point centre = camera->center();
    // Keeps the shown camera inside the view: 150 wide in a view of 375, its centre stays between
    // 75 and 300. The inner max keeps the upper limit from falling below the lower one, which
    // std::clamp does not permit; a camera wider than the view is held at one position.
    const double x = std::clamp(centre.x + t.x, cam.width / 2, std::max(cam.width / 2, bounds.width() - cam.width / 2));
    const double y =
        std::clamp(centre.y + t.y, cam.height / 2, std::max(cam.height / 2, bounds.height() - cam.height / 2));
    camera->setCenter(os::Point(x, y));
    // Resets the translation so that the next report carries just the new movement; otherwise
    // earlier distance would be added again.
    pan.setTranslation(os::Point(), camera);
}
