/*
 * Builds the phone's view behaviour on top of QWidget: exact frames, stacking, alpha, transforms,
 * shadows, deferred layout and touch input. Setters write a model value, after telling the
 * animation code what is shown at that moment; presented values, while set, override the model for
 * placing and painting. Layout requests gather in one queue that a single posted event drains, or
 * layoutIfNeeded() serves them at once. Mouse and Ctrl-wheel events become touches in the root
 * view's coordinates and go to the tree's TouchDispatch, which calls back into hitTest() and the
 * touch handlers.
 */
#include "os/ui/View.h"

#include "os/ui/Animation.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/Screen.h"
#include "os/ui/Touch.h"
#include "os/ui/TouchDispatch.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace os {
namespace {

// The layer shadow a view casts (see View::shadowOpacity).
struct ViewShadow {
    QColor color;
    QPointF offset;
    double radius = 0;
    double opacity = 0;
    // A colour never set is invalid and casts nothing, whatever the opacity.
    bool casts() const { return opacity > 0 && color.isValid() && color.alpha() > 0; }
    // How far the shadow reaches beyond the view on each side.
    QMarginsF reach() const {
        if (!casts())
            return {};
        const double r = std::ceil(radius);
        // The offset shifts the reach from one side to the other, and no side goes below zero.
        // With radius 4 and offset (0, 3) the margins are left 4, top 1, right 4, bottom 7.
        return {std::max(0.0, r - offset.x()), std::max(0.0, r - offset.y()), std::max(0.0, r + offset.x()),
                std::max(0.0, r + offset.y())};
    }
};

// The pixmap's shape (its alpha) in one colour, blurred by about `radius`
// logical pixels: a downscale and a smooth upscale spread each edge.
QImage shadowImage(const QPixmap& pixmap, const ViewShadow& shadow, int margin) {
    const double dpr = pixmap.devicePixelRatio();
    // The margin comes in logical pixels but the image is built in device pixels, so a margin of 5
    // at ratio 2 pads 10 pixels on each side.
    const int pad = int(std::ceil(margin * dpr));
    QImage shape(pixmap.width() + 2 * pad, pixmap.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // In device pixels: the pixmap's own pixels, one for one.
        QPainter p(&shape);
        QPixmap pixels = pixmap;
        pixels.setDevicePixelRatio(1);
        p.drawPixmap(pad, pad, pixels);
        // SourceIn keeps the alpha already drawn and replaces the colour, so the fill recolours
        // the silhouette and leaves the rest transparent. The colour is made opaque here because
        // draw() applies its alpha through the painter's opacity.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor solid = shadow.color;
        solid.setAlpha(255);
        p.fillRect(shape.rect(), solid);
    }
    const double blur = shadow.radius * dpr;
    if (blur >= 1) {
        // The stronger the blur, the smaller the intermediate image: radius 8 at ratio 2 gives
        // blur 16 and factor 8, so 160 x 80 pixels shrink to 20 x 10 and grow back. Each side
        // keeps at least one pixel, since scaling to an empty size would lose the image.
        const double factor = std::max(1.0, blur / 2);
        const QSize small(std::max(1, int(shape.width() / factor)), std::max(1, int(shape.height() / factor)));
        shape = shape.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .scaled(shape.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    shape.setDevicePixelRatio(dpr);
    return shape;
}

// Draws a view with its alpha, its transform about its centre and its
// layer shadow: Qt widgets have none of them, a graphics effect renders the
// subtree with them.
class ViewEffect : public QGraphicsEffect {
public:
    ViewEffect(double opacity, const QTransform& transform, const ViewShadow& shadow)
        : m_opacity(opacity), m_transform(transform), m_shadow(shadow) {}

    // Qt repaints the area given here, so it has to take in the shadow and the transform. The
    // shadow margins are added before mapping because the shadow turns and scales with the view,
    // while the centre is that of the rectangle without margins, as in draw().
    QRectF boundingRectFor(const QRectF& rect) const override {
        return aroundCentre(rect).mapRect(rect.marginsAdded(m_shadow.reach()));
    }

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        painter->save();
        // Multiplied rather than set, so an opacity already on the painter still counts.
        painter->setOpacity(painter->opacity() * m_opacity);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
        // The view's own transform goes on the left: Qt applies the left factor first, so it acts
        // in the view's coordinates before the painter's existing mapping.
        painter->setWorldTransform(aroundCentre(source) * painter->worldTransform());
        if (m_shadow.casts()) {
            const int margin = int(std::ceil(m_shadow.radius)) + 1;
            const QImage shade = shadowImage(pixmap, m_shadow, margin);
            painter->save();
            // Three factors meet here: with view alpha 0.5, shadow opacity 0.4 and colour alpha
            // 0.5, the shadow is drawn at 0.1. The inner save and restore keep the last two away
            // from the pixmap drawn on top.
            painter->setOpacity(painter->opacity() * m_shadow.opacity * m_shadow.color.alphaF());
            // The image has `margin` extra pixels around the shape, so it starts that much further
            // up and left to line up with the view before the shadow's offset.
            painter->drawImage(QPointF(offset) + m_shadow.offset - QPointF(margin, margin), shade);
            painter->restore();
        }
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    // Moves the centre to the origin, applies the transform there and moves back, read left to
    // right. Without the two translations a rotation would swing the view about the coordinate
    // origin.
    QTransform aroundCentre(const QRectF& rect) const {
        const QPointF c = rect.center();
        return QTransform::fromTranslate(-c.x(), -c.y()) * m_transform * QTransform::fromTranslate(c.x(), c.y());
    }

    double m_opacity;
    QTransform m_transform;
    ViewShadow m_shadow;
};

// Rounds outwards so that no part of a fractional frame is cut off: x 10.4 with width 20.2 ends at
// 30.6 and becomes a widget from 10 to 31, 21 wide. A negative size becomes zero.
QRect toWidgetRect(const Rect& r) {
    // Widgets sit on whole points; frames keep their fractions.
    const int x = static_cast<int>(std::floor(r.x()));
    const int y = static_cast<int>(std::floor(r.y()));
    const int right = static_cast<int>(std::ceil(r.maxX()));
    const int bottom = static_cast<int>(std::ceil(r.maxY()));
    return QRect(x, y, std::max(0, right - x), std::max(0, bottom - y));
}

// Splits `delta` among the flexible parts in proportion to their sizes.
void distribute(double delta, bool flexA, double& a, bool flexB, double& b, bool flexC, double& c) {
    const int count = int(flexA) + int(flexB) + int(flexC);
    if (count == 0 || delta == 0)
        return;
    const double total = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
    auto share = [&](bool flex, double value) {
        if (!flex)
            return 0.0;
        // When the flexible parts add up to zero there is no proportion to follow, and they share
        // equally. Otherwise a delta of 30 over parts of 60 and 30 gives them 20 and 10.
        return total > 0 ? delta * value / total : delta / count;
    };
    // Worked out before any part is written, because the lambda's total has to belong to the old
    // sizes.
    const double da = share(flexA, a), db = share(flexB, b), dc = share(flexC, c);
    a += da;
    b += db;
    c += dc;
}

}  // namespace

namespace detail {

// The views waiting for their layout pass, in the order they asked. One
// posted event lays them all out: each posted event wakes the event loop
// (a write to its wake-up descriptor), and a view destroyed with an event
// posted to it makes Qt search the whole queue.
class PendingLayouts {
public:
    static PendingLayouts& shared() {
        static PendingLayouts pending;
        return pending;
    }

    // The view remembers its slot so that remove() finds it without a search. Callers set
    // m_layoutPosted first, which keeps a view from entering twice.
    void add(View* view) {
        view->m_pendingLayoutSlot = m_waiting.size();
        m_waiting.push_back(view);
        if (m_posted)
            return;
        // Without an application nothing is posted: layoutIfNeeded() still lays out.
        m_posted = QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { run(); }, Qt::QueuedConnection);
    }

    // The slot is emptied, not erased: erasing would shift the later views away from their
    // remembered slots and upset a run() in progress. The bounds and identity checks ignore a slot
    // that does not hold this view.
    void remove(View* view) {
        const size_t slot = view->m_pendingLayoutSlot;
        if (slot < m_waiting.size() && m_waiting[slot] == view)
            m_waiting[slot] = nullptr;
        view->m_pendingLayoutSlot = kNoSlot;
    }

    static constexpr size_t kNoSlot = size_t(-1);

private:
    // Lays out the views waiting when it began; those that ask during it
    // wait for the next event, as they would have with events of their own.
    void run() {
        // Cleared before any layout, so a view that asks during this run posts a new event.
        m_posted = false;
        ++m_depth;
        const size_t count = m_waiting.size();
        for (size_t i = 0; i < count && i < m_waiting.size(); ++i) {
            View* view = m_waiting[i];
            if (!view)
                continue;
            // The view leaves the queue before it is laid out. A request made during its layout
            // can then queue it again, and its destruction does not touch a slot it no longer
            // owns.
            m_waiting[i] = nullptr;
            view->m_pendingLayoutSlot = kNoSlot;
            view->m_layoutPosted = false;
            view->layoutIfNeeded();
        }
        // A layout may run an event loop of its own, which runs this again:
        // the slots move only once the outermost run is done.
        if (--m_depth > 0)
            return;
        // Drops the slots this run went through and renumbers the rest. If three views were
        // waiting and two more asked meanwhile, slots 3 and 4 become 0 and 1; without the
        // renumbering remove() would miss them and leave dangling pointers.
        const size_t done = std::min(count, m_waiting.size());
        m_waiting.erase(m_waiting.begin(), m_waiting.begin() + qsizetype(done));
        for (size_t i = 0; i < m_waiting.size(); ++i) {
            if (m_waiting[i])
                m_waiting[i]->m_pendingLayoutSlot = i;
        }
    }

    // Not owned. Null marks a view that was laid out or destroyed while its slot waits to be
    // dropped.
    std::vector<View*> m_waiting;
    bool m_posted = false;
    // Number of run() calls now on the stack; above one when a layout spins an event loop.
    int m_depth = 0;
};

}  // namespace detail

View::View(const Rect& frame) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // Children are placed by frames, never by Qt layouts.
    m_exactFrame = frame.toQt();
    placeWidget();
    setNeedsLayout();
}

