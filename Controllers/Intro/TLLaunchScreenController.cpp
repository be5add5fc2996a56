/*
 * Plays three chained spring animations on a constraint-based page and then makes another
 * controller the key window's root. loadView places the parts invisible at their start positions,
 * viewDidAppear starts the chain, and its last step calls setIsAnimationFinished, which queues the
 * hand-over. A controller given before the animation ends waits as a child of this one; one given
 * later goes to the window at once. Once m_handedOver is set, later requests and queued hand-overs
 * do nothing.
 */
#include "Controllers/Intro/TLLaunchScreenController.h"

#include "Controllers/Intro/TLLaunchScreen.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Timer.h"
#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

#include <cmath>

namespace {

using os::LayoutAttribute;
using os::LayoutConstraint;
using os::LayoutRelation;

constexpr double kCircleSide = 120;
constexpr double kIconSide = 72;
// Where the animated parts start from; the animations bring them home.
constexpr double kIconStartOffset = 40;
// The offset is measured from the circle's centre, so the logo travels from 40 points below it to
// 2 above.
constexpr double kIconEndOffset = -2;
// Gaps are measured from the circle's bottom edge, which lies 20 points above the page's centre
// (-80 plus half of 120). The name's top thus goes from 20 below the centre to 15 above it, the
// slogan's from 40 below to 10 below.
constexpr double kNameStartGap = 40;
constexpr double kNameEndGap = 5;
constexpr double kSlogenStartGap = 60;
constexpr double kSlogenEndGap = 30;

constexpr double kDamping = 0.5;
constexpr double kVelocity = 1;

std::shared_ptr<LayoutConstraint> pin(os::View* first, LayoutAttribute a, os::View* second, LayoutAttribute b,
                                      double constant = 0) {
    auto constraint = LayoutConstraint::make(first, a, LayoutRelation::Equal, second, b, 1, constant);
    constraint->setActive(true);
    return constraint;
}

void pinSize(os::View* view, double side) {
    LayoutConstraint::make(view, LayoutAttribute::Width, LayoutRelation::Equal, side)->setActive(true);
    LayoutConstraint::make(view, LayoutAttribute::Height, LayoutRelation::Equal, side)->setActive(true);
}

os::Label* makeLabel(const QString& text, const QFont& font, const QColor& color) {
    auto* label = new os::Label;
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(os::TextAlignment::Center);
    return label;
}

}  // namespace

TLLaunchScreenController::TLLaunchScreenController(os::ViewController* showingController) {
    keepShowingController(showingController);
}

void TLLaunchScreenController::loadView() {
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::white());
    setView(root);

    auto* circle = new os::ImageView(os::Image::named(QStringLiteral("LaunchCircle")));
    auto* icon = new os::ImageView(os::Image::named(QStringLiteral("LaunchIcon")));
    auto* name = makeLabel(QString::fromUtf8(TLLaunchScreenText::schoolName), os::systemFont(20, os::FontWeight::Medium),
                           os::rgb(51, 51, 51));
    auto* slogen = makeLabel(QString::fromUtf8(TLLaunchScreenText::slogen), os::systemFont(14), os::rgb(67, 188, 96));
    for (os::View* part : {static_cast<os::View*>(circle), static_cast<os::View*>(icon), static_cast<os::View*>(name),
                           static_cast<os::View*>(slogen)}) {
        part->setAlpha(0);
        root->addSubview(part);
    }

    pinSize(circle, kCircleSide);
    pin(circle, LayoutAttribute::CenterX, root, LayoutAttribute::CenterX);
    pin(circle, LayoutAttribute::CenterY, root, LayoutAttribute::CenterY, -80);
    pinSize(icon, kIconSide);
    pin(icon, LayoutAttribute::CenterX, circle, LayoutAttribute::CenterX);
    m_iconCenterConstraint = pin(icon, LayoutAttribute::CenterY, circle, LayoutAttribute::CenterY, kIconStartOffset);
    pin(name, LayoutAttribute::CenterX, root, LayoutAttribute::CenterX);
    m_nameConstraint = pin(name, LayoutAttribute::Top, circle, LayoutAttribute::Bottom, kNameStartGap);
    pin(slogen, LayoutAttribute::CenterX, root, LayoutAttribute::CenterX);
    m_slogenConstraint = pin(slogen, LayoutAttribute::Top, circle, LayoutAttribute::Bottom, kSlogenStartGap);

    m_circleImage = circle;
    m_iconImage = icon;
    m_schoolNameLabel = name;
    m_slogenLabel = slogen;
}

