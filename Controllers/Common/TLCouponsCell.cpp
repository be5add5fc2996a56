/*
 * Draws one coupon as a bordered card inside the cell's content view. The constructor builds the
 * subviews once without frames, and layoutSubviews places them whenever the cell is laid out.
 * setCouponData and setIsSelected are independent: one fills the labels, the other swaps the tick
 * image. A reused cell therefore needs both calls, or it keeps the former row's coupon or tick.
 */
#include "Controllers/Common/TLCouponsCell.h"

#include "Controllers/Common/TLServerDate.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"

namespace {
const QColor kCellAccent = os::rgb(255, 114, 0);
const QColor kCellText = os::rgb(43, 51, 59);
const QColor kCellSecondaryText = os::rgb(113, 119, 125);
}  // namespace

TLCouponsCell::TLCouponsCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    m_couponsView = new os::View;
    m_couponsView->setBackgroundColor(os::white());
    m_couponsView->setBorderWidth(0.5);
    m_couponsView->setBorderColor(os::rgb(216, 216, 216));
    m_couponsView->setCornerRadius(4);
    contentView()->addSubview(m_couponsView);

    m_priceLabel = new os::Label;
    m_priceLabel->setFont(os::systemFont(26, os::FontWeight::Medium));
    m_priceLabel->setTextColor(kCellAccent);
    m_priceLabel->setTextAlignment(os::TextAlignment::Right);
    m_couponsView->addSubview(m_priceLabel);
    m_unitLabel = new os::Label;
    m_unitLabel->setFont(os::systemFont(13));
    m_unitLabel->setTextColor(kCellAccent);
    m_couponsView->addSubview(m_unitLabel);
    m_effectiveDate = new os::Label;
    m_effectiveDate->setFont(os::systemFont(13));
    m_effectiveDate->setTextColor(kCellText);
    m_couponsView->addSubview(m_effectiveDate);
    m_usingRange = new os::Label;
    m_usingRange->setFont(os::systemFont(12));
    m_usingRange->setTextColor(kCellSecondaryText);
    m_couponsView->addSubview(m_usingRange);
    m_selectImageView = new os::ImageView;
    m_couponsView->addSubview(m_selectImageView);
    // Gives the image view its unticked picture at once, before any owner sets a state.
    setIsSelected(false);
}

void TLCouponsCell::setCouponData(std::shared_ptr<TLCouponsData> couponData) {
    m_couponData = std::move(couponData);
    // A null coupon is shown through a default-constructed one, so each label is still overwritten
    // and nothing of an earlier coupon stays on a reused cell.
    const TLCouponsData empty;
    const TLCouponsData& coupon = m_couponData ? *m_couponData : empty;
    m_priceLabel->setText(coupon.rate);
    // Any type other than "discount" is shown as an amount of money.
    m_unitLabel->setText(coupon.type == QLatin1String("discount") ? QStringLiteral("折") : QStringLiteral("元"));
    m_effectiveDate->setText(QStringLiteral("有效日期至%1").arg(TLServerDayText(coupon.deadline)));
    m_usingRange->setText(coupon.targetId == QLatin1String("0") ? QStringLiteral("全站通用")
                                                                 : QStringLiteral("本课程适应"));
}

void TLCouponsCell::setIsSelected(bool isSelected) {
    m_isSelected = isSelected;
    if (isSelected)
        m_selectImageView->setImage(os::Image::named(QStringLiteral("DownloadSelect")).filledWithColor(kCellAccent));
    else
        m_selectImageView->setImage(os::Image::named(QStringLiteral("DownloadUnSelect")));
}

void TLCouponsCell::layoutSubviews() {
    // The base class goes first, because the frames below are derived from the content view's
    // bounds.
    os::TableViewCell::layoutSubviews();
    const os::Rect area = contentView()->bounds();
    // In a content view of 375 by 96 the card is 345 by 80. The two text lines then span x 106 to
    // 301, at y 18 and y 42, and the tick starts at x 310, clear of the text.
    m_couponsView->setFrame(os::Rect(15, 8, std::max(0.0, area.width() - 30), std::max(0.0, area.height() - 16)));
    const double height = m_couponsView->bounds().height();
    const double width = m_couponsView->bounds().width();
    m_priceLabel->setFrame(os::Rect(0, 0, 70, height));
    m_unitLabel->setFrame(os::Rect(72, 0, 24, height));
    m_effectiveDate->setFrame(os::Rect(106, height / 2 - 22, std::max(0.0, width - 150), 22));
    m_usingRange->setFrame(os::Rect(106, height / 2 + 2, std::max(0.0, width - 150), 20));
    m_selectImageView->setFrame(os::Rect(width - 35, (height - 20) / 2, 20, 20));
}