View::~View() {
    // The queue holds a plain pointer, so a waiting view has to take itself out before it goes.
    if (m_layoutPosted)
        detail::PendingLayouts::shared().remove(this);
    // Recognisers are QObject children and go with the view.
    detail::viewDestroyed(this);
    // The copy keeps the loop valid, and each constraint alive, if m_constraints changes during
    // the calls.
    const auto constraints = m_constraints;
    for (const auto& constraint : constraints)
        constraint->itemDestroyed(this);
}

// Returns the widget itself if it is a View, else its nearest View ancestor; null when there is
// none.
View* View::fromWidget(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<View*>(w))
            return view;
    }
    return nullptr;
}

// Looks one parent up and no further: a view placed in a plain QWidget has no superview and counts
// as the root of its tree.
View* View::superview() const { return qobject_cast<View*>(parentWidget()); }

Rect View::frame() const {
    Rect r = Rect::fromQt(QRectF(m_exactFrame));
    return r;
}

// The order matters: willChange() needs the old frame still in place, and the subviews are resized
// from the old size to the new one after the frame is stored. A move without a change of size
// leaves the subviews and the layout alone. The signal comes last, when frame() and the widget
// already agree.
void View::setFrame(const Rect& frame) {
    const Size oldSize = Size::fromQt(m_exactFrame.size());
    const bool changed = !(frame == this->frame());
    if (changed)
        willChange(AnimatableProperty::Frame);
    m_exactFrame = frame.toQt();
    placeWidget();
    if (!(oldSize == frame.size)) {
        resizeSubviews(oldSize, frame.size);
        setNeedsLayout();
    }
    if (changed)
        emit frameChanged(this->frame());
}

