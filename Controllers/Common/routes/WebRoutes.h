#pragma once

#include "Controllers/Common/TLPageRouter.h"

#include <QString>

#include <functional>

// The school's web pages.
struct WebRoutes : TLPageRouter::Table<WebRoutes> {
    // A school web page host whose start page is `address`, owned by the caller.
    std::function<os::ViewController*(const QString& address)> makeWebPage;
    // Reloads a web page made by makeWebPage (nothing for other controllers).
    std::function<void(os::ViewController* page)> reloadWebPage;

    // Pushes the web page of `address` onto `navigation` (animated).
    static void pushWebPage(os::NavigationController* navigation, const QString& address);
};
