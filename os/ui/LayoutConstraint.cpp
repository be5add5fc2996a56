/*
 * Turns relations between view edges, centres and sizes into frames. Activating a constraint
 * registers it with its views, and later changes mark the owning view for layout.
 * solveLayoutConstraints gathers the active constraints that view owns, works out a Span per view
 * and axis in the owner's coordinates over repeated passes, then sets frames from outer to inner
 * views. Within a pass each constraint becomes a Term for the view it drives, and solveSpan
 * reduces a view's terms to one Span. A count of active constraints, shared by all views, lets
 * layout return early when there are none.
 */
#include "os/ui/LayoutConstraint.h"

#include "os/ui/View.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace os {
namespace {

// Every change of m_active has to adjust this count by one. If it ran low, solveLayoutConstraints
// would return early and skip live constraints.
int& activeCount() {
    static int count = 0;
    return count;
}

enum class Axis { X, Y };
// Each kind can be computed from a position and a length, and two different kinds are enough to
// fix both.
enum class Kind { Min, Max, Center, Size };

// Returns false and leaves `axis` and `kind` unset for NotAnAttribute, so callers must test the
// result before reading them.
bool axisOf(LayoutAttribute a, Axis& axis, Kind& kind) {
    switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Leading:
        axis = Axis::X, kind = Kind::Min;
        return true;
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing:
        axis = Axis::X, kind = Kind::Max;
        return true;
    case LayoutAttribute::CenterX:
        axis = Axis::X, kind = Kind::Center;
        return true;
    case LayoutAttribute::Width:
        axis = Axis::X, kind = Kind::Size;
        return true;
    case LayoutAttribute::Top:
        axis = Axis::Y, kind = Kind::Min;
        return true;
    case LayoutAttribute::Bottom:
        axis = Axis::Y, kind = Kind::Max;
        return true;
    case LayoutAttribute::CenterY:
        axis = Axis::Y, kind = Kind::Center;
        return true;
    case LayoutAttribute::Height:
        axis = Axis::Y, kind = Kind::Size;
        return true;
    case LayoutAttribute::NotAnAttribute:
        break;
    }
    return false;
}

// One axis of a view: position of its near edge and its length.
struct Span {
    double pos = 0;
    double size = 0;
    // For pos 10 and size 40, Max is 50 and Center is 30.
    double value(Kind kind) const {
        switch (kind) {
        case Kind::Min:
            return pos;
        case Kind::Max:
            return pos + size;
        case Kind::Center:
            return pos + size / 2;
        case Kind::Size:
            return size;
        }
        return 0;
    }
};

// `x` and `y` hold the running estimate, while `natural` stays as first recorded. Each pass solves
// from `natural`, so a clamp applied in one pass is not carried into the next.
struct Solved {
    Span x, y;
    Span natural[2];  // initial position and natural size per axis
    Span& span(Axis axis) { return axis == Axis::X ? x : y; }
};

// The frame of `view` in the owner's bounds coordinates.
Rect frameInOwner(const View* view, const View* owner) {
    // The recursion climbs to the owner, whose own bounds are the base of the coordinate system.
    if (view == owner)
        return owner->bounds();
    const View* superview = view->superview();
    if (!superview)
        return view->frame();
    const Rect outer = frameInOwner(superview, owner);
    const Rect inner = view->frame();
    const Rect sb = superview->bounds();
    // A child's frame is given in its superview's bounds coordinates, so the bounds origin is
    // taken off. With the superview at 20, a bounds origin of 5 and the child at 30, the result is
    // 45.
    return {outer.x() - sb.x() + inner.x(), outer.y() - sb.y() + inner.y(), inner.width(), inner.height()};
}

// Starts at `a` itself, so when `b` lies inside `a` the answer is `a`. Climbing from there makes
// the first hit the nearest ancestor; views in separate trees give null.
View* commonAncestor(View* a, View* b) {
    for (View* v = a; v; v = v->superview()) {
        if (b->isDescendantOf(v))
            return v;
    }
    return nullptr;
}

// An equation or inequality for one view's attribute: view.kind (rel) value.
struct Term {
    Kind kind;
    LayoutRelation relation;
    // The other side of the relation, with multiplier and constant already applied.
    double value;
    double priority;
};

