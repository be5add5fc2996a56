/*
 * Shows one line of text with a thin rule under it, both placed by hand in layoutSubviews. The
 * text is write-once between reuses: setListStr takes a value only while the stored one is empty,
 * and prepareForReuse empties it so that the next item can set its own.
 */
#include "Controllers/Common/TLListViewCell.h"

#include "os/ui/Font.h"
#include "os/ui/Label.h"

namespace {
constexpr double kSideInset = 15;
}

TLListViewCell::TLListViewCell(const os::Rect& frame) : os::CollectionViewCell(frame) {
    setBackgroundColor(os::white());
    m_detail = new os::Label();
    m_detail->setFont(os::systemFont(15));
    m_detail->setTextColor(os::rgb(43, 51, 59));
    contentView()->addSubview(m_detail);
    m_line = new os::View();
    m_line->setBackgroundColor(os::rgb(246, 246, 246));
    contentView()->addSubview(m_line);
}

void TLListViewCell::setListStr(const QString& text) {
    // An empty first text does not count: a later non-empty one still gets in.
    if (!m_listStr.isEmpty())
        return;
    m_listStr = text;
    if (m_detail)
        m_detail->setText(text);
}

void TLListViewCell::prepareForReuse() {
    os::CollectionViewCell::prepareForReuse();
    // A recycled cell shows its new item's text, not the first one's.
    m_listStr.clear();
    if (m_detail)
        m_detail->setText({});
}

void TLListViewCell::layoutSubviews() {
    os::CollectionViewCell::layoutSubviews();
    const os::Rect b = contentView()->bounds();
    // In a cell 320 wide the label gets 290, 15 off each side, while the rule runs from 15 to the
    // right edge, 305 wide. The max keeps widths from going negative in a cell narrower than its
    // insets.
    if (m_detail)
        m_detail->setFrame(os::Rect(kSideInset, 0, std::max(0.0, b.width() - 2 * kSideInset), b.height() - 1));
    if (m_line)
        m_line->setFrame(os::Rect(kSideInset, b.height() - 1, std::max(0.0, b.width() - kSideInset), 1));
}
