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

void TLCPickViewController::pick(const TLMessageTarget& picked, const QString& conversationNo) {
    if (m_contactPicked)
        m_contactPicked(this, picked, conversationNo);
}

void TLCPickViewController::installAsForwardingPicker() {
    TLMessageManager::setContactPickerBlock([](TLMessageManager::ContactPicked picked) -> os::ViewController* {
        auto* picker = new TLCPickViewController;
        picker->setContactPicked(
            [picked = std::move(picked)](TLCPickViewController* view, TLMessageTarget target, QString number) {
                if (picked)
                    picked(view, std::move(target), std::move(number));
            });
        return picker;
    });
}
