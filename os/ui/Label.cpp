/*
 * Measures and draws one piece of plain or attributed text. Setters store a value, then ask for a
 * repaint, a new intrinsic size, or both. Measuring and drawing both start from drawingDefaults,
 * which turns the label's settings into layout defaults; draw also puts in the font that
 * fittedFont picks. m_text repeats the string of m_attributed while that is set, so tests for
 * empty text look at m_text alone.
 */
#include "os/ui/Label.h"

#include "os/ui/Font.h"

#include <QPainter>

#include <cmath>

namespace os {

Label::Label(const Rect& frame) : View(frame), m_font(systemFont(17)), m_textColor(black()) {
    setUserInteractionEnabled(false);
}

void Label::setText(const QString& text) {
    m_text = text;
    // Attributed text takes precedence in measuring and drawing, so leaving it set would keep the
    // old text on screen.
    m_attributed.reset();
    textSizeChanged();
    // Emitted last, so a slot that measures the label already gets the size of the new text.
    emit textChanged(m_text);
}

AttributedString Label::attributedText() const {
    if (m_attributed)
        return *m_attributed;
    return AttributedString(m_text,
                            TextAttributes::plain(m_font, m_textColor, m_alignment, m_lineBreakMode, m_lineSpacing));
}

void Label::setAttributedText(const AttributedString& text) {
    m_attributed = text;
    m_text = text.string();
    textSizeChanged();
    emit textChanged(m_text);
}

void Label::setFont(const QFont& font) {
    m_font = font;
    textSizeChanged();
}

void Label::setTextColor(const QColor& color) {
    m_textColor = color;
    update();
}

void Label::setHighlightedTextColor(const QColor& color) {
    m_highlightedTextColor = color;
    update();
}

void Label::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    update();
}

void Label::setTextAlignment(TextAlignment alignment) {
    // Alignment does not go through textSizeChanged: it shifts lines sideways, so a repaint is
    // enough.
    m_alignment = alignment;
    update();
}

void Label::setNumberOfLines(int lines) {
    // Negative counts become 0, which means no limit.
    m_numberOfLines = std::max(0, lines);
    textSizeChanged();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    m_lineBreakMode = mode;
    textSizeChanged();
}

void Label::setLineSpacing(double spacing) {
    m_lineSpacing = spacing;
    textSizeChanged();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    // sizeThatFits measures with m_font, not the shrunken font, so the intrinsic size stays valid
    // and only a repaint is needed.
    m_adjustsFontSize = adjusts;
    update();
}

void Label::setMinimumScaleFactor(double factor) {
    m_minimumScaleFactor = std::clamp(factor, 0.0, 1.0);
    update();
}

void Label::setPreferredMaxLayoutWidth(double width) {
    // Drawing wraps at the bounds and ignores this width, so only the intrinsic size is out of
    // date.
    m_preferredMaxLayoutWidth = std::max(0.0, width);
    invalidateIntrinsicContentSize();
}

void Label::setContentInsets(const EdgeInsets& insets) {
    m_contentInsets = insets;
    textSizeChanged();
}

void Label::textSizeChanged() {
    // Constraints that size the label from its text are solved again.
    invalidateIntrinsicContentSize();
    update();
}

AttributedString::DrawingDefaults Label::drawingDefaults(int lines) const {
    AttributedString::DrawingDefaults defaults;
    defaults.font = m_font;
    // A highlighted label keeps its normal colour until a valid highlighted colour has been set.
    defaults.color = m_highlighted && m_highlightedTextColor.isValid() ? m_highlightedTextColor : m_textColor;
    defaults.alignment = m_alignment;
    defaults.lineBreakMode = m_lineBreakMode;
    defaults.numberOfLines = lines;
    defaults.lineSpacing = m_lineSpacing;
    return defaults;
}

