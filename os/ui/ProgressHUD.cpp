/*
 * Shows a bezel with a spinner or custom view and a label over another view, and leads its hides
 * to one finishing step that conceals it and tells the completion block and delegate. A state and
 * a fade counter decide which of several overlapping shows and hides may finish; a delayed hide is
 * a timer that ends in the plain one. Setters that affect size run the layout directly, which
 * measures the content and places the bezel around it. A new HUD is transparent and hidden until
 * it is added to a view and shown.
 */
#include "os/ui/ProgressHUD.h"

#include "os/foundation/Timer.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/ViewControllerTransition.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace os {
namespace {

// Space between the spinner or custom view and the label.
constexpr double kItemSpacing = 4;

QColor defaultContentColor() { return black(0.7); }
QColor defaultBezelColor() { return rgbF(0.9, 0.9, 0.9, 0.95); }

}  // namespace

ProgressHUD::ProgressHUD(View* view) : View(view ? view->bounds() : Screen::main().bounds()) {
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    m_contentColor = defaultContentColor();
    m_bezelColor = defaultBezelColor();

    m_bezel = new View;
    m_bezel->setBackgroundColor(m_bezelColor);
    m_bezel->setCornerRadius(m_bezelCornerRadius);
    m_bezel->setMasksToBounds(true);
    addSubview(m_bezel);

    m_label = new Label;
    m_label->setFont(boldSystemFont(16));
    m_label->setTextColor(m_contentColor);
    m_label->setTextAlignment(TextAlignment::Center);
    m_label->setNumberOfLines(1);
    m_bezel->addSubview(m_label);

    setAlpha(0);
    setHidden(true);
    // Comes last because it also runs the layout, which needs both the bezel and the label to
    // exist.
    updateIndicators();
}

ProgressHUD::~ProgressHUD() {
    if (m_hideTimer)
        m_hideTimer->cancel();
}

ProgressHUD* ProgressHUD::showHUDAddedTo(View* view, bool animated) {
    if (!view)
        return nullptr;
    auto* hud = new ProgressHUD(view);
    hud->setRemoveFromSuperViewOnHide(true);
    view->addSubview(hud);
    hud->showAnimated(animated);
    return hud;
}

ProgressHUD* ProgressHUD::HUDForView(View* view) {
    if (!view)
        return nullptr;
    const QList<View*> subviews = view->subviews();
    // Walks backwards because later subviews lie on top.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        // A HUD still fading out counts: hiding it at once must end it now,
        // not when its fade would have ended.
        if (auto* hud = qobject_cast<ProgressHUD*>(*it); hud && !hud->hasFinished())
            return hud;
    }
    return nullptr;
}

bool ProgressHUD::hideHUDForView(View* view, bool animated) {
    ProgressHUD* hud = HUDForView(view);
    if (!hud)
        return false;
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hideAnimated(animated);
    return true;
}

void ProgressHUD::showAnimated(bool animated) {
    // A delayed hide left from before must not take down the HUD that is being shown again.
    if (m_hideTimer)
        m_hideTimer->cancel();
    // Makes the completion of a fade-out still running out of date, so it cannot finish the HUD
    // that has just been shown.
    ++m_fadeGeneration;
    m_state = State::Shown;
    setHidden(false);
    if (View* parent = superview())
        setFrame(parent->bounds());
    layoutSubviews();
    if (!animated)
        setAlpha(1);
    QPointer<ProgressHUD> self(this);
    runControllerTransition(
        animated, kAnimationDuration,
        [self] {
            if (self)
                self->setAlpha(1);
        },
        {});
}

void ProgressHUD::hideAnimated(bool animated) {
    if (m_state == State::Finished)
        return;
    if (m_hideTimer)
        m_hideTimer->cancel();
    // Only a second animated hide stops here. An immediate one goes on and takes a new generation:
    // if the running fade holds 2, the new hide holds 3, and the completion carrying 2 then does
    // nothing.
    if (m_state == State::Hiding && animated)
        return;  // already fading out
    m_state = State::Hiding;
    const int generation = ++m_fadeGeneration;
    QPointer<ProgressHUD> self(this);
    runControllerTransition(
        animated, kAnimationDuration,
        [self] {
            if (self)
                self->setAlpha(0);
        },
        [self, generation] {
            // A later show or an immediate hide took over from this fade.
            if (self && self->m_fadeGeneration == generation && self->m_state == State::Hiding)
                self->done();
        });
}

