#pragma once

// Every feature's routes as one value, for tests that replace a few routes
// of several features and put back the ones before: it has the fields and
// types of each feature's routes, read and replaced together.

#include "Controllers/Common/routes/ChatRoutes.h"
#include "Controllers/Common/routes/EnterRoutes.h"
#include "Controllers/Common/routes/ExamRoutes.h"
#include "Controllers/Common/routes/ExploreRoutes.h"
#include "Controllers/Common/routes/IntroRoutes.h"
#include "Controllers/Common/routes/LiveRoutes.h"
#include "Controllers/Common/routes/LoginRoutes.h"
#include "Controllers/Common/routes/LumbrixRoutes.h"
#include "Controllers/Common/routes/OrderRoutes.h"
#include "Controllers/Common/routes/PayRoutes.h"
#include "Controllers/Common/routes/ThreadRoutes.h"
#include "Controllers/Common/routes/WebRoutes.h"

#include <utility>

namespace tltest {

template <class... Tables>
struct RouteSet : Tables... {
    static RouteSet installed() {
        RouteSet all;
        ((static_cast<Tables&>(all) = Tables::installed()), ...);
        return all;
    }
    // Returns the routes replaced.
    static RouteSet install(RouteSet routes) {
        RouteSet before;
        ((static_cast<Tables&>(before) = Tables::install(std::move(static_cast<Tables&>(routes)))), ...);
        return before;
    }
};

using PageRoutes = RouteSet<ChatRoutes, EnterRoutes, ExamRoutes, ExploreRoutes, IntroRoutes, LiveRoutes, LoginRoutes,
                            LumbrixRoutes, OrderRoutes, PayRoutes, ThreadRoutes, WebRoutes>;

}  // namespace tltest