// Places the widget from the presented frame while there is one, so setting the model frame during
// an animation does not make it jump. The superview's bounds origin is its scroll position: a
// child at y 120 in a view scrolled to 100 lands at widget y 20.
void View::placeWidget() {
    Rect placed = m_presentedFrame ? Rect::fromQt(*m_presentedFrame) : frame();
    if (View* parent = superview())
        placed = placed.offsetBy(-parent->m_boundsOrigin.x, -parent->m_boundsOrigin.y);
    setGeometry(toWidgetRect(placed));
}

Rect View::bounds() const { return {m_boundsOrigin, frame().size}; }

void View::setCenter(Point center) {
    const Rect f = frame();
    setFrame({center.x - f.width() / 2, center.y - f.height() / 2, f.width(), f.height()});
}

// Scrolling moves the child widgets and leaves their frames as they are, so it asks for no layout
// and emits no frameChanged.
void View::setBoundsOrigin(Point origin) {
    if (origin == m_boundsOrigin)
        return;
    m_boundsOrigin = origin;
    // Every scroll step: straight over the children, without a list of them.
    for (QObject* child : children()) {
        if (auto* view = qobject_cast<View*>(child))
            view->placeWidget();
    }
    update();
}

QList<View*> View::subviews() const {
    QList<View*> views;
    for (QObject* child : children()) {
        if (auto* view = qobject_cast<View*>(child))
            views.append(view);
    }
    return views;
}

void View::addSubview(View* view) {
    if (!view || view == this)
        return;
    const bool moved = view->parentWidget() != this;
    // A widget given a new parent comes last among its children, on top:
    // only one that was already here needs raising.
    if (moved)
        view->setParent(this);
    else
        view->raise();
    // The same frame again, so nothing is emitted or animated; the call places the widget against
    // the bounds origin of its new superview.
    view->setFrame(view->frame());
    // Qt hides a widget when its parent changes, so the view's own hidden flag has to be applied
    // anew.
    view->applyVisibility();
    setNeedsLayout();
    if (moved) {
        view->didMoveToSuperview();
        view->didMoveToWindow();
    }
}

