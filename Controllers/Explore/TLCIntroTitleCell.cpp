/*
 * Fills and lays out the title row of the intro pages from one of three records: a course set, a
 * classroom or a plan. Each record setter stores its record, then reduces it to the same two
 * calls, configuerViewWithTile for the texts and stars and configPrice for the price, so the
 * labels know nothing of the record kinds. The price drawing itself is a free function that works
 * on whatever labels it is handed. layoutSubviews and sizeThatFits add up the same vertical stack
 * and have to be changed together.
 */
#include "Controllers/Explore/TLCIntroTitleCell.h"

#include "Controllers/Common/UILabel+Extension.h"
#include "Helpers/NSString+Extensions.h"
#include "Helpers/TLConfig.h"
#include "Models/TLCatalogReplies.h"
#include "Models/TLCourseSettingData.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"

#include <algorithm>

namespace {
constexpr double kTitleMargin = 15;

// Two texts as one range, or one text when they are the same.
QString priceRange(const QString& low, const QString& high, const QString& whenEqual) {
    // The comparison is on text, not on value. "10.00" and "20.00" give "10.00-20.00", while
    // "10.00" twice gives whenEqual.
    return low == high ? whenEqual : QStringLiteral("%1-%2").arg(low, high);
}
}  // namespace

TLCIntroTitleCell::TLCIntroTitleCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_cellTitleLabel = new os::Label;
    m_cellTitleLabel->setFont(os::fontWithName(QStringLiteral("PingFangSC-Medium"), 16));
    m_cellTitleLabel->setTextColor(os::rgb(43, 51, 59));
    // Zero lifts the line limit, so a long title wraps and the measured height in layoutSubviews
    // can grow.
    m_cellTitleLabel->setNumberOfLines(0);
    m_rateStarView = new os::StarRatingView;
    m_rateStarView->setUserInteractionEnabled(false);
    m_cellSubTitleLabel = new os::Label;
    m_cellSubTitleLabel->setFont(os::systemFont(12));
    m_cellSubTitleLabel->setTextColor(os::rgb(113, 119, 125));
    m_priceLabel = new os::Label;
    m_priceLabel->setFont(os::systemFont(20));
    m_priceLabel->setTextColor(os::rgb(253, 72, 82));
    m_originalPrice = new os::Label;
    m_originalPrice->setFont(os::systemFont(12));
    m_originalPrice->setHidden(true);
    m_discountTag = new os::Label;
    m_discountTag->setText(QStringLiteral("折扣"));
    m_discountTag->setFont(os::systemFont(10));
    m_discountTag->setTextColor(os::white());
    m_discountTag->setBackgroundColor(os::rgb(253, 72, 82));
    m_discountTag->setTextAlignment(os::TextAlignment::Center);
    m_discountTag->setHidden(true);
    // The list type is spelled out because the pointers have different types and a bare braced
    // list would not deduce to os::View*.
    for (os::View* view : std::initializer_list<os::View*>{m_cellTitleLabel, m_rateStarView, m_cellSubTitleLabel,
                                                          m_priceLabel, m_originalPrice, m_discountTag})
        contentView()->addSubview(view);
}

void TLCIntroTitleCell::setCourseData(std::shared_ptr<TLCourseInfoData> courseData) {
    m_courseData = std::move(courseData);
    // A null record is stored, but the labels keep showing what they had.
    if (!m_courseData)
        return;
    const TLCourseInfoData& c = *m_courseData;
    configuerViewWithTile(c.title, c.rating, c.studentNum);
    // Free is judged by the highest price, so a range of "0.00-50.00" is not free. Text that is no
    // number converts to 0 and counts as free. The discount test is on text too: only the exact
    // "10.00" means no discount.
    configPrice(priceRange(c.minCoursePrice, c.maxCoursePrice, c.minCoursePrice),
                priceRange(c.minOriginPrice, c.maxOriginPrice, c.minOriginPrice), c.maxCoursePrice.toDouble() <= 0,
                c.discount != QStringLiteral("10.00"));
}

void TLCIntroTitleCell::setClassroomData(std::shared_ptr<TLClassroomData> classroomData) {
    m_classroomData = std::move(classroomData);
    if (!m_classroomData)
        return;
    const TLClassroomData& c = *m_classroomData;
    configuerViewWithTile(c.title, c.rating, c.studentNum);
    // A classroom has a single price and is never shown as discounted, so the price also fills the
    // unused list price argument.
    configPrice(c.price, c.price, c.price == QStringLiteral("0.00"), false);
}

void TLCIntroTitleCell::setProjectInfo(std::shared_ptr<TLCProjectData> projectInfo) {
    m_projectInfo = std::move(projectInfo);
    if (!m_projectInfo)
        return;
    const TLCProjectData& p = *m_projectInfo;
    configuerViewWithTile(p.title, p.rating, p.studentNum);
    // A plan says itself whether it is free, and any difference between its two price texts makes
    // it discounted.
    configPrice(p.price, p.originPrice, tl_catalog::textReadsAsTrue(p.isFree), p.price != p.originPrice);
}

