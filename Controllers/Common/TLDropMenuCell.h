#pragma once

#include "os/ui/CollectionViewCell.h"
#include "os/ui/Label.h"

#include <QPointer>

// An option of the drop-down filter menu: its title centred over the whole
// cell, dark grey, accent orange while selected.
class TLDropMenuCell : public os::CollectionViewCell {
    Q_OBJECT
public:
    explicit TLDropMenuCell(const os::Rect& frame = {});

    os::Label* textLabel() const { return m_textLabel; }

    void setSelected(bool selected) override;
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void applyTextColor();

    QPointer<os::Label> m_textLabel;
};