void View::insertSubview(View* view, int index) {
    addSubview(view);
    // At the back: below every child, also the drawing a view keeps in
    // widgets of its own (a text field's editor and placeholder).
    if (index == 0) {
        view->lower();
        return;
    }
    // The view is now last in the list, and `index` counts the places without it. Inserting X at 1
    // into A, B, C gives A, B, C, X here; going under the view at 1 makes it A, X, B, C. A
    // negative index, or one past the others, leaves it on top.
    const QList<View*> views = subviews();
    if (index < 0 || index >= views.size() - 1)
        return;
    view->stackUnder(views.at(index));
}

void View::insertSubviewBelow(View* view, View* sibling) {
    addSubview(view);
    if (sibling && sibling->superview() == this && sibling != view)
        view->stackUnder(sibling);
}

void View::insertSubviewAbove(View* view, View* sibling) {
    addSubview(view);
    if (!sibling || sibling->superview() != this || sibling == view)
        return;
    // Qt can stack a widget under another but not over it, so the view goes under whatever follows
    // the sibling. If nothing follows, or the view itself does, it is already in place.
    const QList<View*> views = subviews();
    const qsizetype at = views.indexOf(sibling);
    if (at + 1 < views.size() && views.at(at + 1) != view)
        view->stackUnder(views.at(at + 1));
}

void View::bringSubviewToFront(View* view) {
    if (view && view->superview() == this)
        view->raise();
}

void View::sendSubviewToBack(View* view) {
    if (view && view->superview() == this)
        view->lower();
}

void View::removeFromSuperview() {
    // Read before the parent is cleared, as it is needed afterwards to ask for a new layout. It is
    // null when the parent is a plain widget, from which the view is detached all the same.
    View* parent = superview();
    if (!parentWidget())
        return;
    setParent(nullptr);
    if (parent)
        parent->setNeedsLayout();
    didMoveToSuperview();
    didMoveToWindow();
}

bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview()) {
        if (v == view)
            return true;
    }
    return false;
}

