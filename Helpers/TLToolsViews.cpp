/*
 * Small helpers for screens: two climb the view tree to find an enclosing controller or cell, one
 * completes relative addresses with the school's host, one formats durations. Both climbs start at
 * the superview, so the given view itself is never the answer, and both give null for a null view
 * or when the root is passed.
 */
#include "Helpers/TLTools.h"

#include "Helpers/TLConfig.h"
#include "Models/TLSiteData.h"
#include "os/ui/TableViewCell.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

namespace {

// The controller whose root view `view` is (the view's next responder when
// it is one), looked up among the controllers of the windows.
os::ViewController* controllerOwningView(os::View* view) {
    for (os::Window* window : os::Window::allWindows()) {
        os::ViewController* root = window->rootViewController();
        if (!root)
            continue;
        if (root->viewIfLoaded() == view)
            return root;
        // findChildren searches the whole tree below the root controller, so nested controllers
        // are found too.
        for (os::ViewController* controller : root->findChildren<os::ViewController*>()) {
            if (controller->viewIfLoaded() == view)
                return controller;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<QUrl> TLTools::completeURLWithHost(const std::optional<QUrl>& url) {
    if (!url || url->isEmpty() || !url->host().isEmpty())
        return url;
    const std::shared_ptr<TLSiteData>& site = TLConfig::sharedConfig()->siteData();
    if (!site || site->host.isEmpty())
        return url;
    // A relative path without a leading slash replaces the last segment of the base path, one with
    // it replaces the whole path. An address that has a scheme but no host, such as a file URL,
    // keeps its own scheme and path.
    return QUrl(site->host).resolved(*url);
}

QString TLTools::durationStringWithSeconds(long seconds) {
    QString text;
    // Hours appear only from 3600 seconds on, unpadded and without wrapping into days: 59 gives
    // "00:59", 3725 gives "1:02:05", 90000 gives "25:00:00".
    if (seconds >= 3600)
        text = QStringLiteral("%1:").arg(seconds / 3600);
    text += QStringLiteral("%1:%2")
                .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
                .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return text;
}

os::ViewController* TLTools::viewControllerHasNavgation(os::View* view) {
    for (os::View* at = view ? view->superview() : nullptr; at; at = at->superview()) {
        os::ViewController* controller = controllerOwningView(at);
        // A controller outside a navigation controller does not end the climb; the search goes on
        // to the ones enclosing it.
        if (controller && controller->navigationController())
            return controller;
    }
    return nullptr;
}

os::TableViewCell* TLTools::currentCellForSubView(os::View* view) {
    for (os::View* at = view ? view->superview() : nullptr; at; at = at->superview()) {
        if (auto* cell = dynamic_cast<os::TableViewCell*>(at))
            return cell;
    }
    return nullptr;
}

// Requests are never mocked in this build.
void TLTools::configHttpMock() {}
