#include "Controllers/Chat/TLCPickViewController.h"

#include "TolvaneIM/TLMessageManager.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/NavigationItem.h"

TLCPickViewController::TLCPickViewController(QObject* owner) : os::ViewController(owner) {
    setTitle(QStringLiteral("选择联系人"));
    navigationItem()->setLeftBarButtonItem(new os::BarButtonItem(
        QStringLiteral("取消"), os::BarButtonItem::Style::Plain, [this](os::BarButtonItem*) { cancel(); }, this));
}

void TLCPickViewController::cancel() { dismissViewControllerAnimated(true); }

void TLCPickViewController::installAsForwardingPicker() {
    TLMessageManager::setContactPickerBlock([]() -> os::ViewController* { return new TLCPickViewController; });
}