// Depth first, starting with the view itself and then from the back-most subview: the first match
// wins when a tag is used twice.
View* View::viewWithTag(int tag) {
    if (m_tag == tag)
        return this;
    for (View* child : subviews()) {
        if (View* found = child->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

void View::setHidden(bool hidden) {
    m_hidden = hidden;
    applyVisibility();
}

void View::applyVisibility() {
    // A parentless view would become a top-level window if shown; windows
    // show themselves.
    if (parentWidget())
        QWidget::setVisible(!m_hidden);
}

void View::setAlpha(double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha != m_alpha)
        willChange(AnimatableProperty::Alpha);
    m_alpha = alpha;
    applyEffect();
}

void View::setTransform(const QTransform& transform) {
    if (transform != m_transform)
        willChange(AnimatableProperty::Transform);
    m_transform = transform;
    applyEffect();
}

QTransform View::rotation(double radians) {
    QTransform t;
    t.rotateRadians(radians);
    return t;
}

QTransform View::scale(double sx, double sy) { return QTransform::fromScale(sx, sy); }

// Called after any change to alpha, transform or shadow, and builds the effect anew from the
// presented values where they exist. setGraphicsEffect() owns the effect it is given and deletes
// the one before, so nothing is freed here. A view that needs none of the three gets no effect and
// is painted without the detour through a pixmap.
void View::applyEffect() {
    const double alpha = presentationAlpha();
    const QTransform transform = m_presentedTransform.value_or(m_transform);
    const ViewShadow shadow{m_shadowColor, QPointF(m_shadowOffset.width, m_shadowOffset.height), m_shadowRadius,
                            m_shadowOpacity};
    if (alpha >= 1.0 && transform.isIdentity() && !shadow.casts())
        setGraphicsEffect(nullptr);
    else
        setGraphicsEffect(new ViewEffect(alpha, transform, shadow));
    update();
}

void View::setShadowColor(const QColor& color) {
    m_shadowColor = color;
    applyEffect();
}

void View::setShadowOffset(Size offset) {
    m_shadowOffset = offset;
    applyEffect();
}

void View::setShadowOpacity(double opacity) {
    m_shadowOpacity = std::clamp(opacity, 0.0, 1.0);
    applyEffect();
}

void View::setShadowRadius(double radius) {
    m_shadowRadius = std::max(0.0, radius);
    applyEffect();
}

void View::setBackgroundColor(const QColor& color) {
    if (color != m_backgroundColor)
        willChange(AnimatableProperty::BackgroundColor);
    m_backgroundColor = color;
    update();
}

void View::setCornerRadius(double radius) {
    m_cornerRadius = std::max(0.0, radius);
    applyMask();
    update();
}

void View::setMaskedCorners(unsigned corners) {
    // Unknown bits are dropped so that roundedPath() can recognise the fully rounded case by
    // comparing with RectCornerAll.
    m_maskedCorners = corners & RectCornerAll;
    applyMask();
    update();
}

namespace {
// A rectangle rounded at the chosen corners only.
QPainterPath roundedPath(const QRectF& area, double radius, unsigned corners) {
    QPainterPath path;
    if (corners == RectCornerAll) {
        path.addRoundedRect(area, radius, radius);
        return path;
    }
    // Limits the radius to half the shorter side so that arcs do not overlap: an area of 100 x 20
    // with radius 30 is drawn with 10.
    const double r = std::min({radius, area.width() / 2, area.height() / 2});
    const double d = 2 * r;
    const auto rounded = [corners](unsigned corner) { return (corners & corner) != 0; };
    // Runs clockwise from the top left. Qt measures angles anticlockwise, hence the sweeps of -90,
    // and arcTo() draws the straight edge up to the start of its arc by itself.
    path.moveTo(area.left() + (rounded(RectCornerTopLeft) ? r : 0), area.top());
    if (rounded(RectCornerTopRight))
        path.arcTo(QRectF(area.right() - d, area.top(), d, d), 90, -90);
    else
        path.lineTo(area.topRight());
    if (rounded(RectCornerBottomRight))
        path.arcTo(QRectF(area.right() - d, area.bottom() - d, d, d), 0, -90);
    else
        path.lineTo(area.bottomRight());
    if (rounded(RectCornerBottomLeft))
        path.arcTo(QRectF(area.left(), area.bottom() - d, d, d), 270, -90);
    else
        path.lineTo(area.bottomLeft());
    if (rounded(RectCornerTopLeft))
        path.arcTo(QRectF(area.left(), area.top(), d, d), 180, -90);
    else
        path.lineTo(area.topLeft());
    path.closeSubpath();
    return path;
}
}  // namespace

void View::setMasksToBounds(bool masks) {
    m_masksToBounds = masks;
    applyMask();
    update();
}

// The mask clips the child widgets too, which is what rounds them off. Without a radius none is
// needed, as Qt already clips children to their parent's rectangle. It is cut from the widget's
// current size, so resizeEvent() makes it again.
void View::applyMask() {
    if (m_masksToBounds && m_cornerRadius > 0) {
        const QPainterPath path = roundedPath(QRectF(rect()), m_cornerRadius, m_maskedCorners);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
}

void View::setBorderWidth(double width) {
    m_borderWidth = std::max(0.0, width);
    update();
}

void View::setBorderColor(const QColor& color) {
    m_borderColor = color;
    update();
}

// The nearest valid colour wins, starting with the view's own; an invalid one means the tint is
// inherited.
QColor View::tintColor() const {
    for (const View* v = this; v; v = v->superview()) {
        if (v->m_tintColor.isValid())
            return v->m_tintColor;
    }
    return rgb(0, 122, 255);  // the platform's default blue
}

void View::setTintColor(const QColor& color) {
    m_tintColor = color;
    update();
}

// `point` is in this view's own coordinates. A view that is hidden, disabled, nearly transparent
// or missed by the point rules out its whole subtree, so a child sticking out of its superview
// gets no touches there. The model alpha decides, so a view fading in from zero can be hit from
// the start.
View* View::hitTest(Point point) {
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01 || !pointInside(point))
        return nullptr;
    // Back to front in the list, so it is walked in reverse to let the front-most view answer
    // first.
    const QList<View*> views = subviews();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        View* child = *it;
        const Point inChild = convertPointToView(point, child);
        if (View* hit = child->hitTest(inChild))
            return hit;
    }
    return this;
}

bool View::pointInside(Point point) const { return bounds().contains(point); }

// By default a touch climbs the superviews until one overrides the handler; past the root it is
// dropped. An override that does not call this one ends the climb. The other three handlers work
// alike.
void View::touchesBegan(const std::vector<Touch>& touches) {
    if (View* next = superview())
        next->touchesBegan(touches);
}
void View::touchesMoved(const std::vector<Touch>& touches) {
    if (View* next = superview())
        next->touchesMoved(touches);
}
void View::touchesEnded(const std::vector<Touch>& touches) {
    if (View* next = superview())
        next->touchesEnded(touches);
}
void View::touchesCancelled(const std::vector<Touch>& touches) {
    if (View* next = superview())
        next->touchesCancelled(touches);
}

bool View::gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }

void View::addGestureRecognizer(GestureRecognizer* recognizer) {
    if (!recognizer || m_gestureRecognizers.contains(recognizer))
        return;
    // Moved, not removed: removing schedules the recogniser's deletion.
    if (View* previous = recognizer->view())
        previous->m_gestureRecognizers.removeOne(recognizer);
    // The recogniser becomes a child of this view, which then owns and deletes it.
    recognizer->setParent(this);
    recognizer->attachToView(this);
    m_gestureRecognizers.append(recognizer);
}

