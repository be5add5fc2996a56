#include "Controllers/Explore/TLClassifyItemCell.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Screen.h"

TLClassifyItemCell::TLClassifyItemCell(const os::Rect& frame) : os::CollectionViewCell(frame) {
    setBackgroundColor(os::white());
    m_classifyImage = new os::ImageView();
    m_classifyImage->setContentMode(os::ContentMode::ScaleAspectFit);
    contentView()->addSubview(m_classifyImage);
    m_classifyLabel = new os::Label();
    m_classifyLabel->setTextAlignment(os::TextAlignment::Center);
    m_classifyLabel->setTextColor(os::rgb(43, 51, 59));
    m_classifyLabel->setFont(os::systemFont(labelFontSize()));
    contentView()->addSubview(m_classifyLabel);
}

double TLClassifyItemCell::labelFontSize() {
    const double height = os::Screen::main().bounds().height();
    return height > 568 ? 12 * height / 568 : 12;
}

void TLClassifyItemCell::layoutSubviews() {
    os::CollectionViewCell::layoutSubviews();
    const os::Rect b = contentView()->bounds();
    const double labelHeight = std::ceil(labelFontSize() + 6);
    const double imageSide = std::max(0.0, std::min(b.width(), b.height() - labelHeight) - 8);
    m_classifyImage->setFrame(os::Rect((b.width() - imageSide) / 2, 4, imageSide, imageSide));
    m_classifyLabel->setFrame(os::Rect(0, b.height() - labelHeight, b.width(), labelHeight));
}
