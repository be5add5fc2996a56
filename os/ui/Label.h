#pragma once

#include "os/ui/AttributedString.h"
#include "os/ui/View.h"

#include <QFont>
#include <QString>

#include <optional>

namespace os {

// A read-only text: one font and colour, or attributed text. Like the
// phone's label (and unlike QLabel) it draws its text vertically centred
// in its bounds, shows at most `numberOfLines` lines (1 by default, 0 for
// as many as fit), truncates with "..." by its line-break mode, and takes
// no touches by default. Setting `text` drops the attributed text;
// setting `attributedText` sets `text` to its string.
class Label : public View {
    Q_OBJECT
public:
    explicit Label(const Rect& frame = {});

    QString text() const { return m_text; }
    void setText(const QString& text);
    // The attributed text; when the label was given plain text, that text
    // with the label's font, colour and alignment.
    AttributedString attributedText() const;
    void setAttributedText(const AttributedString& text);
    // True while the label shows attributed text of its own.
    bool hasAttributedText() const { return m_attributed.has_value(); }

    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    QColor highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(const QColor& color);
    bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    // Extra space after each line (points), where the text sets no
    // paragraph style of its own (0 by default).
    double lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(double spacing);
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    // Shrinks the font down to minimumScaleFactor when one line does not fit.
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSize; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumScaleFactor() const { return m_minimumScaleFactor; }
    void setMinimumScaleFactor(double factor);
    // Width at which multi-line text wraps for sizeThatFits (0: the width asked).
    double preferredMaxLayoutWidth() const { return m_preferredMaxLayoutWidth; }
    void setPreferredMaxLayoutWidth(double width);
    // Room between the bounds and the text (none by default): the text is
    // laid out and drawn inside it, and the size that fits includes it.
    EdgeInsets contentInsets() const { return m_contentInsets; }
    void setContentInsets(const EdgeInsets& insets);

    // The text's size within `size` (0 or less: unlimited), limited to numberOfLines.
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    // Where the text is drawn within `bounds`, given the line limit.
    Rect textRectForBounds(const Rect& bounds, int numberOfLines) const;

    void draw(QPainter& painter, const Rect& rect) override;

signals:
    // After every setting of `text` or `attributedText` (also to the same
    // text), with the new text: owners that size to the text follow it.
    void textChanged(const QString& text);

private:
    void textSizeChanged();
    AttributedString::DrawingDefaults drawingDefaults(int lines) const;
    QFont fittedFont() const;

    QString m_text;
    std::optional<AttributedString> m_attributed;
    QFont m_font;
    QColor m_textColor;
    QColor m_highlightedTextColor;
    bool m_highlighted = false;
    TextAlignment m_alignment = TextAlignment::Natural;
    int m_numberOfLines = 1;
    LineBreakMode m_lineBreakMode = LineBreakMode::TruncateTail;
    double m_lineSpacing = 0;
    bool m_adjustsFontSize = false;
    double m_minimumScaleFactor = 0;
    double m_preferredMaxLayoutWidth = 0;
    EdgeInsets m_contentInsets;
};

}  // namespace os
