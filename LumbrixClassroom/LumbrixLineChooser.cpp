/*
 * Carries the choice of a line between the page and the session. show() puts the page up and
 * requests the list, listArrived() checks the reply, select() fills the page, and the page's block
 * leads to choose(), which tells the session. The session is asked for through the hook at each
 * use, never stored.
 */
#include "LumbrixClassroom/LumbrixLineChooser.h"

#include "Lumbrix/LumbrixSDK.h"
#include "os/ui/ScrollView.h"  // complete for the page header's inline getters
#include "LumbrixClassroom/NetworkSelectionViewController.h"
#include "os/ui/Screen.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"

LumbrixLineChooser::LumbrixLineChooser(os::ViewController* host, Hooks hooks) : m_host(host), m_hooks(std::move(hooks)) {}

NetworkSelectionViewController* LumbrixLineChooser::page() {
    // The weak pointer turns null if the page is deleted, and the next call builds a new one.
    if (!m_page) {
        m_page = new NetworkSelectionViewController(m_host);
        m_page->view()->setFrame(os::Screen::main().bounds());
        QPointer<LumbrixLineChooser> self(this);
        m_page->setMyBlock([self](const QString& key) {
            if (self)
                self->choose(key);
        });
    }
    return m_page;
}

void LumbrixLineChooser::select(const QVariant& payload) {
    page()->setNetworkSelectionArray(payload.toMap().value(QStringLiteral("data")));
}

void LumbrixLineChooser::show() {
    // The page shows first: a reply that comes at once fills the shown page.
    if (m_host)
        page()->showInView(m_host->view());
    LumbrixSDK* room = session();
    if (!room)
        return;
    QPointer<LumbrixLineChooser> self(this);
    room->getNetworkList([self](const QVariant& reply) {
        if (self)
            self->listArrived(reply);
    });
}

void LumbrixLineChooser::listArrived(const QVariant& reply) {
    const QVariantMap answer = reply.toMap();
    // A reply without a "code" reads as 0 and passes as a success, so "data" is checked separately
    // below.
    if (answer.value(QStringLiteral("code")).toInt() != 0) {
        if (m_hooks.toast)
            m_hooks.toast(answer.value(QStringLiteral("msg")).toString());
        return;
    }
    if (answer.contains(QStringLiteral("data")))
        select(reply);
}

void LumbrixLineChooser::choose(const QString& key) {
    LumbrixSDK* room = session();
    if (!room)
        return;
    // Name and number come from the page's current selection, which must therefore be set before
    // its block runs.
    NetworkSelectionViewController* lines = page();
    room->setNetwork(key, lines->selectedNetwork().value(QStringLiteral("sourceName")).toString(), lines->selectedNumber());
}

void LumbrixLineChooser::layOut(const os::Rect& bounds, bool portrait) {
    // Does not build a page just to lay it out.
    if (!m_page)
        return;
    m_page->view()->setFrame(bounds);
    m_page->setRotated(!portrait);
}