// Swapping the sides of a relation mirrors it: a <= b reads as b >= a. Equality stays as it is.
LayoutRelation flipped(LayoutRelation r) {
    if (r == LayoutRelation::LessThanOrEqual)
        return LayoutRelation::GreaterThanOrEqual;
    if (r == LayoutRelation::GreaterThanOrEqual)
        return LayoutRelation::LessThanOrEqual;
    return r;
}

// Places a span from the equalities (at most two different kinds, highest
// priority first), then makes it meet the inequalities.
Span solveSpan(std::vector<Term> terms, const Span& natural) {
    // The stable sort keeps terms of equal priority in the order they were gathered, so the
    // earlier one wins below.
    std::stable_sort(terms.begin(), terms.end(), [](const Term& a, const Term& b) { return a.priority > b.priority; });
    std::map<Kind, double> fixed;
    for (const Term& t : terms) {
        // A repeated kind, or a third kind, is ignored. Min 10 and Size 100 at priority 1000 leave
        // no room for Max 200 at 750, so the span runs from 10 to 110.
        if (t.relation != LayoutRelation::Equal || fixed.count(t.kind) || fixed.size() >= 2)
            continue;
        fixed[t.kind] = t.value;
    }
    const bool hasMin = fixed.count(Kind::Min), hasMax = fixed.count(Kind::Max);
    const bool hasCenter = fixed.count(Kind::Center), hasSize = fixed.count(Kind::Size);
    Span s;
    // A fixed size leaves room for at most one fixed position, so the branches below that derive a
    // size from two positions cannot override it.
    s.size = hasSize ? fixed[Kind::Size] : natural.size;
    if (hasMin && hasMax) {
        s.pos = fixed[Kind::Min];
        s.size = fixed[Kind::Max] - fixed[Kind::Min];
    } else if (hasMin && hasCenter) {
        s.pos = fixed[Kind::Min];
        // The centre is half a length from the near edge, so Min 10 and Center 50 give a size of
        // 80.
        s.size = 2 * (fixed[Kind::Center] - fixed[Kind::Min]);
    } else if (hasMax && hasCenter) {
        s.size = 2 * (fixed[Kind::Max] - fixed[Kind::Center]);
        s.pos = fixed[Kind::Max] - s.size;
    } else if (hasMin) {
        s.pos = fixed[Kind::Min];
    } else if (hasMax) {
        s.pos = fixed[Kind::Max] - s.size;
    } else if (hasCenter) {
        s.pos = fixed[Kind::Center] - s.size / 2;
    } else {
        s.pos = natural.pos;
    }
    for (const Term& t : terms) {
        if (t.relation == LayoutRelation::Equal)
            continue;
        const double now = s.value(t.kind);
        // The small tolerance keeps rounding noise from counting as a violation.
        const bool violated = t.relation == LayoutRelation::GreaterThanOrEqual ? now < t.value - 1e-9 : now > t.value + 1e-9;
        if (!violated)
            continue;
        switch (t.kind) {
        // The anchored side stays put while the length changes. With Max fixed at 100 and a size
        // of 30 raised to 50, pos goes from 70 to 50. With the centre fixed at 85 instead, pos
        // goes from 70 to 60.
        case Kind::Size:
            if (hasMax && !hasMin)
                s.pos = s.pos + s.size - t.value;
            else if (hasCenter && !hasMin)
                s.pos = s.pos + (s.size - t.value) / 2;
            s.size = t.value;
            break;
        case Kind::Min:
            // A fixed far edge stays and the length gives way: pos 10, size 90 and a minimum of 20
            // give size 80. This must be computed before pos is overwritten. Without a fixed far
            // edge the whole span slides.
            if (hasMax)
                s.size = s.pos + s.size - t.value;
            s.pos = t.value;
            break;
        case Kind::Max:
            // The mirror case: a fixed near edge makes the length give way, otherwise the span
            // slides.
            if (hasMin)
                s.size = t.value - s.pos;
            else
                s.pos = t.value - s.size;
            break;
        case Kind::Center:
            s.pos = t.value - s.size / 2;
            break;
        }
    }
    // Crossed edges give a negative length, such as Min 50 and Max 30 giving -20, which becomes 0
    // while the position stays at 50.
    s.size = std::max(0.0, s.size);
    return s;
}

}  // namespace

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(View* first, LayoutAttribute firstAttribute,
                                                         LayoutRelation relation, View* second,
                                                         LayoutAttribute secondAttribute, double multiplier,
                                                         double constant) {
    // The constructor is private, which std::make_shared could not reach.
    std::shared_ptr<LayoutConstraint> c(new LayoutConstraint);
    c->m_first = first;
    c->m_firstAttribute = firstAttribute;
    c->m_relation = relation;
    // Second view and second attribute are kept or dropped together, so testing m_second alone
    // tells whether the relation has another side.
    c->m_second = secondAttribute == LayoutAttribute::NotAnAttribute ? nullptr : second;
    c->m_secondAttribute = c->m_second ? secondAttribute : LayoutAttribute::NotAnAttribute;
    c->m_multiplier = multiplier;
    c->m_constant = constant;
    return c;
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(View* first, LayoutAttribute firstAttribute,
                                                         LayoutRelation relation, double constant) {
    return make(first, firstAttribute, relation, nullptr, LayoutAttribute::NotAnAttribute, 1, constant);
}

LayoutConstraint::~LayoutConstraint() = default;

void LayoutConstraint::setConstant(double constant) {
    if (m_constant == constant)
        return;
    m_constant = constant;
    invalidate();
}

void LayoutConstraint::setPriority(double priority) {
    m_priority = std::clamp(priority, 1.0, kLayoutPriorityRequired);
    invalidate();
}

void LayoutConstraint::setActive(bool active) {
    // A constraint whose view went away stays inactive.
    if (m_active == active || !m_first || m_itemLost)
        return;
    if (active) {
        m_active = true;
        ++activeCount();
        // Both views record the constraint; the solver finds it through their lists.
        m_first->constraintActivated(shared_from_this());
        if (m_second)
            m_second->constraintActivated(shared_from_this());
        invalidate();
    } else {
        // Has to run while m_active is still true, because invalidate() does nothing for an
        // inactive constraint.
        invalidate();
        // The views may hold the last references.
        auto keep = shared_from_this();
        m_active = false;
        --activeCount();
        m_first->constraintDeactivated(this);
        if (m_second)
            m_second->constraintDeactivated(this);
    }
}

void LayoutConstraint::activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints)
        c->setActive(true);
}

