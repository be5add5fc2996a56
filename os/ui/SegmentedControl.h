#pragma once

#include "os/ui/Control.h"
#include "os/ui/Image.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <vector>

namespace os {

// No segment selected.
constexpr int kSegmentedControlNoSegment = -1;

// A row of buttons of which one is selected (a tab strip inside a screen).
// Segments show a title or an image; they are as wide as the control
// divided among them, unless a segment has a width of its own or
// apportionsSegmentWidthsByContent asks for widths by content. Tapping a
// segment selects it and sends ValueChanged (tapping the selected one
// sends nothing); a momentary control shows the tapped segment selected
// only while the action runs and goes back to no selection after.
// Selecting from code sends nothing. Drawn as the platform's outlined
// style: a rounded border in the tint colour, the selected segment filled
// with it.
class SegmentedControl : public Control {
    Q_OBJECT
public:
    static constexpr double kPreferredHeight = 29;

    explicit SegmentedControl(const QStringList& titles = {}, const Rect& frame = {});
    explicit SegmentedControl(const std::vector<Image>& images, const Rect& frame = {});

    int numberOfSegments() const { return static_cast<int>(m_segments.size()); }

    // Insertion indexes are clamped to 0 ... numberOfSegments. The
    // selection stays on the same segment; removing the selected segment
    // leaves none selected. (animated: the desktop control does not
    // animate segment changes.)
    void insertSegmentWithTitle(const QString& title, int segment, bool animated = false);
    void insertSegmentWithImage(const Image& image, int segment, bool animated = false);
    // Out-of-range indexes are ignored.
    void removeSegmentAtIndex(int segment, bool animated = false);
    void removeAllSegments();

    // Setters ignore out-of-range indexes; getters answer empty values.
    // A segment shows its image when it has one, else its title; images
    // are drawn as templates in the title colour unless AlwaysOriginal.
    void setTitle(const QString& title, int segment);
    QString titleForSegmentAtIndex(int segment) const;
    void setImage(const Image& image, int segment);
    Image imageForSegmentAtIndex(int segment) const;
    void setEnabled(bool enabled, int segment);
    bool isEnabledForSegmentAtIndex(int segment) const;
    using Control::setEnabled;
    // 0: the width comes from the control (the default).
    void setWidth(double width, int segment);
    double widthForSegmentAtIndex(int segment) const;

    int selectedSegmentIndex() const { return m_selectedIndex; }
    // kSegmentedControlNoSegment or a valid index; anything else is ignored.
    void setSelectedSegmentIndex(int index);
    bool momentary() const { return m_momentary; }
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool momentary);
    bool apportionsSegmentWidthsByContent() const { return m_apportionsByContent; }
    void setApportionsSegmentWidthsByContent(bool apportions);

    QFont titleFont() const { return m_titleFont; }
    void setTitleFont(const QFont& font);
    // Invalid: the selected title is white (on the tint), the others the tint.
    QColor titleColor() const;
    void setTitleColor(const QColor& color);
    QColor selectedTitleColor() const;
    void setSelectedTitleColor(const QColor& color);

    // Where each segment is, in the control's coordinates.
    Rect rectForSegmentAtIndex(int segment) const;
    // The segment at a point, or kSegmentedControlNoSegment.
    int segmentAtPoint(Point point) const;
    // The segment a finger is on, kSegmentedControlNoSegment when none.
    int highlightedSegmentIndex() const { return m_highlightedSegment; }

    Size sizeThatFits(Size size) const override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    void draw(QPainter& painter, const Rect& rect) override;

private:
    struct Segment {
        QString title;
        Image image;
        bool enabled = true;
        double width = 0;
    };
    bool isValid(int segment) const { return segment >= 0 && segment < numberOfSegments(); }
    void insertSegment(Segment segment, int index);
    double contentWidth(const Segment& segment) const;
    std::vector<double> segmentWidths() const;

    std::vector<Segment> m_segments;
    int m_selectedIndex = kSegmentedControlNoSegment;
    int m_highlightedSegment = kSegmentedControlNoSegment;
    bool m_momentary = false;
    bool m_apportionsByContent = false;
    QFont m_titleFont;
    QColor m_titleColor;
    QColor m_selectedTitleColor;
};

}  // namespace os
