#pragma once

#include "os/ui/Geometry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class LumbrixSDK;
class NetworkSelectionViewController;
namespace os {
class ViewController;
}

// The live lines of a class: the line page laid over the host's root view,
// filled from the session's line list (a failed list shows its "msg"), and
// the user's choice of an operator sent back through the session. The page
// is built on first use and owned by the host. Callbacks hold this weakly.
// Main thread.
class LumbrixLineChooser : public QObject {
public:
    struct Hooks {
        // The session now (none: nothing is asked).
        std::function<LumbrixSDK*()> session;
        // A short message on the host (the list's failure).
        std::function<void(const QString&)> toast;
    };

    LumbrixLineChooser(os::ViewController* host, Hooks hooks);

    // The line page, built on first use over the screen's bounds.
    NetworkSelectionViewController* page();
    // Shows the page, then asks the session for the lines.
    void show();
    // "network:select", or a list reply: its "data" fills the page.
    void select(const QVariant& payload);
    // The session's line list: its "data" fills the page, a failure shows its "msg".
    void listArrived(const QVariant& reply);
    // The page's choice: the session moves to the line's operator.
    void choose(const QString& key);
    // A built page takes `bounds`, turned for landscape.
    void layOut(const os::Rect& bounds, bool portrait);

private:
    LumbrixSDK* session() const { return m_hooks.session ? m_hooks.session() : nullptr; }

    QPointer<os::ViewController> m_host;
    Hooks m_hooks;
    QPointer<NetworkSelectionViewController> m_page;
};
