#pragma once

#include "LumbrixClassroom/LumbrixMessageText.h"
#include "os/ui/Label.h"

#include <QColor>

// The body of a chat row in one label that a reused cell keeps: a plain
// text as the label draws it, or a message with emoji codes laid out as the
// rich message view lays it out (each character in its own box, each emoji
// an 18-point picture), drawn by the label itself instead of a view per
// character.
class LumbrixMessageLabel : public os::Label {
    Q_OBJECT
public:
    explicit LumbrixMessageLabel(const os::Rect& frame = {});

    // A plain text in the label's own drawing, in `frame`.
    void showPlainText(const QString& text, const os::Rect& frame);
    // A message laid out as LumbrixMessageText::messageView lays it out with
    // `options`; the label takes that view's frame.
    void showMessage(const QString& text, const LumbrixMessageText::ViewOptions& options);

    bool showsMessage() const { return m_showsMessage; }
    // The items of the message shown (none for a plain text).
    const LumbrixMessageText::MessageLayout& messageLayout() const { return m_layout; }
    // The colour of the message's characters.
    QColor messageColor() const { return m_options.color; }

protected:
    void draw(QPainter& painter, const os::Rect& rect) override;

private:
    QColor m_plainColor;
    bool m_showsMessage = false;
    LumbrixMessageText::ViewOptions m_options;
    LumbrixMessageText::MessageLayout m_layout;
};