void View::removeGestureRecognizer(GestureRecognizer* recognizer) {
    if (!m_gestureRecognizers.removeOne(recognizer))
        return;
    recognizer->attachToView(nullptr);
    recognizer->setParent(nullptr);
    // Deletion waits for the event loop, so a recogniser can be removed from within its own
    // callback.
    recognizer->deleteLater();
}

namespace {

// The point in the coordinates of the top-most view above `view`
// (transforms of views between are not applied).
Point toRoot(const View* view, Point p) {
    for (const View* v = view; v && v->superview(); v = v->superview()) {
        const Rect f = v->frame();
        const Point origin = v->bounds().origin;
        // Takes off the view's scroll position and adds its place in the superview: (5, 5) in a
        // view with frame origin (10, 20) and bounds origin (0, 100) becomes (15, -75). The root's
        // own frame is left out, so the result is in the root's coordinates.
        p = {p.x - origin.x + f.x(), p.y - origin.y + f.y()};
    }
    return p;
}

const View* rootOf(const View* view) {
    const View* v = view;
    while (v && v->superview())
        v = v->superview();
    return v;
}

}  // namespace

Point View::convertPointToView(Point point, const View* view) const {
    const Point inRoot = toRoot(this, point);
    if (!view)
        return inRoot;
    // Where the target's zero point lies in root coordinates; subtracting it undoes the target's
    // whole chain in one step. A null `view` asks for root coordinates, which is why it returned
    // above.
    const Point viewInRoot = toRoot(view, Point{});
    // Views of different trees (or windows) share the screen's coordinates.
    (void)rootOf;
    return {inRoot.x - viewInRoot.x, inRoot.y - viewInRoot.y};
}

Point View::convertPointFromView(Point point, const View* view) const {
    // A null `view` means that the point is in root coordinates already, as locationInView()
    // relies on.
    const Point inRoot = view ? toRoot(view, point) : point;
    const Point selfInRoot = toRoot(this, Point{});
    return {inRoot.x - selfInRoot.x, inRoot.y - selfInRoot.y};
}

Rect View::convertRectToView(const Rect& rect, const View* view) const {
    return {convertPointToView(rect.origin, view), rect.size};
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
    return {convertPointFromView(rect.origin, view), rect.size};
}

Point Touch::locationInView(const View* view) const {
    if (!view)
        return locationInWindow;
    return view->convertPointFromView(locationInWindow, nullptr);
}

// Cheap to call repeatedly: the flag is set each time, but a view already in the queue is not
// added again. layoutIfNeeded() may serve the request earlier, and the queued turn then finds the
// flag clear.
void View::setNeedsLayout() {
    m_needsLayout = true;
    if (m_layoutPosted)
        return;
    m_layoutPosted = true;
    detail::PendingLayouts::shared().add(this);
}

void View::layoutIfNeeded() {
    if (m_needsLayout && !m_inLayout) {
        m_inLayout = true;
        // Cleared before the work, so a request made during this layout stays set for a later
        // pass. m_inLayout stops a nested call from laying out this view again halfway through.
        m_needsLayout = false;
        // Constraints first, so layoutSubviews() sees the solved frames and has the last word on
        // them.
        solveLayoutConstraints(this);
        layoutSubviews();
        m_inLayout = false;
    }
    // Straight over the children, without a list of them at every level; a
    // child's layout may add or take away children of this view.
    const QObjectList& children = this->children();
    qsizetype rewinds = 0;
    for (qsizetype i = 0; i < children.size(); ++i) {
        QObject* child = children.at(i);
        auto* view = qobject_cast<View*>(child);
        if (!view)
            continue;
        view->layoutIfNeeded();
        // Gone or moved: the place it had is looked at again (what is there
        // now, maybe a child already laid out, which costs nothing twice);
        // children that keep moving each other are not followed forever.
        if ((i >= children.size() || children.at(i) != child) && rewinds++ < children.size() + 8)
            --i;
    }
}

// The constraints are solved in their owners' layout passes, so it is the owners that have to be
// laid out again, not this view.
void View::invalidateIntrinsicContentSize() {
    for (const auto& constraint : m_constraints) {
        if (View* owner = constraint->owningView())
            owner->setNeedsLayout();
    }
}

// The view shares ownership of each active constraint; activating one twice keeps a single entry.
void View::constraintActivated(const std::shared_ptr<LayoutConstraint>& constraint) {
    if (std::find(m_constraints.begin(), m_constraints.end(), constraint) == m_constraints.end())
        m_constraints.push_back(constraint);
}

