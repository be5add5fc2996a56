/*
 * Builds the plain views that pages start from: a full-screen root, a root filled by a list, and
 * white bands or bars on top. Each view is handed to its page or parent, and the returned pointer
 * is for further set-up.
 */
#include "Controllers/Common/TLPageRootView.h"

#include "os/ui/Color.h"
#include "os/ui/Screen.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

namespace tl_page_root {

os::View* loadRootView(os::ViewController* page, const QColor& background) {
    const os::Rect screen = os::Screen::main().bounds();
    auto* root = new os::View(os::Rect(0, 0, screen.width(), screen.height()));
    root->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    root->setBackgroundColor(background);
    page->setView(root);
    return root;
}

os::TableView* loadRootList(os::ViewController* page) {
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::white());
    // Uses the root's bounds, not its frame, because the list is placed in the root's own
    // coordinates.
    auto* list = new os::TableView(root->bounds(), os::TableViewStyle::Plain);
    list->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    root->addSubview(list);
    page->setView(root);
    return list;
}

os::View* addWhiteBand(os::View* parent, const os::Rect& frame) {
    auto* band = new os::View(frame);
    band->setBackgroundColor(os::white());
    parent->addSubview(band);
    return band;
}

os::View* addBottomBar(os::View* root, double height) {
    const os::Rect bounds = root->bounds();
    auto* bar = addWhiteBand(root, os::Rect(0, bounds.height() - height, bounds.width(), height));
    // The flexible top margin takes up height changes: with a bar 50 high, a root growing from 667
    // to 700 moves the bar's top from 617 to 650 and leaves its height alone.
    bar->setAutoresizingMask(os::AutoresizingFlexibleTopMargin | os::AutoresizingFlexibleWidth);
    return bar;
}

}  // namespace tl_page_root
