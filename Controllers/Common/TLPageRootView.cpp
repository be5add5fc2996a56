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
    auto* list = new os::TableView(root->bounds(), os::TableViewStyle::Plain);
    list->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    root->addSubview(list);
    page->setView(root);
    return list;
}

}  // namespace tl_page_root
