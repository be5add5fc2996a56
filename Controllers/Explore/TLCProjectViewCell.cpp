/*
 * Draws a plan as a fixed-height row with title and lesson count on the left and the price on the
 * right. setProjectData fills the three labels at once from the record, while the border is a
 * separate state that setShouldShowBorder switches and prepareForReuse clears. layoutSubviews
 * places the views by arithmetic on the content width and the two constants above it.
 */
#include "Controllers/Explore/TLCProjectViewCell.h"

#include "Models/TLCatalogReplies.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"

namespace {
constexpr double kPlanMargin = 15;
constexpr double kPlanRowHeight = 70;
}  // namespace

TLCProjectViewCell::TLCProjectViewCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    m_borderView = new os::View;
    m_borderView->setCornerRadius(4);
    // The border view covers most of the row, so it is kept out of touch handling.
    m_borderView->setUserInteractionEnabled(false);
    m_titleLabel = new os::Label;
    m_titleLabel->setFont(os::systemFont(14));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    m_titleLabel->setLineBreakMode(os::LineBreakMode::TruncateTail);
    m_detailLabel = new os::Label;
    m_detailLabel->setFont(os::systemFont(12));
    m_detailLabel->setTextColor(os::rgb(113, 119, 125));
    m_priceLabel = new os::Label;
    m_priceLabel->setFont(os::systemFont(14));
    m_priceLabel->setTextAlignment(os::TextAlignment::Right);
    for (os::View* view : std::initializer_list<os::View*>{m_borderView, m_titleLabel, m_detailLabel, m_priceLabel})
        contentView()->addSubview(view);
}

void TLCProjectViewCell::setProjectData(std::shared_ptr<TLCProjectData> projectData) {
    m_projectData = std::move(projectData);
    // A null record is shown through this default one, so texts from an earlier plan do not stay
    // in a reused row.
    const TLCProjectData empty;
    const TLCProjectData& plan = m_projectData ? *m_projectData : empty;
    m_titleLabel->setText(plan.title);
    m_detailLabel->setText(QStringLiteral("共%1课时").arg(plan.publishedTaskNum.isEmpty() ? QStringLiteral("0")
                                                                                    : plan.publishedTaskNum));
    // Either sign is enough: the record's own flag, or a price of exactly "0.00". Text and colour
    // both follow from this one value, so they cannot disagree.
    const bool free = tl_catalog::textReadsAsTrue(plan.isFree) || plan.price == QStringLiteral("0.00");
    m_priceLabel->setText(free ? QStringLiteral("免费") : QStringLiteral("¥%1").arg(plan.price));
    m_priceLabel->setTextColor(free ? os::rgb(255, 114, 0) : os::rgb(253, 72, 82));
    setNeedsLayout();
}

void TLCProjectViewCell::setShouldShowBorder(bool shouldShowBorder) {
    m_shouldShowBorder = shouldShowBorder;
    m_borderView->setBorderWidth(shouldShowBorder ? 1 : 0);
    m_borderView->setBorderColor(os::rgb(216, 216, 216));
}

void TLCProjectViewCell::prepareForReuse() {
    os::TableViewCell::prepareForReuse();
    setShouldShowBorder(false);
}

void TLCProjectViewCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    m_borderView->setFrame(os::Rect(kPlanMargin, 5, width - 2 * kPlanMargin, kPlanRowHeight - 10));
    // For a width of 375 the border runs from 15 to 360 and inner is 315: the title takes 220.5
    // points from x 30, and the price 94.5 from x 250.5, ending at 345, 15 points inside the
    // border.
    const double inner = width - 4 * kPlanMargin;
    m_titleLabel->setFrame(os::Rect(2 * kPlanMargin, 14, inner * 0.7, 20));
    m_detailLabel->setFrame(os::Rect(2 * kPlanMargin, 38, inner * 0.7, 18));
    m_priceLabel->setFrame(os::Rect(2 * kPlanMargin + inner * 0.7, 14, inner * 0.3, 20));
}

os::Size TLCProjectViewCell::sizeThatFits(os::Size size) const { return os::Size(size.width, kPlanRowHeight); }
