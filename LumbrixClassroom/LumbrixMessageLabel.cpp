/*
 * Draws a chat row's body in one of two modes, set by the latest show call. A plain text is left
 * to the base label; a message is laid out once in showMessage(), and draw() then paints the
 * stored items. Each show call sets the mode, layout, text and frame afresh, since a reused label
 * may come from the other mode.
 */
#include "LumbrixClassroom/LumbrixMessageLabel.h"

#include "os/ui/AttributedString.h"
#include "os/ui/Font.h"

#include <QPainter>

#include <algorithm>

LumbrixMessageLabel::LumbrixMessageLabel(const os::Rect& frame) : os::Label(frame) {
    setFont(os::systemFont(13));
    // Remembered before a row can change it, so that showPlainText() can restore it.
    m_plainColor = textColor();
}

void LumbrixMessageLabel::showPlainText(const QString& text, const os::Rect& frame) {
    m_showsMessage = false;
    m_layout = {};
    setNumberOfLines(0);
    setTextColor(m_plainColor);
    setTextAlignment(os::TextAlignment::Natural);
    setText(text);
    setFrame(frame);
    setClipsToBounds(false);
    update();
}

void LumbrixMessageLabel::showMessage(const QString& text, const LumbrixMessageText::ViewOptions& options) {
    m_showsMessage = true;
    m_options = options;
    m_layout = LumbrixMessageText::layoutMessage(text, options.wrapWidth);
    // draw() paints a message from m_layout; the label's text still holds it as written.
    setText(text);
    setFrame(os::Rect(options.origin.x, options.origin.y, m_layout.size.width, m_layout.size.height));
    setClipsToBounds(false);
    update();
}

void LumbrixMessageLabel::draw(QPainter& painter, const os::Rect& rect) {
    if (!m_showsMessage) {
        os::Label::draw(painter, rect);
        return;
    }
    // Each character as a one-line label of its box draws it: centred (or
    // as aligned) and vertically centred, cut at the box.
    os::AttributedString::DrawingDefaults defaults;
    defaults.font = font();
    defaults.color = m_options.color;
    defaults.alignment = m_options.alignment;
    defaults.lineBreakMode = os::LineBreakMode::TruncateTail;
    defaults.numberOfLines = 1;
    for (const LumbrixMessageText::LaidOutItem& item : m_layout.items) {
        // A partial repaint skips the items outside its area.
        if (!item.frame.intersects(rect))
            continue;
        if (item.emoji) {
            const os::Image picture = LumbrixEmoji::image(item.text, m_options.images);
            // An unknown name draws nothing, but its 18-point gap remains.
            if (!picture.isNull())
                picture.draw(painter, item.frame);
            continue;
        }
        const os::AttributedString character(item.text);
        const os::Rect used = character.boundingRect({item.frame.width(), item.frame.height()}, defaults);
        // Capped at the box and then centred: a text 16 high in a box 20 high starts 2 points
        // down.
        const double height = std::min(used.height(), item.frame.height());
        const double top = item.frame.y() + (item.frame.height() - height) / 2;
        // Save and restore limit the clip to this one item.
        painter.save();
        painter.setClipRect(item.frame.toQt());
        character.draw(painter, {item.frame.x(), top, item.frame.width(), height}, defaults);
        painter.restore();
    }
}
