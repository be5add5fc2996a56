#pragma once

#include "os/ui/View.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace os {

// A short text centred on a rounded badge of its own colour (an unread
// count, a role name): the badge is the view's bounds with the corner
// radius given (half the height by default, a capsule), filled with the
// badge colour; the text is drawn in one line, centred, cut with an
// ellipsis when too long. An empty text draws the badge alone. Its size
// that fits is the text's size plus the padding, never narrower than tall.
class BadgeView : public View {
    Q_OBJECT
public:
    explicit BadgeView(const Rect& frame = {});

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor badgeColor() const { return m_badgeColor; }
    void setBadgeColor(const QColor& color);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    // Room around the text in the size that fits (4 above and below, 6 at the sides by default).
    EdgeInsets padding() const { return m_padding; }
    void setPadding(const EdgeInsets& padding);
    // The badge's corner radius; negative (the default) means half the height.
    double badgeCornerRadius() const { return m_badgeCornerRadius; }
    void setBadgeCornerRadius(double radius);

    // Shows a badge on a view (a bar button's, a tab's): its centre sits at
    // the view's top-right corner moved by the offset, and follows the
    // view's width. An empty text gives an 8-point dot. The view owns it.
    static BadgeView* showBadgeOn(View* host, const QString& text, const QColor& color, Point centerOffset);

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override { return sizeThatFits({}); }
    void draw(QPainter& painter, const Rect& rect) override;

private:
    QString m_text;
    QColor m_badgeColor{255, 59, 48};
    QColor m_textColor{Qt::white};
    QFont m_font;
    EdgeInsets m_padding{4, 6, 4, 6};
    double m_badgeCornerRadius = -1;
};

}  // namespace os