void TLLaunchScreenController::viewDidLoad() {
    m_isAnimationFinished = false;
    // Starts the ring a quarter turn off; circleTurns later animates it back to the identity
    // transform.
    m_circleImage->setTransform(m_circleImage->transform() * os::View::rotation(M_PI / 2));
}

void TLLaunchScreenController::viewDidAppear(bool animated) {
    os::ViewController::viewDidAppear(animated);
    runAnimations();
}

void TLLaunchScreenController::runAnimations() {
    // The page can appear more than once, but the chain must run once.
    if (m_animationStarted)
        return;
    m_animationStarted = true;
    // Completions may run after this controller is deleted; the QPointer then reads null and the
    // chain stops.
    QPointer<TLLaunchScreenController> self(this);
    const unsigned options = os::AnimationOptionCurveEaseIn;
    // The steps are defined last to first, because each is passed as the completion of the one
    // before it. They ignore the finished flag, so an interrupted animation still leads on to the
    // next. The durations of 0.8, 1.0 and 0.5 seconds add up to 2.3 before the hand-over delay.
    auto textRises = [self, options](bool) {
        if (!self)
            return;
        os::animateWithSpring(
            0.5, 0, kDamping, kVelocity, options,
            [self] {
                self->m_nameConstraint->setConstant(kNameEndGap);
                self->m_slogenConstraint->setConstant(kSlogenEndGap);
                // Laying out inside the block makes the constraint changes part of the animation
                // rather than a jump.
                self->view()->layoutIfNeeded();
                self->m_schoolNameLabel->setAlpha(1);
                self->m_slogenLabel->setAlpha(1);
            },
            [self](bool) {
                if (self)
                    self->setIsAnimationFinished(true);
            });
    };
    auto circleTurns = [self, options, textRises](bool) {
        if (!self)
            return;
        os::animateWithSpring(
            1.0, 0, kDamping, kVelocity, options,
            [self] {
                self->m_circleImage->setTransform(QTransform());
                self->m_circleImage->setAlpha(1);
            },
            textRises);
    };
    os::animateWithSpring(
        0.8, 0, kDamping, kVelocity, options,
        [this] {
            m_iconCenterConstraint->setConstant(kIconEndOffset);
            view()->layoutIfNeeded();
            m_iconImage->setAlpha(1);
        },
        circleTurns);
}

void TLLaunchScreenController::setIsAnimationFinished(bool finished) {
    m_isAnimationFinished = finished;
    if (!finished || !m_showingController || m_handedOver)
        return;
    QPointer<TLLaunchScreenController> self(this);
    // The state is tested again when the delay ends: dismissByShowingController may have handed
    // over in the meantime, or this controller may be gone.
    os::dispatchAfter(os::seconds(kHandOverDelay), [self] {
        if (!self || self->m_handedOver || !self->m_showingController)
            return;
        self->handOver(self->takeShowingController(), true);
    });
}

void TLLaunchScreenController::dismissByShowingController(os::ViewController* controller) {
    if (!controller || m_handedOver)
        return;
    // This branch also applies during the hand-over delay: with a key window, the new controller
    // goes up without waiting and the queued hand-over then finds m_handedOver set.
    if (m_isAnimationFinished) {
        // A controller kept earlier is not shown any more.
        if (os::ViewController* earlier = takeShowingController(); earlier && earlier != controller)
            earlier->deleteLater();
        handOver(controller, false);
        return;
    }
    keepShowingController(controller);
}

void TLLaunchScreenController::keepShowingController(os::ViewController* controller) {
    // Without this test, keeping the same controller again would schedule it for deletion.
    if (m_showingController == controller)
        return;
    if (os::ViewController* earlier = takeShowingController())
        earlier->deleteLater();
    m_showingController = controller;
    if (controller)
        controller->setParent(this);
}

os::ViewController* TLLaunchScreenController::takeShowingController() {
    os::ViewController* controller = m_showingController;
    m_showingController = nullptr;
    // As a child, the controller would be destroyed together with this one, even while the window
    // shows it. A parent set by someone else in the meantime is left alone.
    if (controller && controller->parent() == this)
        controller->setParent(nullptr);
    return controller;
}

void TLLaunchScreenController::handOver(os::ViewController* controller, bool transition) {
    os::Window* window = os::Window::keyWindow();
    if (!window) {
        qWarning("TLLaunchScreenController: no key window to hand over to");
        // Kept as a child again so that it still has an owner; m_handedOver stays false, so a
        // later call can try again.
        keepShowingController(controller);
        return;
    }
    m_handedOver = true;
    if (transition)
        window->transitionToRootViewController(controller, kHandOverDuration);
    else
        window->setRootViewController(controller);
}
