#pragma once

#include "os/ui/TableViewCell.h"

// The base of the message cell: the built-in image view and labels are
// cleared and hidden, so that subclasses lay out their own views.
class QVBaseTableViewCell : public os::TableViewCell {
    Q_OBJECT
public:
    explicit QVBaseTableViewCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                 const QString& reuseIdentifier = {});
};
