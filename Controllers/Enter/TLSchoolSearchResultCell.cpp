/*
 * Shows a found school's name in a row whose height follows the text. Measuring and layout use the
 * same margins, so a change to one must be matched in the other or the text no longer fits.
 */
#include "Controllers/Enter/TLSchoolSearchResultCell.h"

#include "Models/TLSchoolResultData.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

#include <algorithm>

namespace {
constexpr double kResultSideMargin = 15;
constexpr double kVerticalMargin = 12;
}  // namespace

TLSchoolSearchResultCell::TLSchoolSearchResultCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    m_schoolNameLabel = new os::Label;
    m_schoolNameLabel->setFont(os::systemFont(15));
    m_schoolNameLabel->setTextColor(os::rgb(43, 51, 59));
    m_schoolNameLabel->setNumberOfLines(0);
    contentView()->addSubview(m_schoolNameLabel);
}

void TLSchoolSearchResultCell::setSchoolData(const std::shared_ptr<TLSchoolResultData>& schoolData) {
    // A null result blanks the label, so a reused row doesn't keep the previous name.
    m_schoolNameLabel->setText(schoolData ? schoolData->siteName : QString());
    setNeedsLayout();
}

void TLSchoolSearchResultCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const os::Rect content = contentView()->bounds();
    // A row lower than 24 would give a negative height, hence the floor at zero.
    m_schoolNameLabel->setFrame(os::Rect(kResultSideMargin, kVerticalMargin, content.width() - 2 * kResultSideMargin,
                                         std::max(0.0, content.height() - 2 * kVerticalMargin)));
}

os::Size TLSchoolSearchResultCell::sizeThatFits(os::Size size) const {
    const os::Size text = m_schoolNameLabel->sizeThatFits(os::Size{size.width - 2 * kResultSideMargin, 0});
    // Text 18 high needs 42 and is raised to 45; text 36 high gives 60.
    return os::Size{size.width, std::max(kEstimatedHeight, text.height + 2 * kVerticalMargin)};
}
