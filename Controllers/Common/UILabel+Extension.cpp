/*
 * Styles label text through one attributed string whose paragraph style fixes the line height. The
 * shorter forms forward to the six-argument form, which falls back to plain text when there is
 * nothing to style. Font, alignment and line-break mode are read from the label during the call,
 * so set them before the text.
 */
#include "Controllers/Common/UILabel+Extension.h"

#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

namespace UILabelExtension {

void setText(os::Label* label, const QString& text, double lineHeight) { setText(label, text, lineHeight, 0.0, 0.0, 0); }

// The type of the fourth argument picks the overload: 4 shifts the baseline, while 4.0 becomes
// line spacing.
void setText(os::Label* label, const QString& text, double lineHeight, int baselineOffset) {
    setText(label, text, lineHeight, 0.0, 0.0, baselineOffset);
}

void setText(os::Label* label, const QString& text, double lineHeight, double lineSpace) {
    setText(label, text, lineHeight, lineSpace, 0.0, 0);
}

void setText(os::Label* label, const QString& text, double lineHeight, double lineSpace, double firstLineHeadIndent) {
    setText(label, text, lineHeight, lineSpace, firstLineHeadIndent, 0);
}

void setText(os::Label* label, const QString& text, double lineHeight, double lineSpace, double firstLineHeadIndent,
             int baselineOffset) {
    if (!label)
        return;
    if (text.isEmpty() || lineHeight < 0.01) {
        label->setText(text);
        return;
    }
    os::ParagraphStyle style;
    // Equal bounds fix the height: with 20, a line stays 20 high whatever the font's own height.
    style.minimumLineHeight = lineHeight;
    style.maximumLineHeight = lineHeight;
    style.lineSpacing = lineSpace;
    style.firstLineHeadIndent = firstLineHeadIndent;
    style.lineBreakMode = label->lineBreakMode();
    style.alignment = label->textAlignment();
    os::TextAttributes attributes;
    attributes.font = label->font();
    attributes.paragraphStyle = style;
    if (baselineOffset != 0)
        attributes.baselineOffset = baselineOffset;
    label->setAttributedText(os::AttributedString(text, attributes));
}

os::Label* addLabel(os::View* parent, const os::Rect& frame, double fontSize, const QColor& color) {
    auto* label = new os::Label(frame);
    label->setFont(os::systemFont(fontSize));
    label->setTextColor(color);
    parent->addSubview(label);
    return label;
}

}  // namespace UILabelExtension
