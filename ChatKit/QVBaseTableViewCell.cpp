/*
 * Clears and hides the built-in picture and labels once, at construction; the detail label is
 * handled only when the cell has one.
 */
#include "ChatKit/QVBaseTableViewCell.h"

#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

QVBaseTableViewCell::QVBaseTableViewCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    imageView()->setImage({});
    imageView()->setHidden(true);
    textLabel()->setText({});
    textLabel()->setHidden(true);
    if (os::Label* detail = detailTextLabel()) {
        detail->setText({});
        detail->setHidden(true);
    }
}
