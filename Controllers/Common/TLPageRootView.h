#pragma once

#include "os/ui/Geometry.h"

#include <QColor>

namespace os {
class TableView;
class View;
class ViewController;
}  // namespace os

// The root views that pages build their screens on.
namespace tl_page_root {

// Makes `page`'s view a view the screen's size in `background` that follows
// its superview's size; answers it.
os::View* loadRootView(os::ViewController* page, const QColor& background);

// Makes `page`'s view a white view the screen's size holding a plain list
// that fills it and follows its size; answers the list.
os::TableView* loadRootList(os::ViewController* page);

// A white band of `frame` added to `parent`; answers it.
os::View* addWhiteBand(os::View* parent, const os::Rect& frame);

// A white bar `height` high across the bottom of `root`, staying there as
// the root changes size; answers it.
os::View* addBottomBar(os::View* root, double height);

}  // namespace tl_page_root
