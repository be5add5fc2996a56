/*
 * Paints an icon and a title straight into the cell instead of using subviews. The setters store
 * new content and ask for a repaint, layoutSubviews works out both frames, and draw uses those
 * stored frames without computing any itself.
 */
#include "Controllers/Explore/TLClassifyItemCell.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Screen.h"

#include <QPainter>

#include <cmath>

TLClassifyItemCell::TLClassifyItemCell(const os::Rect& frame)
    : os::CollectionViewCell(frame),
      m_label(os::systemFont(labelFontSize()), os::rgb(43, 51, 59), os::TextAlignment::Center) {
    setBackgroundColor(os::white());
}

double TLClassifyItemCell::labelFontSize() {
    const double height = os::Screen::main().bounds().height();
    // A screen 667 points high gives 12 * 667 / 568, about 14.1.
    return height > 568 ? 12 * height / 568 : 12;
}

void TLClassifyItemCell::setClassifyImage(const os::Image& image) {
    m_image = image;
    update();
}

void TLClassifyItemCell::setClassifyTitle(const QString& title) {
    if (m_label.setText(title))
        update();
}

void TLClassifyItemCell::layoutSubviews() {
    os::CollectionViewCell::layoutSubviews();
    // The content view fills the cell: its coordinates are the cell's.
    const os::Rect b = contentView()->bounds();
    const double labelHeight = std::ceil(labelFontSize() + 6);
    // With a 12 point font the label is 18 high, so an 80 by 80 cell gets an icon of min(80, 62) -
    // 8 = 54 at x 13, y 4. The outer max keeps the side from going negative in a tiny or empty
    // cell.
    const double imageSide = std::max(0.0, std::min(b.width(), b.height() - labelHeight) - 8);
    const os::Rect imageFrame((b.width() - imageSide) / 2, 4, imageSide, imageSide);
    bool moved = imageFrame != m_imageFrame;
    m_imageFrame = imageFrame;
    // |= does not short-circuit, so the label gets its frame even when the icon has already moved.
    moved |= m_label.setFrame(os::Rect(0, b.height() - labelHeight, b.width(), labelHeight));
    if (moved)
        update();
}

void TLClassifyItemCell::draw(QPainter& painter, const os::Rect&) {
    if (!m_image.isNull()) {
        // As an image view on whole points draws it, in its exact size.
        painter.save();
        painter.translate(std::floor(m_imageFrame.x()), std::floor(m_imageFrame.y()));
        const os::Rect area(0, 0, m_imageFrame.width(), m_imageFrame.height());
        m_image.draw(painter, os::rectForContentMode(os::ContentMode::ScaleAspectFit, m_image.size(), area),
                     tintColor());
        painter.restore();
    }
    m_label.draw(painter);
}
