#pragma once

#include "os/ui/Color.h"
#include "os/ui/Geometry.h"

#include <QList>
#include <QTransform>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace os {

class GestureRecognizer;
class LayoutConstraint;
namespace detail {
class PendingLayouts;
}
class Window;
struct Touch;

// No intrinsic size along an axis (see View::intrinsicContentSize).
constexpr double kViewNoIntrinsicMetric = -1;

// Autoresizing: how a view follows its superview's size changes.
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

// The corners a corner radius rounds (all by default).
enum RectCorner : unsigned {
    RectCornerTopLeft = 1 << 0,
    RectCornerTopRight = 1 << 1,
    RectCornerBottomLeft = 1 << 2,
    RectCornerBottomRight = 1 << 3,
    RectCornerAll = 0xF,
};

// The base of every visible element: a rectangle in its superview's
// coordinates (points) with subviews, drawn and hit-tested the way the
// phone framework does it. A View is a QWidget; its superview is its Qt
// parent and owns it. removeFromSuperview() detaches the view without
// deleting it: the caller then owns it (re-adds it or deletes it).
//
// Qt widgets always clip their children to their rectangle, so a subview
// never draws outside its superview even with masksToBounds off.
//
// Touches: the mouse is the desktop's one finger. A press on any view goes
// to the touch dispatch of its tree (os/ui/TouchDispatch.h), which finds
// the touched view with hitTest() (not Qt's widget under the mouse) and
// offers the touch to gesture recognisers before the view's touch methods.
// Ctrl with the mouse wheel stands in for a two-finger pinch.
class View : public QWidget {
    Q_OBJECT
public:
    explicit View(const Rect& frame = {});
    ~View() override;

    // Frame in the superview's coordinates; bounds are (0, 0, size) except
    // in scroll views, whose bounds origin is the content offset.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    Rect bounds() const;
    Point center() const { return frame().center(); }
    void setCenter(Point center);
    Size size() const { return frame().size; }

    // The view tree.
    View* superview() const;
    // The subviews in back-to-front order (only os::View children).
    QList<View*> subviews() const;
    void addSubview(View* view);
    void insertSubview(View* view, int index);
    void insertSubviewBelow(View* view, View* sibling);
    void insertSubviewAbove(View* view, View* sibling);
    void bringSubviewToFront(View* view);
    void sendSubviewToBack(View* view);
    void removeFromSuperview();
    bool isDescendantOf(const View* view) const;
    // This view or its first descendant (depth-first, back to front) with the tag.
    View* viewWithTag(int tag);
    // The window the view is in, if any.
    Window* window() const;

