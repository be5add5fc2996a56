/*
 * Draws a short text, or nothing but its shape, on a filled rounded rectangle, and can attach such
 * a badge to the top right corner of another view. The setters store a value and call update();
 * they set no frame themselves, so a text that outgrows the badge is elided when drawn. Sizing and
 * drawing share the font and padding, which therefore have to be set before the size is asked for.
 */
#include "os/ui/BadgeView.h"

#include "os/ui/Font.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace os {

BadgeView::BadgeView(const Rect& frame) : View(frame), m_font(systemFont(12)) {
    setBackgroundColor(Qt::transparent);
    setUserInteractionEnabled(false);
}

void BadgeView::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    update();
}

void BadgeView::setBadgeColor(const QColor& color) {
    m_badgeColor = color;
    update();
}

void BadgeView::setTextColor(const QColor& color) {
    m_textColor = color;
    update();
}

void BadgeView::setFont(const QFont& font) {
    m_font = font;
    update();
}

void BadgeView::setPadding(const EdgeInsets& padding) {
    m_padding = padding;
    update();
}

void BadgeView::setBadgeCornerRadius(double radius) {
    m_badgeCornerRadius = radius;
    update();
}

BadgeView* BadgeView::showBadgeOn(View* host, const QString& text, const QColor& color, Point centerOffset) {
    auto* badge = new BadgeView;
    badge->setText(text);
    // An invalid colour leaves the badge's own default in place.
    if (color.isValid())
        badge->setBadgeColor(color);
    badge->setFont(systemFont(11));
    // Measured after the text and font are set; an empty text gives an 8-point dot instead.
    const Size size = text.isEmpty() ? Size{8, 8} : badge->sizeThatFits({});
    // The centre is relative to the host's top right corner: a host 100 wide, offset (-4, 4) and a
    // dot give the frame (92, 0, 8, 8).
    const Point center{host->bounds().width() + centerOffset.x, centerOffset.y};
    badge->setFrame({center.x - size.width / 2, center.y - size.height / 2, size.width, size.height});
    // Keeps the distance to the host's right edge when its width changes.
    badge->setAutoresizingMask(AutoresizingFlexibleLeftMargin);
    badge->setUserInteractionEnabled(false);
    host->addSubview(badge);
    return badge;
}

Size BadgeView::sizeThatFits(Size) const {
    const QFontMetricsF metrics(m_font);
    const double height = std::ceil(metrics.height() + m_padding.top + m_padding.bottom);
    const double width = m_text.isEmpty() ? 0 : std::ceil(metrics.horizontalAdvance(m_text));
    // Never narrower than high, so a single digit gets a circle rather than a narrow upright
    // shape.
    return {std::max(height, width + m_padding.left + m_padding.right), height};
}

void BadgeView::draw(QPainter& painter, const Rect& rect) {
    View::draw(painter, rect);
    const QRectF badge = bounds().toQt();
    if (badge.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A negative radius means fully rounded ends; others are capped at half the height.
    const double radius =
        m_badgeCornerRadius < 0 ? badge.height() / 2 : std::min(m_badgeCornerRadius, badge.height() / 2);
    QPainterPath path;
    path.addRoundedRect(badge, radius, radius);
    painter.fillPath(path, m_badgeColor);
    if (!m_text.isEmpty()) {
        painter.setFont(m_font);
        painter.setPen(m_textColor);
        const QRectF room = badge.adjusted(m_padding.left, 0, -m_padding.right, 0);
        // Padding wider than the badge would make the room negative, hence the floor of 0.
        const QString shown = QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, std::max(0.0, room.width()));
        painter.drawText(room, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
    painter.restore();
}

}  // namespace os
