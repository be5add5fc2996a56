/*
 * Builds a table's "no records" view and attaches it.
 */
#include "Controllers/Common/UITableView+EmptyBackground.h"

#include "os/ui/EmptyStateView.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"

namespace tl_empty_background {

os::EmptyStateView* attachNoRecordBackground(os::TableView* tableView) {
    auto* empty = new os::EmptyStateView;
    empty->setImage(os::Image::named(QStringLiteral("NoReview")));
    empty->setTitle(QStringLiteral("暂无记录"));
    empty->titleLabel()->setFont(os::systemFont(13));
    empty->titleLabel()->setTextColor(os::rgb(189, 194, 198));
    // Negative moves it up. The height is read once, so a table 640 high gives -80 and needs its
    // frame before this call.
    empty->setVerticalOffset(-tableView->frame().height() / 8);
    empty->attachTo(tableView);
    return empty;
}

}  // namespace tl_empty_background
