#pragma once

#include "os/ui/Geometry.h"

#include <QColor>
#include <QString>

namespace os {
class Label;
class View;
}  // namespace os

// Text with a fixed line height on labels. Every form is the full one with
// the values it does not take as 0. No text, or a line height under 0.01,
// sets the text plainly; otherwise the whole text gets the label's font
// and a paragraph with that minimum and maximum line height, the line
// spacing, the first-line indent and the label's line-break mode and
// alignment, and a baseline offset other than 0.
namespace UILabelExtension {

void setText(os::Label* label, const QString& text, double lineHeight);
void setText(os::Label* label, const QString& text, double lineHeight, int baselineOffset);
void setText(os::Label* label, const QString& text, double lineHeight, double lineSpace);
void setText(os::Label* label, const QString& text, double lineHeight, double lineSpace, double firstLineHeadIndent);
void setText(os::Label* label, const QString& text, double lineHeight, double lineSpace, double firstLineHeadIndent,
             int baselineOffset);

// A label of `frame` in the system font of `fontSize` and `color`, added to
// `parent`.
os::Label* addLabel(os::View* parent, const os::Rect& frame, double fontSize, const QColor& color);

}  // namespace UILabelExtension
