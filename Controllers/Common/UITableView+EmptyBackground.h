#pragma once

namespace os {
class EmptyStateView;
class TableView;
}  // namespace os

// The empty state of the record lists: the image "NoReview" and "暂无记录"
// (system font 13, RGB 189, 194, 198), an eighth of the table's height above
// its middle. The table keeps scrolling, so a pull-to-refresh header stays usable.
namespace tl_empty_background {

// Attaches it to `tableView` (which owns it) and returns it.
os::EmptyStateView* attachNoRecordBackground(os::TableView* tableView);

}  // namespace tl_empty_background
