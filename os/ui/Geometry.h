/*
 * Plain value types for layout in doubles, with conversions to and from the Qt classes for points,
 * sizes and rects. A Rect stores a Point and a Size and computes its edges and middle on request,
 * so there is no derived state to keep in step. The methods that shift or shrink a rect return a
 * new one, and equality compares the numbers exactly, without tolerance.
 */
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace os {

// Geometry in points (one point is one Qt logical pixel; the screen's scale
// maps points to device pixels).
struct Point {
    double x = 0;
    double y = 0;

    QPointF toQt() const { return {x, y}; }
    static Point fromQt(const QPointF& p) { return {p.x(), p.y()}; }
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;

    // Negative extents count as empty too, which covers a rect inset past its middle.
    bool isEmpty() const { return width <= 0 || height <= 0; }
    QSizeF toQt() const { return {width, height}; }
    static Size fromQt(const QSizeF& s) { return {s.width(), s.height()}; }
    friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// Sizes are not normalised: a negative width is kept, which puts maxX() left of minX() and leaves
// contains() false for every point.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return size.isEmpty(); }

    // Half-open on the far edges, like the platform's point-in-rect test.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // The comparisons are strict, so rects that merely share an edge do not intersect, such as x
    // from 0 to 10 and from 10 to 20.
    bool intersects(const Rect& r) const {
        return minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() && r.minY() < maxY();
    }
    // Keeps the centre, as both sides give way equally: 100 by 40 inset by (10, 5) is 80 by 30.
    // Negative amounts grow the rect.
    Rect insetBy(double dx, double dy) const { return {x() + dx, y() + dy, width() - 2 * dx, height() - 2 * dy}; }
    // Each edge moves on its own: top 10 and bottom 20 turn a height of 100 at y 0 into 70 at y
    // 10.
    Rect inset(const EdgeInsets& e) const {
        return {x() + e.left, y() + e.top, width() - e.left - e.right, height() - e.top - e.bottom};
    }
    Rect offsetBy(double dx, double dy) const { return {x() + dx, y() + dy, width(), height()}; }

    QRectF toQt() const { return {x(), y(), width(), height()}; }
    static Rect fromQt(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace os
