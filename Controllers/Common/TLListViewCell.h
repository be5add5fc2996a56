#pragma once

#include "os/ui/CollectionViewCell.h"
#include "os/ui/Label.h"

#include <QPointer>

// A text row of the chat information pages: one line of text over a pale
// hairline. The cell keeps the first text it is given.
class TLListViewCell : public os::CollectionViewCell {
    Q_OBJECT
public:
    explicit TLListViewCell(const os::Rect& frame = {});

    // Outlets of the cell's interface.
    os::View* line() const { return m_line; }
    os::Label* detail() const { return m_detail; }

    QString listStr() const { return m_listStr; }
    // Only the first text shows: later calls change nothing until the cell
    // is reused for another item.
    void setListStr(const QString& text);

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    QPointer<os::View> m_line;
    QPointer<os::Label> m_detail;
    QString m_listStr;
};
