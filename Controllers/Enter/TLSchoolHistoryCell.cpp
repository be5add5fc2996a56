/*
 * Shows one history entry as a single line of text on a transparent row. The setter keeps the
 * whole entry for later readers but displays only its name, while layout fits the label to the
 * row's current size.
 */
#include "Controllers/Enter/TLSchoolHistoryCell.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

namespace {
constexpr double kHistorySideMargin = 15;
}

TLSchoolHistoryCell::TLSchoolHistoryCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    setBackgroundColor(os::clearColor());
    contentView()->setBackgroundColor(os::clearColor());
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    m_schoolNameLabel = new os::Label;
    m_schoolNameLabel->setFont(os::systemFont(16));
    m_schoolNameLabel->setTextColor(os::rgb(43, 51, 59));
    m_schoolNameLabel->setLineBreakMode(os::LineBreakMode::TruncateTail);
    contentView()->addSubview(m_schoolNameLabel);
}

void TLSchoolHistoryCell::setSchoolDict(const QVariantMap& schoolDict) {
    m_schoolDict = schoolDict;
    // An entry without a name gives an empty string, which also clears a reused row.
    m_schoolNameLabel->setText(schoolDict.value(QStringLiteral("name")).toString());
}

void TLSchoolHistoryCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const os::Rect content = contentView()->bounds();
    // A 320-wide row gives a label 290 wide, starting at 15.
    m_schoolNameLabel->setFrame(os::Rect(kHistorySideMargin, 0, content.width() - 2 * kHistorySideMargin, content.height()));
}
