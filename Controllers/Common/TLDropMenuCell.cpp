/*
 * Keeps one centred title filling a collection cell and its colour in step with the selection.
 * Selecting and reuse both end in applyTextColor, which takes the state from the base class.
 */
#include "Controllers/Common/TLDropMenuCell.h"

#include "os/ui/Font.h"

namespace {
QColor normalTextColor() { return os::rgb(43, 51, 59); }
QColor selectedTextColor() { return os::rgb(255, 114, 0); }
}  // namespace

TLDropMenuCell::TLDropMenuCell(const os::Rect& frame) : os::CollectionViewCell(frame) {
    m_textLabel = new os::Label(os::Rect{{0, 0}, frame.size});
    m_textLabel->setFont(os::systemFont(15));
    m_textLabel->setTextAlignment(os::TextAlignment::Center);
    m_textLabel->setTextColor(normalTextColor());
    contentView()->addSubview(m_textLabel);
}

void TLDropMenuCell::setSelected(bool selected) {
    // The base call goes first because applyTextColor reads isSelected(), not the argument.
    os::CollectionViewCell::setSelected(selected);
    applyTextColor();
}

void TLDropMenuCell::prepareForReuse() {
    os::CollectionViewCell::prepareForReuse();
    // A recycled option must not keep the orange of the one it showed before.
    applyTextColor();
}

void TLDropMenuCell::applyTextColor() {
    // The QPointer turns null if the label is destroyed elsewhere.
    if (m_textLabel)
        m_textLabel->setTextColor(isSelected() ? selectedTextColor() : normalTextColor());
}

void TLDropMenuCell::layoutSubviews() {
    os::CollectionViewCell::layoutSubviews();
    if (m_textLabel)
        m_textLabel->setFrame(contentView()->bounds());
}
