/*
 * Holds one line of text and paints it through a painter it is given. The setters store a value
 * and report whether the picture changed, leaving the repaint to the owner. Measuring and drawing
 * share defaults() and drawn(), which builds the attributed string on first need and keeps it
 * until a setter drops it.
 */
#include "os/ui/DrawnText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace os {

DrawnText::DrawnText(const QFont& font, const QColor& color, TextAlignment alignment, LineBreakMode lineBreakMode)
    : m_font(font), m_color(color), m_alignment(alignment), m_lineBreakMode(lineBreakMode) {}

bool DrawnText::setText(const QString& text) {
    // QString's == takes a null and an empty string as equal, so the second test keeps the two
    // apart for text().
    if (text == m_text && text.isNull() == m_text.isNull())
        return false;
    m_text = text;
    m_drawn.reset();
    return !m_hidden;
}

bool DrawnText::setHidden(bool hidden) {
    if (hidden == m_hidden)
        return false;
    m_hidden = hidden;
    return !m_text.isEmpty();
}

bool DrawnText::setFrame(const Rect& frame) {
    if (frame == m_frame)
        return false;
    // m_drawn is kept here: the string is built without the frame, which draw() passes in as a
    // size.
    m_frame = frame;
    return !m_hidden && !m_text.isEmpty();
}

bool DrawnText::setTextAlignment(TextAlignment alignment) {
    if (alignment == m_alignment)
        return false;
    m_alignment = alignment;
    // The alignment is part of the attributed string's attributes, so the string has to be built
    // again.
    m_drawn.reset();
    return !m_hidden && !m_text.isEmpty();
}

AttributedString::DrawingDefaults DrawnText::defaults() const {
    AttributedString::DrawingDefaults defaults;
    defaults.font = m_font;
    defaults.color = m_color;
    defaults.alignment = m_alignment;
    defaults.lineBreakMode = m_lineBreakMode;
    defaults.numberOfLines = 1;
    return defaults;
}

const AttributedString& DrawnText::drawn() const {
    if (!m_drawn)
        m_drawn.emplace(m_text, TextAttributes::plain(m_font, m_color, m_alignment, m_lineBreakMode));
    return *m_drawn;
}

Size DrawnText::fittingSize() const {
    if (m_text.isEmpty())
        return {0, 0};
    return drawn().boundingRect({0, 0}, defaults()).size;
}

void DrawnText::draw(QPainter& painter) const {
    if (m_hidden || m_text.isEmpty())
        return;
    // A label's widget starts on the whole point at or before its frame
    // and draws in its exact size from there.
    const double width = m_frame.width();
    const double height = m_frame.height();
    const auto drawing = defaults();
    const AttributedString& text = drawn();
    const Rect used = text.boundingRect({width, height}, drawing);
    // A 20 point line in a 44 point frame starts 12 down. The min keeps a taller line at the top
    // edge, clipped below, instead of starting above the frame.
    const double shown = std::min(used.height(), height);
    painter.save();
    painter.translate(std::floor(m_frame.x()), std::floor(m_frame.y()));
    painter.setClipRect(QRectF(0, 0, width, height));
    text.draw(painter, {0, (height - shown) / 2, width, shown}, drawing);
    painter.restore();
}

}  // namespace os