void View::constraintDeactivated(const LayoutConstraint* constraint) {
    std::erase_if(m_constraints, [constraint](const auto& c) { return c.get() == constraint; });
}

// The model value, whatever an animation shows at the moment; presentationValue() gives what is on
// screen.
QVariant View::animatableValue(AnimatableProperty property) const {
    switch (property) {
    case AnimatableProperty::Frame:
        return QVariant::fromValue(m_exactFrame);
    case AnimatableProperty::Alpha:
        return m_alpha;
    case AnimatableProperty::Transform:
        return QVariant::fromValue(m_transform);
    case AnimatableProperty::BackgroundColor:
        return QVariant::fromValue(m_backgroundColor);
    }
    return {};
}

QVariant View::presentationValue(AnimatableProperty property) const {
    switch (property) {
    case AnimatableProperty::Frame:
        return m_presentedFrame ? QVariant::fromValue(*m_presentedFrame) : animatableValue(property);
    case AnimatableProperty::Alpha:
        return m_presentedAlpha ? QVariant(*m_presentedAlpha) : animatableValue(property);
    case AnimatableProperty::Transform:
        return m_presentedTransform ? QVariant::fromValue(*m_presentedTransform) : animatableValue(property);
    case AnimatableProperty::BackgroundColor:
        return m_presentedBackground ? QVariant::fromValue(*m_presentedBackground) : animatableValue(property);
    }
    return {};
}

Rect View::presentationFrame() const { return Rect::fromQt(m_presentedFrame.value_or(m_exactFrame)); }

double View::presentationAlpha() const { return m_presentedAlpha.value_or(m_alpha); }

void View::setPresentationValue(AnimatableProperty property, const QVariant& value) {
    // An invalid QVariant ends the override, and the view goes back to its model value. Each case
    // then refreshes what depends on the property: the widget's place, its effect or its painting.
    const bool set = value.isValid();
    switch (property) {
    case AnimatableProperty::Frame:
        m_presentedFrame = set ? std::optional<QRectF>(value.toRectF()) : std::nullopt;
        placeWidget();
        break;
    case AnimatableProperty::Alpha:
        m_presentedAlpha = set ? std::optional<double>(value.toDouble()) : std::nullopt;
        applyEffect();
        break;
    case AnimatableProperty::Transform:
        m_presentedTransform = set ? std::optional<QTransform>(value.value<QTransform>()) : std::nullopt;
        applyEffect();
        break;
    case AnimatableProperty::BackgroundColor:
        m_presentedBackground = set ? std::optional<QColor>(value.value<QColor>()) : std::nullopt;
        update();
        break;
    }
}

// Has to run before the member is written. It hands over the presented value, so a change made
// halfway through an animation reports what is on screen and not the earlier target.
void View::willChange(AnimatableProperty property) {
    detail::viewPropertyWillChange(this, int(property), presentationValue(property));
}

// The default answer is the current size, so sizeToFit() changes nothing until a subclass
// overrides this.
Size View::sizeThatFits(Size) const { return frame().size; }

void View::sizeToFit() {
    const Rect f = frame();
    setFrame({f.origin, sizeThatFits(f.size)});
}

void View::draw(QPainter&, const Rect&) {}

void View::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Uses the exact size and not the widget's rounded one, so a view 20.5 wide fills 20.5 points
    // of its 21.
    const QRectF area(QPointF(0, 0), m_presentedFrame.value_or(m_exactFrame).size());
    const QColor background = m_presentedBackground.value_or(m_backgroundColor);
    if (!isClear(background)) {
        if (m_cornerRadius > 0) {
            painter.fillPath(roundedPath(area, m_cornerRadius, m_maskedCorners), background);
        } else {
            painter.fillRect(area, background);
        }
    }
    // Whatever draw() does to the pen, clip or transform is undone before the border is painted.
    painter.save();
    draw(painter, Rect::fromQt(area));
    painter.restore();
    if (m_borderWidth > 0 && !isClear(m_borderColor)) {
        QPen pen(m_borderColor, m_borderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its line, so the line moves in by half the width to keep the border
        // inside the view. With width 4 and radius 10 it is inset by 2 with radius 8, which puts
        // the outer edge back at radius 10.
        const double half = m_borderWidth / 2;
        const QRectF line = area.adjusted(half, half, -half, -half);
        if (m_cornerRadius > 0)
            painter.drawRoundedRect(line, std::max(0.0, m_cornerRadius - half), std::max(0.0, m_cornerRadius - half));
        else
            painter.drawRect(line);
    }
}

void View::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyMask();
}

