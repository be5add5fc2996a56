#pragma once

#include "os/ui/AttributedString.h"
#include "os/ui/Geometry.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QPainter;

// A one-line text that a cell draws itself where a label would sit: the
// label's font, colour, alignment and tail truncation, vertically centred
// in its frame, and placed on whole points as a label's widget is, so the
// picture is the label's. A page shows many cards at once: a text drawn
// by its card costs no widget to make, show or reuse.
//
// The text is laid out when first drawn and keeps that layout until the
// text, the frame or the face change.
class TLExploreDrawnText {
public:
    TLExploreDrawnText(const QFont& font, const QColor& color,
                       os::TextAlignment alignment = os::TextAlignment::Natural,
                       os::LineBreakMode lineBreakMode = os::LineBreakMode::TruncateTail);

    const QString& text() const { return m_text; }
    const QFont& font() const { return m_font; }
    const QColor& textColor() const { return m_color; }
    os::TextAlignment textAlignment() const { return m_alignment; }
    bool hidden() const { return m_hidden; }
    // In the drawing view's coordinates.
    const os::Rect& frame() const { return m_frame; }

    // Each returns whether what is drawn changed (the owner then repaints).
    bool setText(const QString& text);
    bool setHidden(bool hidden);
    bool setFrame(const os::Rect& frame);
    bool setTextAlignment(os::TextAlignment alignment);

    // The one line's size, unlimited, as a label's sizeThatFits gives it.
    os::Size fittingSize() const;

    // Draws into the view whose coordinates the frame is in.
    void draw(QPainter& painter) const;

private:
    os::AttributedString::DrawingDefaults defaults() const;
    const os::AttributedString& drawn() const;

    QString m_text;
    QFont m_font;
    QColor m_color;
    os::TextAlignment m_alignment;
    os::LineBreakMode m_lineBreakMode;
    bool m_hidden = false;
    os::Rect m_frame;
    // Made on the first draw after a change of the text or the face.
    mutable std::optional<os::AttributedString> m_drawn;
};
