/*
 * Shows one panel at a time over a backdrop, inside a layer that sits in a host view or in a
 * window made for it. The state goes from None to Shown in present(), may pass through Dismissing
 * while the way out is animated, and returns to None only in finish(), which tears the layer down
 * and runs the dismiss block. Taps and animation completions can arrive late, so they compare the
 * presentation number they captured with the current one before acting.
 */
#include "os/ui/PanelPresenter.h"

#include "os/ui/Animation.h"
#include "os/ui/Screen.h"
#include "os/ui/TapGestureRecognizer.h"

#include <QDebug>

namespace os {

PanelPresenter::PanelPresenter(QObject* parent) : QObject(parent) {}

// Calls finish() directly, so the dismiss block runs from inside this destructor.
PanelPresenter::~PanelPresenter() {
    if (m_state != State::None)
        finish();
}

Rect PanelPresenter::restingFrame() const {
    if (!m_layer || !m_panel)
        return {};
    const Size area = m_layer->bounds().size;
    // The panel's own frame as saved by present(), since the other styles compute a position from
    // its size alone. In a 400 by 600 layer, a 300 by 200 panel rests at (50, 400) sliding up and
    // at (50, 200) centred.
    if (m_options.style == PanelStyle::Fade)
        return m_panelFrame;
    Size size = m_panel->frame().size;
    if (size.width <= 0)
        size.width = area.width;
    const double x = (area.width - size.width) / 2;
    const double y =
        m_options.style == PanelStyle::SlideUp ? area.height - size.height : (area.height - size.height) / 2;
    return {x, y, size.width, size.height};
}

// Only a slide-up panel starts elsewhere, with its top on the layer's bottom edge; the other
// styles come and go by alpha in place.
Rect PanelPresenter::outsideFrame() const {
    const Rect resting = restingFrame();
    if (m_options.style != PanelStyle::SlideUp || !m_layer)
        return resting;
    return {resting.x(), m_layer->bounds().height(), resting.width(), resting.height()};
}

void PanelPresenter::present(View* panel, const PanelOptions& options, DismissBlock dismissed) {
    if (!panel) {
        qWarning() << "PanelPresenter: no panel to present";
        return;
    }
    // The panel shown goes first; its dismiss block may itself present one,
    // which this one replaces in turn.
    while (m_state != State::None)
        dismiss(false);

    // The new options and block are stored only after the loop above, or the old panel's dismissal
    // would run the new panel's block.
    const quint64 presentation = ++m_presentation;
    m_options = options;
    m_dismissed = std::move(dismissed);
    m_state = State::Shown;

    if (options.host) {
        m_layer = new View(options.host->bounds());
        m_layer->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        options.host->addSubview(m_layer);
    } else {
        m_window = new Window(Screen::main().bounds());
        m_window->setWindowLevel(kWindowLevel);
        m_layer = new View(m_window->bounds());
        m_layer->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        m_window->addSubview(m_layer);
    }

    m_backdrop = new View(m_layer->bounds());
    m_backdrop->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    m_backdrop->setBackgroundColor(options.backdrop == PanelBackdrop::Dimmed ? options.dimmingColor : clearColor());
    m_backdrop->addGestureRecognizer(new TapGestureRecognizer([this, presentation](GestureRecognizer&) {
        if (presentation != m_presentation || m_state != State::Shown)
            return;
        if (m_options.backdropTapped)
            m_options.backdropTapped();
        // Checked again because backdropTapped may itself have dismissed this panel or presented
        // another.
        if (presentation == m_presentation && m_state == State::Shown && m_options.dismissOnBackdropTap)
            dismiss(true);
    }));
    m_layer->addSubview(m_backdrop);

    m_panel = panel;
    m_panelFrame = panel->frame();
    m_layer->addSubview(panel);
    const Rect resting = restingFrame();
    // The starting pose is set without animation, so that the way in runs from there to the
    // resting frame.
    performWithoutAnimation([&] {
        panel->setFrame(outsideFrame());
        if (m_options.style != PanelStyle::SlideUp)
            panel->setAlpha(0);
        m_backdrop->setAlpha(0);
    });

    if (m_window) {
        // Read before the new window becomes key, or it would name that window itself.
        m_previousKeyWindow = Window::keyWindow();
        m_window->makeKeyAndVisible();
    }

    animate(options.duration, 0, AnimationOptionCurveEaseOut, [&] {
        panel->setFrame(resting);
        panel->setAlpha(1);
        m_backdrop->setAlpha(1);
    });
}

void PanelPresenter::dismiss(bool animated) {
    if (m_state == State::None)
        return;
    // Tested before the Dismissing check, so that dismiss(false) can cut short a way out under
    // way. If the panel was destroyed elsewhere there is nothing to animate, and the rest is
    // cleaned up at once.
    if (!animated || m_options.duration <= 0 || !m_panel) {
        finish();
        return;
    }
    if (m_state == State::Dismissing)
        return;
    m_state = State::Dismissing;
    const quint64 presentation = m_presentation;
    const Rect outside = outsideFrame();
    // The completion may outlive this presenter, so it holds a guarded pointer and a copy of the
    // number, not references.
    QPointer<PanelPresenter> self(this);
    animate(
        m_options.duration, 0, AnimationOptionCurveEaseIn,
        [&] {
            if (m_options.style == PanelStyle::SlideUp)
                m_panel->setFrame(outside);
            else
                m_panel->setAlpha(0);
            if (m_backdrop)
                m_backdrop->setAlpha(0);
        },
        [self, presentation](bool) {
            // A dismissal without animation, or a new panel, may have come first.
            if (self && self->m_presentation == presentation && self->m_state == State::Dismissing)
                self->finish();
        });
}

void PanelPresenter::finish() {
    m_state = State::None;
    // Moved to a local so that it runs once, and so that a block stored by a present() made from
    // within it is not lost. The member is then set to null because a moved-from std::function has
    // no specified content.
    DismissBlock dismissed = std::move(m_dismissed);
    m_dismissed = nullptr;
    // Ends the way in or out still drawn (their completions see the state and stop).
    if (m_panel)
        removeAllAnimations(m_panel);
    if (m_backdrop)
        removeAllAnimations(m_backdrop);

    // The layer goes on the next turn of the loop: this may run inside its
    // own backdrop's tap, and the dismiss block may still look at the panel.
    if (Window* window = m_window) {
        window->setHidden(true);
        // Key status is handed back only if this window still has it; a window that became key in
        // the meantime keeps it.
        if (m_previousKeyWindow && !m_previousKeyWindow->hidden() && window->isKeyWindow())
            m_previousKeyWindow->makeKeyWindow();
        window->deleteLater();
    } else if (View* layer = m_layer) {
        layer->setHidden(true);
        layer->removeFromSuperview();
        layer->deleteLater();
    }
    m_window = nullptr;
    m_layer = nullptr;
    m_backdrop = nullptr;
    m_panel = nullptr;
    m_previousKeyWindow = nullptr;

    // Runs last, with the state None and the pointers cleared, so a present() from the block
    // starts afresh and nothing here overwrites what it sets up.
    if (dismissed)
        dismissed();
}

}  // namespace os
