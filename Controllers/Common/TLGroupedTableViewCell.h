#pragma once

#include "os/ui/TableViewCell.h"

// A row of the settings, about and notification-setting lists: title and
// detail in 15-point text and a hairline separator inset 15 points from
// the left, hidden on the last row of a group.
class TLGroupedTableViewCell : public os::TableViewCell {
    Q_OBJECT
public:
    explicit TLGroupedTableViewCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                    const QString& reuseIdentifier = {});
    // The cell as its interface file makes it (a title with a detail at the right).
    static TLGroupedTableViewCell* fromInterfaceFile(const QString& reuseIdentifier = {});
    // The set-up an interface file's cell gets once loaded (runs once).
    void awakeFromNib();

    os::View* separator() const { return m_separator; }
    bool isLastCell() const { return m_isLastCell; }
    void setIsLastCell(bool isLastCell);

    void layoutSubviews() override;

private:
    void placeSeparator();

    os::View* m_separator = nullptr;
    bool m_isLastCell = false;
};
