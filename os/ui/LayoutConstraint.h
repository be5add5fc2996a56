#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace os {

class View;

enum class LayoutAttribute { NotAnAttribute, Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };
enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

// Priorities: required constraints win over lower ones.
constexpr double kLayoutPriorityRequired = 1000;
constexpr double kLayoutPriorityDefaultHigh = 750;
constexpr double kLayoutPriorityDefaultLow = 250;

// One relation between an attribute of a view and an attribute of another
// view (or a constant):  first.attribute  (=, >=, <=)  second.attribute x
// multiplier + constant. Screens keep constraints (from their interface
// layout) to change `constant` or `active` later, as outlets do.
//
// Constraints are solved when the view they belong to lays out (the
// nearest common ancestor of the two views; the superview of the view of a
// size-only constraint), before its layoutSubviews(), one axis at a time:
// a view's two unknowns per axis (position and size) come from its
// constraints in priority order; an unconstrained size keeps the view's
// intrinsic content size, else its current size; inequalities clamp
// afterwards. The solver repeats until frames settle, so chains of views
// solve in any order. A constraint against the view that owns it (a child
// pinned to its superview's edges) solves the child. Leading and trailing
// are left and right (left-to-right text).
//
// Changing constant, multiplier's partner values or active lays out again
// before the next paint; call layoutIfNeeded() (inside an animation block
// to animate) to apply at once.
class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
public:
    static std::shared_ptr<LayoutConstraint> make(View* first, LayoutAttribute firstAttribute, LayoutRelation relation,
                                                  View* second, LayoutAttribute secondAttribute,
                                                  double multiplier = 1, double constant = 0);
    // first.attribute relation constant.
    static std::shared_ptr<LayoutConstraint> make(View* first, LayoutAttribute firstAttribute, LayoutRelation relation,
                                                  double constant);
    ~LayoutConstraint();
    LayoutConstraint(const LayoutConstraint&) = delete;
    LayoutConstraint& operator=(const LayoutConstraint&) = delete;

    View* firstItem() const { return m_first; }
    LayoutAttribute firstAttribute() const { return m_firstAttribute; }
    LayoutRelation relation() const { return m_relation; }
    View* secondItem() const { return m_second; }
    LayoutAttribute secondAttribute() const { return m_secondAttribute; }
    double multiplier() const { return m_multiplier; }

    double constant() const { return m_constant; }
    void setConstant(double constant);
    double priority() const { return m_priority; }
    void setPriority(double priority);
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }

    // An active constraint takes part in layout; the views keep it alive.
    bool active() const { return m_active; }
    void setActive(bool active);
    static void activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    static void deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

    // The view whose layout solves this constraint (null when the views share no tree).
    View* owningView() const;

    // Called by View when one of the items goes away.
    void itemDestroyed(View* view);

private:
    LayoutConstraint() = default;
    void invalidate() const;

    View* m_first = nullptr;
    LayoutAttribute m_firstAttribute = LayoutAttribute::NotAnAttribute;
    LayoutRelation m_relation = LayoutRelation::Equal;
    View* m_second = nullptr;
    LayoutAttribute m_secondAttribute = LayoutAttribute::NotAnAttribute;
    double m_multiplier = 1;
    double m_constant = 0;
    double m_priority = kLayoutPriorityRequired;
    bool m_active = false;
    bool m_itemLost = false;
    QString m_identifier;
};

using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;

// Solves the constraints `view` owns, placing the views they constrain.
// Called by View::layoutIfNeeded before layoutSubviews().
void solveLayoutConstraints(View* view);

}  // namespace os
