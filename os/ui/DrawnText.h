#pragma once

#include "os/ui/AttributedString.h"
#include "os/ui/Geometry.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QPainter;

namespace os {

// A one-line text that a cell draws itself where a label would sit: the
// label's font, colour, alignment and tail truncation, vertically centred
// in its frame, and placed on whole points as a label's widget is, so the
// picture is the label's. A page that shows many cells at once draws
// their texts this way: a drawn text costs no widget to make, show or reuse.
//
// The text is laid out when first drawn and keeps that layout until the
// text, the frame or the face change.
class DrawnText {
public:
    DrawnText(const QFont& font, const QColor& color, TextAlignment alignment = TextAlignment::Natural,
              LineBreakMode lineBreakMode = LineBreakMode::TruncateTail);

    const QString& text() const { return m_text; }
    const QFont& font() const { return m_font; }
    const QColor& textColor() const { return m_color; }
    TextAlignment textAlignment() const { return m_alignment; }
    bool hidden() const { return m_hidden; }
    // In the drawing view's coordinates.
    const Rect& frame() const { return m_frame; }

    // Each returns whether what is drawn changed (the owner then repaints).
    bool setText(const QString& text);
    bool setHidden(bool hidden);
    bool setFrame(const Rect& frame);
    bool setTextAlignment(TextAlignment alignment);

    // The one line's size, unlimited, as a label's sizeThatFits gives it.
    Size fittingSize() const;

    // Draws into the view whose coordinates the frame is in.
    void draw(QPainter& painter) const;

private:
    AttributedString::DrawingDefaults defaults() const;
    const AttributedString& drawn() const;

    QString m_text;
    QFont m_font;
    QColor m_color;
    TextAlignment m_alignment;
    LineBreakMode m_lineBreakMode;
    bool m_hidden = false;
    Rect m_frame;
    // Made on the first draw after a change of the text or the face.
    mutable std::optional<AttributedString> m_drawn;
};

}  // namespace os