QFont Label::fittedFont() const {
    // Only plain, non-empty text limited to exactly one line is shrunk.
    if (!m_adjustsFontSize || m_attributed || m_numberOfLines != 1 || m_text.isEmpty())
        return m_font;
    const double available = bounds().width() - m_contentInsets.left - m_contentInsets.right;
    const double natural = boundingRectOfText(m_text, {}, m_font).width();
    if (natural <= available || natural <= 0)
        return m_font;
    // With 100 available and a natural width of 125 the factor is 0.8, so size 17 becomes 13.6 and
    // is floored to 13. A minimum of 0.9 would stop at 15, and the line may still be too wide. The
    // 0.01 keeps the factor positive when no minimum is set.
    const double factor = std::max(m_minimumScaleFactor > 0 ? m_minimumScaleFactor : 0.01, available / natural);
    QFont font = m_font;
    font.setPixelSize(std::max(1, int(std::floor(pointSize(m_font) * factor))));
    return font;
}

Size Label::sizeThatFits(Size size) const {
    if (m_text.isEmpty())
        return {0, 0};
    const double sideInsets = m_contentInsets.left + m_contentInsets.right;
    double width = 0;  // unlimited
    // A single line is measured without a width limit, so it reports its natural width even when
    // that exceeds `size`.
    if (m_numberOfLines != 1) {
        width = m_preferredMaxLayoutWidth > 0 ? m_preferredMaxLayoutWidth : size.width;
        // Insets wider than the limit must not bring the width to 0, which would mean unlimited:
        // 10 less insets of 8 and 8 gives -6, raised to 1.
        if (width > 0)
            width = std::max(1.0, width - sideInsets);
    }
    const auto defaults = drawingDefaults(m_numberOfLines);
    // Measures the label's own attributed text in place (no copy).
    const Rect r = m_attributed ? m_attributed->boundingRect({width, 0}, defaults)
                                : attributedText().boundingRect({width, 0}, defaults);
    return {r.width() + sideInsets, r.height() + m_contentInsets.top + m_contentInsets.bottom};
}

Size Label::intrinsicContentSize() const { return sizeThatFits({m_preferredMaxLayoutWidth, 0}); }

Rect Label::textRectForBounds(const Rect& outer, int numberOfLines) const {
    const Rect bounds = outer.inset(m_contentInsets);
    if (m_text.isEmpty())
        return {bounds.x(), bounds.midY(), 0, 0};
    auto defaults = drawingDefaults(numberOfLines);
    defaults.font = fittedFont();
    const Rect used = attributedText().boundingRect({bounds.width(), bounds.height()}, defaults);
    const double height = std::min(used.height(), bounds.height());
    // Vertically centred, as the phone's labels draw.
    return {bounds.x(), bounds.y() + (bounds.height() - height) / 2, std::min(used.width(), bounds.width()), height};
}

void Label::draw(QPainter& painter, const Rect& area) {
    const Rect rect = area.inset(m_contentInsets);
    if (m_text.isEmpty())
        return;
    auto defaults = drawingDefaults(m_numberOfLines);
    defaults.font = fittedFont();
    // attributedText() stamps m_font and m_textColor on plain text, so the fitted font and the
    // highlighted colour are laid over the whole range here. Attributed text keeps its own
    // attributes.
    const AttributedString text = m_attributed ? *m_attributed : [&] {
        AttributedString plain = attributedText();
        TextAttributes attrs;
        attrs.font = defaults.font;
        attrs.foregroundColor = defaults.color;
        plain.addAttributes(attrs, {0, plain.length()});
        return plain;
    }();
    const Rect used = text.boundingRect({rect.width(), rect.height()}, defaults);
    // Capping the height makes text that is too tall start at the top edge instead of above it.
    // Text 20 high in a 40 high rect starts 10 down.
    const double height = std::min(used.height(), rect.height());
    const double top = rect.y() + (rect.height() - height) / 2;
    painter.save();
    painter.setClipRect(rect.toQt());
    text.draw(painter, {rect.x(), top, rect.width(), height}, defaults);
    painter.restore();
}

}  // namespace os