void View::resizeSubviews(Size oldSize, Size newSize) {
    const double dw = newSize.width - oldSize.width;
    const double dh = newSize.height - oldSize.height;
    if (dw == 0 && dh == 0)
        return;
    for (View* child : subviews()) {
        const unsigned mask = child->m_autoresizingMask;
        if (mask == AutoresizingNone)
            continue;
        Rect f = child->frame();
        // The far margins come from the old size, because the child's frame still fits that one.
        // The three lengths along each axis add up to the superview's old size, and distribute()
        // lets the flexible ones absorb the difference.
        double left = f.x(), width = f.width(), right = oldSize.width - f.maxX();
        double top = f.y(), height = f.height(), bottom = oldSize.height - f.maxY();
        distribute(dw, mask & AutoresizingFlexibleLeftMargin, left, mask & AutoresizingFlexibleWidth, width,
                   mask & AutoresizingFlexibleRightMargin, right);
        distribute(dh, mask & AutoresizingFlexibleTopMargin, top, mask & AutoresizingFlexibleHeight, height,
                   mask & AutoresizingFlexibleBottomMargin, bottom);
        // The far margins are implied by the rest. Growing from 100 to 130 with left 10, width 60
        // and right 30, the last two flexible, gives width 80 and leaves 40 on the right.
        // setFrame() carries the change on to the child's own subviews.
        child->setFrame({left, top, width, height});
    }
}

bool View::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutRequest:
        layoutIfNeeded();
        break;
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press, so it has to put a finger down as
    // well, or the second tap would be lost.
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (handleMouse(event))
            return true;
        break;
    case QEvent::Wheel:
        if (handleZoomWheel(event))
            return true;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// The desktop has no second finger: Ctrl with the wheel pinches about the
// mouse, one notch (120) spreading two fingers 100 points apart by 10%.
bool View::handleZoomWheel(QEvent* event) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier) || wheel->angleDelta().y() == 0)
        return false;
    TouchDispatch* dispatch = TouchDispatch::forView(this);
    // With a touch already down the pinch is not started, as its fingers would mix with that
    // sequence.
    if (!dispatch || !dispatch->root() || dispatch->activeTouchCount() > 0)
        return false;
    const Point c = Point::fromQt(mapTo(dispatch->root(), wheel->position()));
    constexpr double kSpread = 100;
    // One notch forward gives 100 * (1 + 120 / 1200) = 110, one notch back 90.
    const double end = kSpread * (1 + wheel->angleDelta().y() / 1200.0);
    auto fingers = [c](double distance) {
        // Identifiers 1 and 2 stay clear of the mouse, which uses 0.
        return std::vector<TouchDispatch::Input>{{1, {c.x - distance / 2, c.y}}, {2, {c.x + distance / 2, c.y}}};
    };
    // The whole pinch runs within this one event: down, spread, lift. No touch is left over for
    // the next notch, which starts a new pinch.
    dispatch->began(fingers(kSpread));
    dispatch->moved(fingers(end));
    dispatch->ended(fingers(end));
    event->accept();
    return true;
}

// The mouse is the one finger of the desktop: its presses on any view go
// through the tree's touch dispatch, which hit-tests by the views' own rules.
bool View::handleMouse(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    TouchDispatch* dispatch = TouchDispatch::forView(this);
    if (!dispatch || !dispatch->root())
        return false;
    const Point location = Point::fromQt(mapTo(dispatch->root(), mouse->position()));
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (mouse->button() != Qt::LeftButton)
            return false;
        dispatch->began(0, location);
        break;
    case QEvent::MouseMove:
        // Moves without the left button, or after the touch has ended, are left to QWidget.
        if (!(mouse->buttons() & Qt::LeftButton) || dispatch->activeTouchCount() == 0)
            return false;
        dispatch->moved(0, location);
        break;
    case QEvent::MouseButtonRelease:
        if (mouse->button() != Qt::LeftButton || dispatch->activeTouchCount() == 0)
            return false;
        dispatch->ended(0, location);
        break;
    default:
        return false;
    }
    // An accepted event stops here; otherwise Qt would offer it to the parent widget, whose
    // handler would deliver the same touch again.
    event->accept();
    return true;
}

QImage View::snapshot(double scale) const {
    auto* self = const_cast<View*>(this);
    // Pending layout is done now, as the picture is taken before the posted event can run.
    self->layoutIfNeeded();
    const double s = scale > 0 ? scale : Screen::main().scale();
    const Size sz = frame().size;
    // Rounded up, and at least one pixel each way so that an empty view still gives a valid image:
    // 10.5 points at scale 2 make 21 pixels.
    QImage image(std::max(1, int(std::ceil(sz.width * s))), std::max(1, int(std::ceil(sz.height * s))),
                 QImage::Format_ARGB32_Premultiplied);
    // Lets the painter work in points while the image holds device pixels.
    image.setDevicePixelRatio(s);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Without the window background flag, parts that no view paints stay transparent.
    self->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace os