    // Appearance.
    // Hidden views are not drawn and take no touches. (Hides QWidget's
    // setHidden: a detached view must not become a top-level window.)
    bool hidden() const { return m_hidden; }
    virtual void setHidden(bool hidden);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    // Which corners the radius rounds: a shape mask of some corners (a
    // panel rounded at the top only).
    unsigned maskedCorners() const { return m_maskedCorners; }
    void setMaskedCorners(unsigned corners);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);
    bool clipsToBounds() const { return m_masksToBounds; }
    void setClipsToBounds(bool clips) { setMasksToBounds(clips); }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    QColor tintColor() const;
    void setTintColor(const QColor& color);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // The layer's shadow: the view's drawn shape (background and content)
    // in `shadowColor`, moved by `shadowOffset`, blurred by `shadowRadius`
    // and drawn under the view at `shadowOpacity` (0, no shadow, by
    // default). It may reach beyond the view's frame into its superview.
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor& color);
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset);
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double opacity);
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius);
    // Rotation and scale about the view's centre, applied when it is drawn
    // and hit-tested; frame() stays the untransformed rectangle.
    QTransform transform() const { return m_transform; }
    void setTransform(const QTransform& transform);
    static QTransform rotation(double radians);
    static QTransform scale(double sx, double sy);

    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }

    // Touch handling.
    bool userInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    // The deepest visible, interactive descendant containing the point (in
    // this view's coordinates), front to back; this view when no subview
    // takes it; null when the point is outside or the view takes no touches
    // (hidden, alpha below 0.01, interaction off).
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;
    // Touches delivered to the hit-tested view (see os/ui/Touch.h); the
    // default passes them on to the superview, as the responder chain does.
    virtual void touchesBegan(const std::vector<Touch>& touches);
    virtual void touchesMoved(const std::vector<Touch>& touches);
    virtual void touchesEnded(const std::vector<Touch>& touches);
    virtual void touchesCancelled(const std::vector<Touch>& touches);

    // Gesture recognisers attached to this view (owned by it).
    void addGestureRecognizer(GestureRecognizer* recognizer);
    void removeGestureRecognizer(GestureRecognizer* recognizer);
    QList<GestureRecognizer*> gestureRecognizers() const { return m_gestureRecognizers; }
    // Asked (for the hit view and each view up to the recogniser's) before a
    // recogniser of this view or of a superview recognises a touch that
    // began in this view; false keeps it from recognising (a control keeps
    // its superviews' taps from taking its own).
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer);

    // Coordinates.
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    Rect convertRectToView(const Rect& rect, const View* view) const;
    Rect convertRectFromView(const Rect& rect, const View* view) const;

    // Layout: layoutSubviews() runs before the next paint after
    // setNeedsLayout(), or at once from layoutIfNeeded().
    void setNeedsLayout();
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    // The size the content needs (a label's text), for layout constraints;
    // kViewNoIntrinsicMetric along an axis without one (the default).
    virtual Size intrinsicContentSize() const { return {kViewNoIntrinsicMetric, kViewNoIntrinsicMetric}; }
    // Call when the intrinsic size changed: the constraints are solved again.
    void invalidateIntrinsicContentSize();

    // The active layout constraints this view takes part in (see
    // os/ui/LayoutConstraint.h; activating a constraint adds it here).
    std::vector<std::shared_ptr<LayoutConstraint>> constraints() const { return m_constraints; }
    // Called by LayoutConstraint on activation and deactivation.
    void constraintActivated(const std::shared_ptr<LayoutConstraint>& constraint);
    void constraintDeactivated(const LayoutConstraint* constraint);

    // Animations (os/ui/Animation.h): the properties above hold their final
    // values at once; while an animation runs what is drawn is its current
    // value. The presentation value is that drawn value.
    enum class AnimatableProperty { Frame, Alpha, Transform, BackgroundColor };
    QVariant presentationValue(AnimatableProperty property) const;
    // The property's own (final) value, as a QVariant.
    QVariant animatableValue(AnimatableProperty property) const;
    Rect presentationFrame() const;
    double presentationAlpha() const;
    // Set by running animations; an invalid value goes back to the property.
    void setPresentationValue(AnimatableProperty property, const QVariant& value);
    // Called after the view joined or left a superview or a window.
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

    // Drawing: the background (rounded, bordered) is drawn first, then draw().
    virtual void draw(QPainter& painter, const Rect& rect);
    void setNeedsDisplay() { update(); }

    // Renders the view and its subviews at the screen's scale.
    QImage snapshot(double scale = 0) const;

    // The View that owns a widget (the widget itself or its nearest View ancestor).
    static View* fromWidget(QWidget* widget);

signals:
    // The frame was set to another rectangle (observers refit to it).
    void frameChanged(const os::Rect& frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

    // Moves the bounds origin (the content offset of scroll views): the
    // subviews keep their frames and are drawn shifted by it.
    void setBoundsOrigin(Point origin);
    Point boundsOrigin() const { return m_boundsOrigin; }

private:
    friend class detail::PendingLayouts;
    // Tells the animations that a property is about to change from `before`.
    void willChange(AnimatableProperty property);
    void placeWidget();
    bool handleMouse(QEvent* event);
    bool handleZoomWheel(QEvent* event);
    void applyEffect();
    void applyVisibility();
    void applyMask();
    void resizeSubviews(Size oldSize, Size newSize);

    QRectF m_exactFrame;
    Point m_boundsOrigin;
    bool m_hidden = false;
    bool m_layoutPosted = false;
    // Where the view waits for its layout pass while m_layoutPosted.
    size_t m_pendingLayoutSlot = size_t(-1);
    double m_alpha = 1.0;
    QColor m_backgroundColor = clearColor();
    double m_cornerRadius = 0;
    unsigned m_maskedCorners = RectCornerAll;
    bool m_masksToBounds = false;
    double m_borderWidth = 0;
    QColor m_borderColor = black();
    QColor m_tintColor;
    int m_tag = 0;
    QColor m_shadowColor = black();
    Size m_shadowOffset{0, -3};
    double m_shadowOpacity = 0;
    double m_shadowRadius = 3;
    QTransform m_transform;
    unsigned m_autoresizingMask = AutoresizingNone;
    bool m_userInteractionEnabled = true;
    bool m_needsLayout = true;
    bool m_inLayout = false;
    QList<GestureRecognizer*> m_gestureRecognizers;
    std::vector<std::shared_ptr<LayoutConstraint>> m_constraints;
    // Drawn values of running animations.
    std::optional<QRectF> m_presentedFrame;
    std::optional<double> m_presentedAlpha;
    std::optional<QTransform> m_presentedTransform;
    std::optional<QColor> m_presentedBackground;
};

}  // namespace os