void LayoutConstraint::deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints)
        c->setActive(false);
}

View* LayoutConstraint::owningView() const {
    if (!m_first)
        return nullptr;
    // With no second view the superview owns the constraint, whatever the attribute. The owner is
    // looked up on each call, so it follows the views when they move in the tree.
    if (!m_second)
        return m_first->superview() ? m_first->superview() : nullptr;
    return commonAncestor(m_first, m_second);
}

void LayoutConstraint::invalidate() const {
    if (!m_active)
        return;
    if (View* owner = owningView())
        owner->setNeedsLayout();
}

void LayoutConstraint::itemDestroyed(View* view) {
    // Deregistering from the other view may drop the last reference, and members are still written
    // after that.
    auto keep = shared_from_this();
    // Set for good: from now on setActive() refuses, even if the view still present is the first
    // one.
    m_itemLost = true;
    if (m_active) {
        m_active = false;
        --activeCount();
    }
    // The other view must be found before the pointers are cleared. The departing view itself is
    // not called back.
    View* other = view == m_first ? m_second : m_first;
    if (other && other != view)
        other->constraintDeactivated(this);
    if (m_first == view)
        m_first = nullptr;
    if (m_second == view)
        m_second = nullptr;
}

void solveLayoutConstraints(View* owner) {
    if (activeCount() == 0)
        return;
    // The constraints this view owns, from its subtree's lists.
    std::vector<std::shared_ptr<LayoutConstraint>> constraints;
    // A constraint between two views is in both of their lists and would otherwise be collected
    // twice.
    std::set<const LayoutConstraint*> seen;
    std::vector<View*> stack{owner};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        for (const auto& c : v->constraints()) {
            // The subtree also holds constraints owned by deeper views or by ancestors of this
            // one; those are solved when their own owner lays out.
            if (c->active() && !seen.count(c.get()) && c->owningView() == owner) {
                seen.insert(c.get());
                constraints.push_back(c);
            }
        }
        for (View* child : v->subviews())
            stack.push_back(child);
    }
    if (constraints.empty())
        return;

    // The views placed here: every item but the owner.
    std::map<View*, Solved> views;
    auto addView = [&](View* v) {
        if (!v || v == owner || views.count(v))
            return;
        const Rect f = frameInOwner(v, owner);
        const Size intrinsic = v->intrinsicContentSize();
        Solved s;
        // A negative intrinsic dimension means there is none, so the current one stands. An
        // intrinsic size of {-1, 20} keeps the frame's width and takes 20 as height.
        s.x = {f.x(), intrinsic.width >= 0 ? intrinsic.width : f.width()};
        s.y = {f.y(), intrinsic.height >= 0 ? intrinsic.height : f.height()};
        s.natural[0] = s.x;
        s.natural[1] = s.y;
        views[v] = s;
    };
    for (const auto& c : constraints) {
        addView(c->firstItem());
        addView(c->secondItem());
    }

    auto valueOf = [&](View* v, Axis axis, Kind kind) {
        // Views being placed answer with their latest estimate, since their frames are not written
        // until the end. The owner answers with its bounds.
        if (auto it = views.find(v); it != views.end())
            return it->second.span(axis).value(kind);
        const Rect f = frameInOwner(v, owner);
        const Span s = axis == Axis::X ? Span{f.x(), f.width()} : Span{f.y(), f.height()};
        return s.value(kind);
    };

    // A view may be visited before the one it depends on and then reads an old value, which a
    // later pass corrects. The limit ends the loop for constraints that never settle, such as a
    // cycle in which views keep pushing each other.
    for (int pass = 0; pass < 16; ++pass) {
        double change = 0;
        for (auto& [view, solved] : views) {
            for (Axis axis : {Axis::X, Axis::Y}) {
                std::vector<Term> terms;
                for (const auto& c : constraints) {
                    Axis a1, a2;
                    Kind k1, k2;
                    if (!axisOf(c->firstAttribute(), a1, k1))
                        continue;
                    View* first = c->firstItem();
                    View* second = c->secondItem();
                    const bool hasSecond = second && axisOf(c->secondAttribute(), a2, k2);
                    if (first == view && a1 == axis) {
                        // A second view whose Max is at 100, with multiplier 1 and constant 8,
                        // puts this view's edge at 108.
                        const double rhs =
                            (hasSecond ? valueOf(second, a2, k2) * c->multiplier() : 0) + c->constant();
                        terms.push_back({k1, c->relation(), rhs, c->priority()});
                    } else if (hasSecond && second == view && a2 == axis && (first == owner || !views.count(first)) &&
                               c->multiplier() != 0) {
                        // Pinned against the owner: solve the other side.
                        const double value = (valueOf(first, a1, k1) - c->constant()) / c->multiplier();
                        // Swapping sides mirrors the inequality, and dividing by a negative
                        // multiplier mirrors it again, so in that case the two cancel out.
                        const LayoutRelation relation = c->multiplier() > 0 ? flipped(c->relation()) : c->relation();
                        terms.push_back({k2, relation, value, c->priority()});
                    }
                }
                // An axis without terms keeps its starting span, so an intrinsic size still
                // reaches setFrame().
                if (terms.empty())
                    continue;
                const Span next = solveSpan(terms, solved.natural[axis == Axis::X ? 0 : 1]);
                Span& current = solved.span(axis);
                change = std::max({change, std::abs(next.pos - current.pos), std::abs(next.size - current.size)});
                // Stored at once, so views visited later in this pass already use it.
                current = next;
            }
        }
        if (change < 0.001)
            break;
    }

    // Outer views first, so inner ones convert against their final place.
    std::vector<View*> order;
    for (auto& [view, solved] : views)
        order.push_back(view);
    auto depth = [](View* v) {
        int d = 0;
        for (View* s = v->superview(); s; s = s->superview())
            ++d;
        return d;
    };
    // The map is ordered by pointer, which says nothing about nesting, hence the sort by depth.
    std::stable_sort(order.begin(), order.end(), [&](View* a, View* b) { return depth(a) < depth(b); });
    for (View* view : order) {
        const Solved& solved = views[view];
        View* superview = view->superview();
        if (!superview || !view->isDescendantOf(owner))
            continue;
        const Rect outer = frameInOwner(superview, owner);
        const Rect sb = superview->bounds();
        // The reverse of frameInOwner: a solved 45 with the superview at 20 and a bounds origin of
        // 5 becomes 30.
        view->setFrame({solved.x.pos - outer.x() + sb.x(), solved.y.pos - outer.y() + sb.y(), solved.x.size,
                        solved.y.size});
    }
}

}  // namespace os
