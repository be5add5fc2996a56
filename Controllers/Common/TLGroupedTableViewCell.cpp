/*
 * Styles a table row and draws a thin line along its bottom edge. The constructor runs
 * awakeFromNib, which sets the fonts and builds the line; each layout pass then places the line
 * for the current bounds and lifts it above the other subviews.
 */
#include "Controllers/Common/TLGroupedTableViewCell.h"

#include "os/ui/Font.h"
#include "os/ui/Label.h"

TLGroupedTableViewCell::TLGroupedTableViewCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    awakeFromNib();
}

TLGroupedTableViewCell* TLGroupedTableViewCell::fromInterfaceFile(const QString& reuseIdentifier) {
    return new TLGroupedTableViewCell(os::TableViewCellStyle::Value1, reuseIdentifier);
}

void TLGroupedTableViewCell::awakeFromNib() {
    // An existing separator marks the set-up as done, so a second call adds no second line.
    if (m_separator)
        return;
    if (os::Label* title = textLabel()) {
        title->setFont(os::systemFont(15));
        title->setTextColor(os::rgb(43, 51, 59));
    }
    if (os::Label* detail = detailTextLabel())
        detail->setFont(os::systemFont(15));
    m_separator = new os::View();
    m_separator->setBackgroundColor(os::rgb(216, 216, 216));
    addSubview(m_separator);
    placeSeparator();
}

void TLGroupedTableViewCell::placeSeparator() {
    const os::Rect b = bounds();
    // A 375 by 44 row gives x 15, y 43.5, width 360.
    m_separator->setFrame(os::Rect(15, b.height() - 0.5, b.width() - 15, 0.5));
}

void TLGroupedTableViewCell::setIsLastCell(bool isLastCell) {
    m_isLastCell = isLastCell;
    m_separator->setHidden(isLastCell);
}

void TLGroupedTableViewCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    placeSeparator();
    bringSubviewToFront(m_separator);
}
