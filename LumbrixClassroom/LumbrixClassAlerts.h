#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace os {
class AlertController;
struct AlertAction;
}  // namespace os

// The three alerts of a live class, each built on first use and owned by
// `owner`: the quit confirmation ("取消", and "确定", which leaves emptying
// the screen), the forced-offline alert ("退出" leaves, "刷新" rebuilds the
// screen) and the kicked-out alert ("退出"). Their buttons hold this weakly.
// Main thread.
class LumbrixClassAlerts : public QObject {
public:
    struct Hooks {
        // Leaves the class; `emptyView` for the quit confirmation.
        std::function<void(bool emptyView)> leave;
        // Rebuilds the class screen in place.
        std::function<void()> refresh;
    };

    LumbrixClassAlerts(QObject* owner, Hooks hooks);

    os::AlertController* quitAlert();
    os::AlertController* forcedOutAlert();
    os::AlertController* kickedOutAlert();

private:
    // A button's handler that runs `work` while this lives.
    std::function<void(const os::AlertAction&)> whileAlive(std::function<void(LumbrixClassAlerts&)> work);

    QPointer<QObject> m_owner;
    Hooks m_hooks;
    QPointer<os::AlertController> m_quit;
    QPointer<os::AlertController> m_forcedOut;
    QPointer<os::AlertController> m_kickedOut;
};
