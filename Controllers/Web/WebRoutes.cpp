/*
 * Fills the shared route table with functions that create and reload web pages, so that callers
 * need not include the controller class.
 */
#include "Controllers/Web/WebRoutes.h"

#include "Controllers/Common/routes/WebRoutes.h"
#include "Controllers/Web/TLBaseWebviewController.h"

void installWebRoutes() {
    WebRoutes routes;
    routes.makeWebPage = [](const QString& address) -> os::ViewController* {
        return new TLBaseWebviewController(address);
    };
    routes.reloadWebPage = &TLBaseWebviewController::reloadIfWebHost;
    WebRoutes::install(std::move(routes));
}
