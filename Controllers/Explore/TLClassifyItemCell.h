#pragma once

#include "os/ui/DrawnText.h"
#include "os/ui/CollectionViewCell.h"
#include "os/ui/Image.h"

#include <QString>

// One item of the explore page's category grid: an icon over its title.
// The grid's first screen shows all its items at once, so the cell draws
// both itself, as an aspect-fit image view and a centred label would: an
// item is the cell and its content view.
class TLClassifyItemCell : public os::CollectionViewCell {
    Q_OBJECT
public:
    explicit TLClassifyItemCell(const os::Rect& frame = {});

    const os::Image& classifyImage() const { return m_image; }
    void setClassifyImage(const os::Image& image);
    // The title as drawn, in the label's font, colour and place.
    const os::DrawnText& classifyLabel() const { return m_label; }
    void setClassifyTitle(const QString& title);
    // Where the icon is drawn, in the cell.
    os::Rect classifyImageFrame() const { return m_imageFrame; }

    // The label's point size: 12, scaled by screen height / 568 on taller screens.
    static double labelFontSize();

    void layoutSubviews() override;

protected:
    void draw(QPainter& painter, const os::Rect& rect) override;

private:
    os::Image m_image;
    os::Rect m_imageFrame;
    os::DrawnText m_label;
};