void TLCIntroTitleCell::configuerViewWithTile(const QString& title, const QString& rateNum,
                                              const QString& studentNum) {
    const std::shared_ptr<TLCourseSettingData>& settings = TLConfig::sharedConfig()->courseSetting();
    // Hidden for good: the cell never shows it again.
    if (!settings || !tl_catalog::textReadsAsTrue(settings->showStudentNumEnabled))
        m_cellSubTitleLabel->setHidden(true);
    UILabelExtension::setText(m_cellTitleLabel, title, 20, 10, 0, -3);
    m_rateStarView->setRating(rateNum.toDouble());
    UILabelExtension::setText(m_cellSubTitleLabel, QStringLiteral("%1名学生").arg(studentNum), 15);
    setNeedsLayout();
}

void TLIntroShowPrice(os::Label* priceLabel, os::Label* originLabel, const QString& price, const QString& originPrice,
                      bool isFree, bool isDiscount, const std::optional<QFont>& freeFont) {
    // Hiding the list price and resetting the colour below undo an earlier call, since the same
    // labels are filled again for a new record.
    originLabel->setHidden(true);
    os::AttributedString text(QStringLiteral("¥ %1").arg(price));
    os::TextAttributes sign;
    sign.font = os::systemFont(15);
    // The range covers only the currency sign, the first character of the text.
    text.addAttributes(sign, os::TextRange{0, 1});
    priceLabel->setTextColor(os::rgb(253, 72, 82));
    priceLabel->setAttributedText(text);
    if (isDiscount) {
        originLabel->setHidden(false);
        originLabel->setAttributedText(
            NSStringExtensions::underlineTextColor(QStringLiteral("¥%1").arg(originPrice), os::rgb(189, 194, 198)));
    }
    // Comes last because it replaces the price text and colour set above. A list price shown by
    // the discount branch stays visible.
    if (isFree) {
        priceLabel->setText(QStringLiteral("免费"));
        priceLabel->setTextColor(os::rgb(255, 114, 0));
        if (freeFont)
            priceLabel->setFont(*freeFont);
    }
}

void TLCIntroTitleCell::configPrice(const QString& price, const QString& originPrice, bool isFree,
                                    bool isDiscount) {
    TLIntroShowPrice(m_priceLabel, m_originalPrice, price, originPrice, isFree, isDiscount);
    // The tag belongs to this cell alone, so the shared price function does not handle it.
    m_discountTag->setHidden(!isDiscount);
    setNeedsLayout();
}

void TLCIntroTitleCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width() - 2 * kTitleMargin;
    // One line of title counts as at least 20 points. With that height the stars start at 15 + 20
    // + 8 = 43 and the price at 43 + 15 + 10 = 68.
    const double titleHeight = std::max(20.0, m_cellTitleLabel->sizeThatFits(os::Size(width, 10000)).height);
    m_cellTitleLabel->setFrame(os::Rect(kTitleMargin, 15, width, titleHeight));
    double y = 15 + titleHeight + 8;
    m_rateStarView->setFrame(os::Rect(kTitleMargin, y, 80, 15));
    m_cellSubTitleLabel->setFrame(os::Rect(kTitleMargin + 90, y, width - 90, 15));
    y += 15 + 10;
    const double priceWidth = m_priceLabel->sizeThatFits(os::Size(width, 30)).width;
    m_priceLabel->setFrame(os::Rect(kTitleMargin, y, priceWidth, 28));
    const double originWidth = m_originalPrice->sizeThatFits(os::Size(width, 20)).width;
    m_originalPrice->setFrame(os::Rect(kTitleMargin + priceWidth + 8, y + 8, originWidth, 16));
    // The 16 is two gaps of 8, one on each side of the list price. With a price 60 wide and a list
    // price 50 wide, the list price starts at 83 and the tag at 141.
    m_discountTag->setFrame(os::Rect(kTitleMargin + priceWidth + originWidth + 16, y + 7, 30, 16));
}

// Only the width matters; the given height is ignored. The title is measured at the same inner
// width as in layoutSubviews, or it would wrap differently and the row would be cut or too tall. A
// title of 20 points gives 15 + 20 + 8 + 15 + 10 + 28 + 15 = 111.
os::Size TLCIntroTitleCell::sizeThatFits(os::Size size) const {
    const double width = size.width - 2 * kTitleMargin;
    const double titleHeight = std::max(20.0, m_cellTitleLabel->sizeThatFits(os::Size(width, 10000)).height);
    return os::Size(size.width, 15 + titleHeight + 8 + 15 + 10 + 28 + 15);
}
