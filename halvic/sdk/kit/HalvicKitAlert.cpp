/*
 * Finds a root controller to host a one-button alert; a null or windowless view falls back to the
 * key window, and without a controller the text goes to the log instead.
 */
#include "halvic/sdk/kit/HalvicKitAlert.h"

#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "os/ui/AlertController.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

#include <QDebug>

namespace hvkit {

void showUserAlert(os::View* from, const QString& text)
{
    os::Window* window = from && from->window() ? from->window() : os::Window::keyWindow();
    os::ViewController* host = window ? window->rootViewController() : nullptr;
    if (!host) {
        qInfo().noquote() << "HalvicKit: no screen for the alert" << text;
        return;
    }
    os::AlertHelper::showAlertWithTitle(host, QString(), text, bundle::localized(QStringLiteral("知道了")), {}, {});
}

}  // namespace hvkit
