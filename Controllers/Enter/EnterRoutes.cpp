/*
 * Registers the factory for the school entry; each call to makeSchoolEntry returns a new
 * TLEnterViewController.
 */
#include "Controllers/Enter/EnterRoutes.h"

#include "Controllers/Common/routes/EnterRoutes.h"
#include "Controllers/Enter/TLEnterViewController.h"

void installEnterRoutes() {
    EnterRoutes routes;
    routes.makeSchoolEntry = []() -> os::ViewController* { return new TLEnterViewController; };
    EnterRoutes::install(std::move(routes));
}