void ProgressHUD::hideAnimated(bool animated, double delay) {
    if (m_state == State::Finished)
        return;
    if (m_hideTimer)
        m_hideTimer->cancel();
    QPointer<ProgressHUD> self(this);
    // A negative delay counts as zero. The state stays as it is until the timer fires, so
    // isShowing() remains true during the wait. The callback holds a guarded pointer, which is
    // null if the HUD has been deleted by then.
    m_hideTimer = Timer::schedule(seconds(std::max(0.0, delay)), Duration::zero(), false, [self, animated] {
        if (self)
            self->hideAnimated(animated);
    });
}

void ProgressHUD::done() {
    // Set before anyone is told, so a callback that looks for a HUD passes over this one and
    // another hide returns early.
    m_state = State::Finished;
    if (m_hideTimer)
        m_hideTimer->cancel();
    setAlpha(0);
    setHidden(true);
    if (m_removeFromSuperViewOnHide) {
        removeFromSuperview();
        // Deferred deletion keeps the object alive for the rest of this method, which still reads
        // members and hands `this` to the delegate.
        deleteLater();
    }
    // Told once: the block and the delegate may show the next HUD.
    std::function<void()> completion = std::move(m_completion);
    // The block runs from a local copy, so it can set a new completion block without destroying
    // the one being executed. Clearing is explicit because a moved-from std::function has no
    // specified content.
    m_completion = nullptr;
    if (completion)
        completion();
    if (m_delegate)
        m_delegate->hudWasHidden(this);
}

void ProgressHUD::setMode(Mode mode) {
    if (m_mode == mode)
        return;
    m_mode = mode;
    updateIndicators();
}

void ProgressHUD::setCustomView(View* view) {
    if (m_customView == view)
        return;
    // The HUD owns its custom view, so replacing it or passing null deletes the old one. The
    // guarded pointer also turns null if the view is deleted elsewhere.
    if (m_customView) {
        m_customView->removeFromSuperview();
        m_customView->deleteLater();
    }
    m_customView = view;
    if (view)
        view->setTintColor(m_contentColor);
    updateIndicators();
}

QString ProgressHUD::labelText() const { return m_label->text(); }

void ProgressHUD::setLabelText(const QString& text) {
    m_label->setText(text);
    setNeedsLayout();
    layoutSubviews();
}

QFont ProgressHUD::labelFont() const { return m_label->font(); }

void ProgressHUD::setLabelFont(const QFont& font) {
    m_label->setFont(font);
    layoutSubviews();
}

int ProgressHUD::labelNumberOfLines() const { return m_label->numberOfLines(); }

void ProgressHUD::setLabelNumberOfLines(int lines) {
    m_label->setNumberOfLines(lines);
    layoutSubviews();
}

void ProgressHUD::setMargin(double margin) {
    m_margin = margin;
    layoutSubviews();
}

void ProgressHUD::setHorizontalMargin(double margin) {
    m_horizontalMargin = margin;
    layoutSubviews();
}

void ProgressHUD::setOffset(Point offset) {
    m_offset = offset;
    layoutSubviews();
}

void ProgressHUD::setMinSize(Size size) {
    m_minSize = size;
    layoutSubviews();
}

void ProgressHUD::setContentColor(const QColor& color) {
    m_contentColor = color;
    m_label->setTextColor(color);
    // The cast gives null when there is no spinner, as in the other modes; updateIndicators()
    // colours a spinner made later.
    if (auto* spinner = qobject_cast<ActivityIndicator*>(m_indicator))
        spinner->setColor(color);
    if (m_customView)
        m_customView->setTintColor(color);
}

void ProgressHUD::setBezelColor(const QColor& color) {
    m_bezelColor = color;
    m_bezel->setBackgroundColor(color);
}

void ProgressHUD::setBezelStyle(BezelStyle style) {
    // Qt widgets offer no live blur behind them: both styles fill the
    // bezel with its colour.
    m_bezelStyle = style;
    m_bezel->setBackgroundColor(m_bezelColor);
}

void ProgressHUD::setBezelCornerRadius(double radius) {
    m_bezelCornerRadius = radius;
    m_bezel->setCornerRadius(radius);
}

