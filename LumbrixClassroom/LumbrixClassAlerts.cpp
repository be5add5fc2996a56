/*
 * Builds the live class's alerts on demand and passes their buttons on to the owner's hooks. Each
 * getter returns the same alert until that alert is deleted, and presenting it is left to the
 * caller. A button press goes through whileAlive() to this object and from there to the leave or
 * refresh hook, if one is set.
 */
#include "LumbrixClassroom/LumbrixClassAlerts.h"

#include "os/ui/AlertController.h"

LumbrixClassAlerts::LumbrixClassAlerts(QObject* owner, Hooks hooks) : m_owner(owner), m_hooks(std::move(hooks)) {}

std::function<void(const os::AlertAction&)> LumbrixClassAlerts::whileAlive(
    std::function<void(LumbrixClassAlerts&)> work) {
    // The handlers live in alerts that belong to the owner and can outlast this object, so they
    // hold it weakly and do nothing once it is gone.
    QPointer<LumbrixClassAlerts> self(this);
    return [self, work = std::move(work)](const os::AlertAction&) {
        if (self)
            work(*self);
    };
}

os::AlertController* LumbrixClassAlerts::quitAlert() {
    // The weak pointer turns null when the alert is deleted, for instance together with its owner,
    // so the next call builds a new one instead of returning a dangling pointer.
    if (!m_quit) {
        m_quit = new os::AlertController(QStringLiteral("提示"), QStringLiteral("确定要退出吗"),
                                         os::AlertController::Style::Alert, m_owner);
        m_quit->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}});
        m_quit->addAction({QStringLiteral("确定"), os::AlertAction::Style::Default, whileAlive([](LumbrixClassAlerts& a) {
                               if (a.m_hooks.leave)
                                   a.m_hooks.leave(true);
                           })});
    }
    return m_quit;
}

os::AlertController* LumbrixClassAlerts::forcedOutAlert() {
    if (!m_forcedOut) {
        m_forcedOut = new os::AlertController(QStringLiteral("你被迫下线了"), QString(),
                                              os::AlertController::Style::Alert, m_owner);
        m_forcedOut->addAction({QStringLiteral("退出"), os::AlertAction::Style::Default, whileAlive([](LumbrixClassAlerts& a) {
                                    if (a.m_hooks.leave)
                                        a.m_hooks.leave(false);
                                })});
        m_forcedOut->addAction({QStringLiteral("刷新"), os::AlertAction::Style::Default, whileAlive([](LumbrixClassAlerts& a) {
                                    // The one button that keeps the user in the class: it calls
                                    // refresh and not leave.
                                    if (a.m_hooks.refresh)
                                        a.m_hooks.refresh();
                                })});
    }
    return m_forcedOut;
}

os::AlertController* LumbrixClassAlerts::kickedOutAlert() {
    if (!m_kickedOut) {
        m_kickedOut = new os::AlertController(QStringLiteral("你被踢出房间了"), QString(),
                                              os::AlertController::Style::Alert, m_owner);
        m_kickedOut->addAction({QStringLiteral("退出"), os::AlertAction::Style::Default, whileAlive([](LumbrixClassAlerts& a) {
                                    if (a.m_hooks.leave)
                                        a.m_hooks.leave(false);
                                })});
    }
    return m_kickedOut;
}
