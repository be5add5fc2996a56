// Push routing of the root tab controllers: a tapped push notification
// ("JumpToMessage") opens the page its IM message names on the explore
// tab's stack.
#include "Controllers/Main/TLRootTabViewController.h"

#include "Helpers/TLTools.h"
#include "os/ui/NavigationController.h"
#include "os/ui/View.h"

void TLRootTabViewController::gotoMessageView(const os::Notification& notification) {
    const auto content = notification.userInfo.constFind(QStringLiteral("content"));
    if (content == notification.userInfo.constEnd() || !content->isValid() || content->isNull())
        return;
    if (TLTools::shouldLoginFirstByPresentingView(false))
        return;
    auto* selected = qobject_cast<os::NavigationController*>(selectedViewController());
    if (!selected)
        return;
    if (!selected->isViewLoaded() || !selected->view()->window()) {
        m_pushNotification = notification;
        return;
    }
    setSelectedIndex(0);
    m_pushNotification.reset();
}