void ProgressHUD::updateIndicators() {
    if (m_mode == Mode::Indeterminate) {
        // Also true when there is no indicator at all; an existing spinner is kept and goes on
        // turning.
        if (!qobject_cast<ActivityIndicator*>(m_indicator)) {
            auto* spinner = new ActivityIndicator(ActivityIndicatorStyle::WhiteLarge);
            spinner->setColor(m_contentColor);
            spinner->setHidesWhenStopped(false);
            m_bezel->addSubview(spinner);
            spinner->startAnimating();
            m_indicator = spinner;
        }
    } else if (m_indicator) {
        m_indicator->removeFromSuperview();
        m_indicator->deleteLater();
        m_indicator = nullptr;
    }
    if (m_customView) {
        if (m_mode == Mode::CustomView) {
            // The view joins the bezel when this mode first needs it. In other modes it is kept
            // but hidden, so switching back shows the same view.
            if (m_customView->superview() != m_bezel)
                m_bezel->addSubview(m_customView);
            m_customView->setHidden(false);
        } else {
            m_customView->setHidden(true);
        }
    }
    layoutSubviews();
}

void ProgressHUD::layoutSubviews() {
    const Rect area = bounds();
    // The bezel stays inside the HUD, at least a margin from its edges.
    const double maxBezelWidth = std::max(0.0, area.width() - 2 * m_margin);
    // In a HUD 320 wide with both margins at 20, the bezel may take 280 and its content 240. The
    // floor of zero keeps a very small HUD from producing negative widths.
    const double maxContentWidth = std::max(0.0, maxBezelWidth - 2 * m_horizontalMargin);

    View* top = nullptr;
    if (m_mode == Mode::Indeterminate)
        top = m_indicator;
    else if (m_mode == Mode::CustomView && m_customView)
        top = m_customView;
    Size topSize;
    if (top) {
        topSize = top->size();
        // A view without a size yet is asked for its preferred one. Only the width is limited
        // afterwards; the height is used as it comes.
        if (topSize.isEmpty())
            topSize = top->sizeThatFits({0, 0});
        topSize.width = std::min(topSize.width, maxContentWidth);
    }
    Size labelSize;
    const bool hasLabel = !m_label->text().isEmpty();
    m_label->setHidden(!hasLabel);
    if (hasLabel) {
        labelSize = m_label->sizeThatFits({maxContentWidth, 0});
        // Rounded up so that a fraction of a unit does not cut the text, then limited again
        // because rounding could pass the maximum.
        labelSize.width = std::min(std::ceil(labelSize.width), maxContentWidth);
        labelSize.height = std::ceil(labelSize.height);
    }
    const double contentWidth = std::max(topSize.width, labelSize.width);
    const double contentHeight = topSize.height + labelSize.height + (top && hasLabel ? kItemSpacing : 0);
    // A 40 by 40 spinner above a 100 by 20 label makes content of 100 by 64, spacing included, and
    // with margins of 20 a bezel of 140 by 104.
    double bezelWidth = std::max(contentWidth + 2 * m_horizontalMargin, m_minSize.width);
    double bezelHeight = std::max(contentHeight + 2 * m_margin, m_minSize.height);
    // The minimum size wins over the margins: a minimum width above the limit is kept even if the
    // bezel then reaches past the HUD's edge.
    bezelWidth = std::min(bezelWidth, std::max(maxBezelWidth, m_minSize.width));

    double x = area.midX() + m_offset.x - bezelWidth / 2;
    double y = area.midY() + m_offset.y - bezelHeight / 2;
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // requires. A bezel too large for the HUD therefore starts at the margin, whatever the offset.
    x = std::clamp(x, m_margin, std::max(m_margin, area.width() - m_margin - bezelWidth));
    y = std::clamp(y, m_margin, std::max(m_margin, area.height() - m_margin - bezelHeight));
    m_bezel->setFrame(Rect(x, y, bezelWidth, bezelHeight));

    // Centres the content when the minimum height makes the bezel taller than needed: content of
    // 64 in a bezel of 144 starts at 40, and a label under a 40 high spinner at 84.
    double itemY = (bezelHeight - contentHeight) / 2;
    if (top) {
        top->setFrame(Rect((bezelWidth - topSize.width) / 2, itemY, topSize.width, topSize.height));
        itemY += topSize.height + (hasLabel ? kItemSpacing : 0);
    }
    if (hasLabel)
        m_label->setFrame(Rect((bezelWidth - labelSize.width) / 2, itemY, labelSize.width, labelSize.height));
}

}  // namespace os
