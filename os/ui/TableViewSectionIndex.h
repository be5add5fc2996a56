#pragma once

#include "os/ui/View.h"

#include <QColor>
#include <QStringList>

#include <functional>

namespace os {

// The strip of section index titles at a table's right edge: the titles
// one under another, centred in the strip's height. Touching a title (or
// sliding over the strip) reports its position.
class TableViewSectionIndex : public View {
    Q_OBJECT
public:
    static constexpr double kWidth = 16;
    static constexpr double kTitleHeight = 14;

    explicit TableViewSectionIndex(const Rect& frame = {});

    const QStringList& titles() const { return m_titles; }
    void setTitles(const QStringList& titles);
    void setTitleColor(const QColor& color);
    void setTrackingBackgroundColor(const QColor& color) { m_trackingColor = color; }
    // Called with the position of the title touched.
    void setTitleTouched(std::function<void(int)> touched) { m_touched = std::move(touched); }

    // The title at a point of the strip (the nearest one; -1 with no titles).
    int titleIndexAtPoint(Point point) const;
    // The rect a title is drawn in.
    Rect rectForTitleAtIndex(int index) const;

    void draw(QPainter& painter, const Rect& rect) override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

private:
    void track(const std::vector<Touch>& touches);

    QStringList m_titles;
    QColor m_titleColor{0, 122, 255};
    QColor m_trackingColor;
    bool m_tracking = false;
    int m_lastTouched = -1;
    std::function<void(int)> m_touched;
};

}  // namespace os
