/*
 * Draws a row of segments inside one rounded outline and turns a tap into a selection. Segment
 * rectangles are worked out from the stored widths, the content and the bounds on every request,
 * so drawing and hit testing share the same geometry. A touch first highlights a segment, and only
 * a lift on that same segment selects it. ValueChanged is sent from that path; changing the
 * selection or the segments from code only redraws. The selection is an index, which inserting and
 * removing shift to stay on the same segment.
 */
#include "os/ui/SegmentedControl.h"

#include "os/ui/Font.h"
#include "os/ui/Touch.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtDebug>

#include <algorithm>
#include <numeric>

namespace os {

namespace {

// Room around a segment's title or image when widths follow the content.
constexpr double kContentPadding = 16;

}  // namespace

SegmentedControl::SegmentedControl(const QStringList& titles, const Rect& frame)
    : Control(frame), m_titleFont(systemFont(13)) {
    for (const QString& title : titles)
        m_segments.push_back({title, {}, true, 0});
}

SegmentedControl::SegmentedControl(const std::vector<Image>& images, const Rect& frame)
    : Control(frame), m_titleFont(systemFont(13)) {
    for (const Image& image : images)
        m_segments.push_back({{}, image, true, 0});
}

void SegmentedControl::insertSegment(Segment segment, int index) {
    // An index past either end lands at that end, so with three segments 10 appends.
    index = std::clamp(index, 0, numberOfSegments());
    m_segments.insert(m_segments.begin() + index, std::move(segment));
    // Inserting at or before the selected segment pushes it right: with 1 selected, an insert at 1
    // makes it 2.
    if (m_selectedIndex != kSegmentedControlNoSegment && index <= m_selectedIndex)
        ++m_selectedIndex;
    update();
}

void SegmentedControl::insertSegmentWithTitle(const QString& title, int segment, bool) {
    insertSegment({title, {}, true, 0}, segment);
}

void SegmentedControl::insertSegmentWithImage(const Image& image, int segment, bool) {
    insertSegment({{}, image, true, 0}, segment);
}

void SegmentedControl::removeSegmentAtIndex(int segment, bool) {
    if (!isValid(segment))
        return;
    m_segments.erase(m_segments.begin() + segment);
    // Removing the selected segment leaves nothing selected; removing one before it moves the
    // index down, so 2 becomes 1. No event is sent.
    if (m_selectedIndex == segment)
        m_selectedIndex = kSegmentedControlNoSegment;
    else if (m_selectedIndex > segment)
        --m_selectedIndex;
    // A press in progress is dropped, as its index may now name another segment; touchesEnded then
    // returns without selecting.
    m_highlightedSegment = kSegmentedControlNoSegment;
    update();
}

void SegmentedControl::removeAllSegments() {
    m_segments.clear();
    m_selectedIndex = kSegmentedControlNoSegment;
    m_highlightedSegment = kSegmentedControlNoSegment;
    update();
}

void SegmentedControl::setTitle(const QString& title, int segment) {
    if (!isValid(segment))
        return;
    m_segments[segment].title = title;
    update();
}

QString SegmentedControl::titleForSegmentAtIndex(int segment) const {
    return isValid(segment) ? m_segments[segment].title : QString();
}

void SegmentedControl::setImage(const Image& image, int segment) {
    if (!isValid(segment))
        return;
    m_segments[segment].image = image;
    update();
}

Image SegmentedControl::imageForSegmentAtIndex(int segment) const {
    return isValid(segment) ? m_segments[segment].image : Image();
}

void SegmentedControl::setEnabled(bool enabled, int segment) {
    if (!isValid(segment))
        return;
    m_segments[segment].enabled = enabled;
    update();
}

// False for an index out of range, which lets touchesBegan pass the result of a missed hit test
// straight in.
bool SegmentedControl::isEnabledForSegmentAtIndex(int segment) const {
    return isValid(segment) && m_segments[segment].enabled;
}

void SegmentedControl::setWidth(double width, int segment) {
    if (!isValid(segment))
        return;
    // Zero means flexible, so a negative width makes the segment share the leftover room.
    m_segments[segment].width = std::max(0.0, width);
    update();
}

double SegmentedControl::widthForSegmentAtIndex(int segment) const {
    return isValid(segment) ? m_segments[segment].width : 0.0;
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    // A bad index keeps the old selection. A disabled segment can still be selected here;
    // touchesBegan is what checks the enabled flag.
    if (index != kSegmentedControlNoSegment && !isValid(index)) {
        qWarning("SegmentedControl: segment %d out of range (%d segments)", index, numberOfSegments());
        return;
    }
    m_selectedIndex = index;
    update();
}

void SegmentedControl::setMomentary(bool momentary) {
    m_momentary = momentary;
    update();
}

void SegmentedControl::setApportionsSegmentWidthsByContent(bool apportions) {
    m_apportionsByContent = apportions;
    update();
}

void SegmentedControl::setTitleFont(const QFont& font) {
    m_titleFont = font;
    update();
}

QColor SegmentedControl::titleColor() const { return m_titleColor.isValid() ? m_titleColor : tintColor(); }

void SegmentedControl::setTitleColor(const QColor& color) {
    m_titleColor = color;
    update();
}

QColor SegmentedControl::selectedTitleColor() const {
    return m_selectedTitleColor.isValid() ? m_selectedTitleColor : white();
}

void SegmentedControl::setSelectedTitleColor(const QColor& color) {
    m_selectedTitleColor = color;
    update();
}

// An image wins over the title. A title 40 wide needs 72 with the padding on both sides.
double SegmentedControl::contentWidth(const Segment& segment) const {
    const double content = segment.image.isNull() ? QFontMetricsF(m_titleFont).horizontalAdvance(segment.title)
                                                  : segment.image.size().width;
    return content + 2 * kContentPadding;
}

// Fixed widths are given out as they are, and flexible segments split what is left. With bounds
// 300 wide, one segment fixed at 100 and two flexible ones needing 60 and 40, 200 is left: 100
// each, or 120 and 80 when apportioned by content. Fixed widths that fill the bounds leave
// flexible segments 0.
std::vector<double> SegmentedControl::segmentWidths() const {
    std::vector<double> widths(m_segments.size(), 0);
    if (m_segments.empty())
        return widths;
    const double total = bounds().width();
    double fixed = 0;
    int flexible = 0;
    double flexibleContent = 0;
    for (const Segment& s : m_segments) {
        if (s.width > 0)
            fixed += s.width;
        else {
            ++flexible;
            flexibleContent += contentWidth(s);
        }
    }
    const double left = std::max(0.0, total - fixed);
    // The division by the flexible count is reached only from a flexible segment, so the count is
    // at least 1 there.
    for (size_t i = 0; i < m_segments.size(); ++i) {
        const Segment& s = m_segments[i];
        if (s.width > 0)
            widths[i] = s.width;
        else if (m_apportionsByContent && flexibleContent > 0)
            widths[i] = left * contentWidth(s) / flexibleContent;
        else
            widths[i] = left / flexible;
    }
    return widths;
}

Rect SegmentedControl::rectForSegmentAtIndex(int segment) const {
    if (!isValid(segment))
        return {};
    const std::vector<double> widths = segmentWidths();
    const double x = std::accumulate(widths.begin(), widths.begin() + segment, 0.0);
    return {x, 0, widths[segment], bounds().height()};
}

int SegmentedControl::segmentAtPoint(Point point) const {
    for (int i = 0; i < numberOfSegments(); ++i) {
        if (rectForSegmentAtIndex(i).contains(point))
            return i;
    }
    return kSegmentedControlNoSegment;
}

// The proposed size is ignored. Two flexible segments needing 60 and 90 ask for 150 when
// apportioned by content and 180 otherwise, as equal widths must fit the wider one.
Size SegmentedControl::sizeThatFits(Size) const {
    double width = 0;
    double widest = 0;
    for (const Segment& s : m_segments) {
        width += s.width > 0 ? s.width : contentWidth(s);
        widest = std::max(widest, contentWidth(s));
    }
    if (!m_apportionsByContent) {
        // Equal segments: each as wide as the widest flexible one needs.
        width = 0;
        for (const Segment& s : m_segments)
            width += s.width > 0 ? s.width : widest;
    }
    return {width, kPreferredHeight};
}

void SegmentedControl::touchesBegan(const std::vector<Touch>& touches) {
    m_highlightedSegment = kSegmentedControlNoSegment;
    if (!enabled() || touches.empty())
        return;
    const int segment = segmentAtPoint(touches.front().locationInView(this));
    if (!isEnabledForSegmentAtIndex(segment))
        return;
    // The highlight also marks the press as accepted: while it is unset, touchesMoved and
    // touchesEnded pass nothing on to Control.
    m_highlightedSegment = segment;
    Control::touchesBegan(touches);
    update();
}

void SegmentedControl::touchesMoved(const std::vector<Touch>& touches) {
    if (m_highlightedSegment == kSegmentedControlNoSegment)
        return;
    Control::touchesMoved(touches);
}

void SegmentedControl::touchesEnded(const std::vector<Touch>& touches) {
    const int segment = std::exchange(m_highlightedSegment, kSegmentedControlNoSegment);
    if (segment == kSegmentedControlNoSegment)
        return;
    // The finger must lift on the segment it went down on.
    const bool onSegment = !touches.empty() && segmentAtPoint(touches.front().locationInView(this)) == segment;
    // Handlers of the control's events may delete this control or remove segments, hence the
    // checks that follow the calls out.
    QPointer<SegmentedControl> self(this);
    Control::touchesEnded(touches);
    if (!self || !onSegment || !isValid(segment))
        return;
    if (m_momentary) {
        // The index is set only while the handlers run, so that they can read which segment was
        // tapped, and is cleared afterwards.
        m_selectedIndex = segment;
        sendActionsForControlEvents(ControlEventValueChanged);
        if (self) {
            m_selectedIndex = kSegmentedControlNoSegment;
            update();
        }
        return;
    }
    if (segment == m_selectedIndex) {
        update();
        return;
    }
    m_selectedIndex = segment;
    // The redraw is asked for before the event goes out, because a handler may delete the control
    // and nothing may touch it after that.
    update();
    sendActionsForControlEvents(ControlEventValueChanged);
}

void SegmentedControl::touchesCancelled(const std::vector<Touch>& touches) {
    m_highlightedSegment = kSegmentedControlNoSegment;
    Control::touchesCancelled(touches);
    update();
}

void SegmentedControl::draw(QPainter& painter, const Rect&) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = enabled() ? tintColor() : rgb(182, 182, 182);
    // Inset by half the pen width so that the 1 wide stroke stays inside: at a width of 100 the
    // edges lie at 0.5 and 99.5 and the stroke covers 0 to 100.
    const QRectF outline(0.5, 0.5, bounds().width() - 1, bounds().height() - 1);
    QPainterPath shape;
    shape.addRoundedRect(outline, 4, 4);
    painter.save();
    // Keeps the square fills of the end segments within the rounded corners.
    painter.setClipPath(shape);
    for (int i = 0; i < numberOfSegments(); ++i) {
        const Segment& s = m_segments[i];
        const QRectF r = rectForSegmentAtIndex(i).toQt();
        const bool selected = i == m_selectedIndex;
        if (selected)
            painter.fillRect(r, tint);
        else if (i == m_highlightedSegment) {
            QColor pressed = tint;
            pressed.setAlphaF(0.15f);
            painter.fillRect(r, pressed);
        }
        if (i > 0) {
            painter.setPen(QPen(tint, 1));
            painter.drawLine(QPointF(r.x(), 0), QPointF(r.x(), bounds().height()));
        }
        // Falls back to the local tint rather than titleColor(), so that a disabled control's
        // titles turn grey with its outline.
        QColor content = selected ? selectedTitleColor() : (m_titleColor.isValid() ? m_titleColor : tint);
        if (!s.enabled || !enabled())
            content.setAlphaF(content.alphaF() * 0.4f);
        if (!s.image.isNull()) {
            const Size size = s.image.size();
            const Rect target(r.center().x() - size.width / 2, r.center().y() - size.height / 2, size.width,
                              size.height);
            // Segment images are drawn as templates in the title colour unless asked to keep theirs.
            const Image image = s.image.renderingMode() == Image::RenderingMode::AlwaysOriginal
                                    ? s.image
                                    : s.image.withRenderingMode(Image::RenderingMode::AlwaysTemplate);
            image.draw(painter, target, content);
        } else {
            painter.setPen(content);
            painter.setFont(m_titleFont);
            painter.drawText(r, Qt::AlignCenter, s.title);
        }
    }
    // The clip is lifted before the outline is stroked, since it would cut off the outer half of
    // the line. Drawn last, the outline also covers the edges of the fills.
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(tint, 1));
    painter.drawRoundedRect(outline, 4, 4);
}

}  // namespace os
