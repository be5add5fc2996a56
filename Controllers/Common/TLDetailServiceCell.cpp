/*
 * Fills and lays out one table row: a round tag at the left, with a title and a wrapping text
 * beside it. setService() puts the record's strings into the three labels made by the constructor
 * and asks for a new layout. layoutSubviews() places the labels, while sizeThatFits() works out
 * the row height without moving anything. The two repeat the same margins and gaps, so a change in
 * one has to be made in the other.
 */
#include "Controllers/Common/TLDetailServiceCell.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

#include <algorithm>

namespace {
constexpr double kServiceMargin = 15;
constexpr double kServiceTagSize = 24;
constexpr double kServiceTitleHeight = 24;
}  // namespace

TLDetailServiceCell::TLDetailServiceCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    m_tagLabel = new os::Label;
    m_tagLabel->setFont(os::systemFont(12));
    m_tagLabel->setTextColor(os::rgb(255, 114, 0));
    m_tagLabel->setTextAlignment(os::TextAlignment::Center);
    m_tagLabel->setBorderColor(os::rgb(255, 114, 0));
    m_tagLabel->setBorderWidth(1);
    // Half the side of the square frame set in layoutSubviews(), which makes the border a circle.
    m_tagLabel->setCornerRadius(kServiceTagSize / 2);
    m_titleLabel = new os::Label;
    m_titleLabel->setFont(os::systemFont(15, os::FontWeight::Medium));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    m_contentLabel = new os::Label;
    m_contentLabel->setFont(os::systemFont(13));
    m_contentLabel->setTextColor(os::rgb(113, 119, 125));
    m_contentLabel->setNumberOfLines(0);
    for (os::Label* label : {m_tagLabel, m_titleLabel, m_contentLabel})
        contentView()->addSubview(label);
}

// A null service blanks the labels, so a reused cell does not keep the texts of its former row.
void TLDetailServiceCell::setService(std::shared_ptr<TLPServiceData> service) {
    m_service = std::move(service);
    m_tagLabel->setText(m_service ? m_service->shortName : QString());
    m_titleLabel->setText(m_service ? m_service->fullName : QString());
    m_contentLabel->setText(m_service ? m_service->summary : QString());
    setNeedsLayout();
}

void TLDetailServiceCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    const double textX = kServiceMargin + kServiceTagSize + 10;
    // At a width of 375 the text starts at 49 and is 375 - 49 - 15 = 311 wide; the clamp keeps a
    // cell narrower than 64 from a negative width.
    const double textWidth = std::max(0.0, width - textX - kServiceMargin);
    m_tagLabel->setFrame(os::Rect(kServiceMargin, 12, kServiceTagSize, kServiceTagSize));
    m_titleLabel->setFrame(os::Rect(textX, 12, textWidth, kServiceTitleHeight));
    const double contentHeight = m_contentLabel->sizeThatFits(os::Size(textWidth, 10000)).height;
    m_contentLabel->setFrame(os::Rect(textX, 12 + kServiceTitleHeight + 4, textWidth, contentHeight));
}

os::Size TLDetailServiceCell::sizeThatFits(os::Size size) const {
    const double textWidth = std::max(0.0, size.width - 2 * kServiceMargin - kServiceTagSize - 10);
    const double contentHeight = m_contentLabel->sizeThatFits(os::Size(textWidth, 10000)).height;
    // The fixed parts add up to 52: a summary 36 high gives 88, one of 8 or less the minimum of
    // 60.
    return os::Size(size.width, std::max(60.0, 12 + kServiceTitleHeight + 4 + contentHeight + 12));
}
